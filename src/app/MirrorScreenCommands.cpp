/*
 * Binds the mirror and full-screen commands, applies their saved settings to the window and builds
 * their menu items. A menu pick or shortcut goes through the command set, whose mirror handler
 * flips the stored setting and then has the window read it back, so UserSettings holds the truth
 * and the menu's checks are copied from it. App and window are held through QPointer because
 * handlers can run before the window exists or after it is gone.
 */
#include "app/MirrorScreenCommands.h"

#include "app/CommandSet.h"
#include "app/ScreenGoneNotice.h"
#include "app/ScreenPresentation.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QScreen>

void applyMirrorSettings(TransparentWindow* window)
{
    if (!window)
        return;
    const UserSettings& settings = UserSettings::shared();
    window->setMirrored(settings.mirrorHorizontal(), settings.mirrorVertical());
}

void bindMirrorScreenCommands(CommandSet& commands, VedudedApp& app)
{
    QPointer<VedudedApp> weak(&app);
    // Makes the handler for one axis. The setting is read when the command runs, not when it is
    // bound, so a change made elsewhere in between is toggled from its present value.
    auto flip = [weak](bool horizontal) {
        return [weak, horizontal] {
            UserSettings& settings = UserSettings::shared();
            const bool on = !(horizontal ? settings.mirrorHorizontal() : settings.mirrorVertical());
            if (horizontal)
                settings.setMirrorHorizontal(on);
            else
                settings.setMirrorVertical(on);
            logInfo(QStringLiteral("[mirror] %1 %2")
                        .arg(horizontal ? QStringLiteral("left-right") : QStringLiteral("upside down"),
                             on ? QStringLiteral("on") : QStringLiteral("off")));
            // Without a window the new setting is kept all the same, and setUpMirrorAndScreen
            // applies it later.
            if (weak)
                applyMirrorSettings(weak->window());
        };
    };
    commands.add(Command::mirrorHorizontal, flip(true));
    commands.add(Command::mirrorVertical, flip(false));
    commands.add(Command::presentOn, [weak] {
        if (weak && weak->window())
            ScreenPresentation::of(weak->window()).toggle();
    });
}

void setUpMirrorAndScreen(TransparentWindow* window, VedudedContentView* view)
{
    if (!window)
        return;
    applyMirrorSettings(window);
    ScreenPresentation& presentation = ScreenPresentation::of(window);
    if (view) {
        // The callback lives in the view, which may outlast the window, so it tests a weak pointer
        // on each call.
        QPointer<TransparentWindow> weak(window);
        view->onNothingToCancel = [weak] {
            if (weak && ScreenPresentation::of(weak).isPresenting())
                ScreenPresentation::of(weak).returnToWindow();
        };
    }
    // Runs even without a view; a missing screen then goes unreported.
    const QString missing = presentation.restoreRemembered();
    if (!missing.isEmpty() && view)
        new ScreenGoneNotice(view, missing);
}

void addMirrorScreenItems(QMenu* viewMenu, VedudedApp* app)
{
    QPointer<VedudedApp> weakApp(app);
    auto send = [weakApp](const QString& command) {
        if (weakApp)
            weakApp->commands().trigger(command, CommandSource::menu);
    };

    viewMenu->addSeparator();
    // The aboutToShow handler below picks these by index, so left-right must stay first and upside
    // down second.
    const std::tuple<L10nKey, QKeySequence, QString> mirrors[] = {
        {L10nKey::menuMirrorHorizontal, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), Command::mirrorHorizontal},
        {L10nKey::menuMirrorVertical, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), Command::mirrorVertical},
    };
    QList<QAction*> mirrorActions;
    for (const auto& [key, keys, command] : mirrors) {
        QAction* action = viewMenu->addAction(L(key));
        action->setCheckable(true);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The command name is copied into the slot, because this table is gone once the function
        // returns.
        QObject::connect(action, &QAction::triggered, action, [send, name = command] { send(name); });
        mirrorActions.append(action);
    }

    // Full screen on the screen last presented on (or the window's), and back; the submenu picks one.
    QAction* fullScreen = viewMenu->addAction(L(L10nKey::menuFullScreen));
    fullScreen->setCheckable(true);
    fullScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(fullScreen, &QAction::triggered, fullScreen, [send] { send(Command::presentOn); });
    QMenu* screens = viewMenu->addMenu(L(L10nKey::menuPresentOn));

    // Checks and the screen list are read when the menu opens: settings and screens change meanwhile.
    QObject::connect(viewMenu, &QMenu::aboutToShow, viewMenu, [weakApp, mirrorActions, fullScreen, screens, send] {
        const UserSettings& settings = UserSettings::shared();
        // setChecked emits toggled but not triggered, so refreshing the checks runs no command.
        mirrorActions[0]->setChecked(settings.mirrorHorizontal());
        mirrorActions[1]->setChecked(settings.mirrorVertical());
        // Drops the entries of the last opening, and their connections with them, before the list
        // is built anew.
        screens->clear();
        TransparentWindow* window = weakApp ? weakApp->window() : nullptr;
        // Null without a window or a presented screen, which leaves the full-screen item and the
        // screen entries unchecked.
        QScreen* shown = window ? ScreenPresentation::of(window).screen() : nullptr;
        fullScreen->setChecked(shown != nullptr);
        for (QScreen* screen : QGuiApplication::screens()) {
            const QSize size = screen->geometry().size();
            const QString key = ScreenPresentation::screenKey(screen);
            QAction* item = screens->addAction(L(L10nKey::menuPresentScreen, {key, size.width(), size.height()}));
            item->setCheckable(true);
            item->setChecked(screen == shown);
            // The entry keeps the screen's key, not its QScreen, since a screen can be unplugged
            // while the menu is open.
            QObject::connect(item, &QAction::triggered, item, [name = key, send] {
                // The pick is the screen presentOn means; the command then goes there, or back to the
                // window when it is the screen already shown on.
                if (UserSettings::shared().presentScreen() != name)
                    UserSettings::shared().setPresentScreen(name);
                send(Command::presentOn);
            });
        }
    });
}
