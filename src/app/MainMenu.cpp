#include "app/MainMenu.h"

#include "app/CommandSet.h"
#include "app/MirrorScreenCommands.h"
#include "app/VedudedApp.h"
#include "l10n/L10n.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

MainMenu::MainMenu(VedudedApp* app, QWidget* window, QObject* parent) : QObject(parent), m_app(app), m_window(window)
{
}

MainMenu::~MainMenu()
{
    clear();
}

bool MainMenu::usesGlobalMenuBar()
{
    return QGuiApplication::platformName() == QLatin1String("cocoa");
}

void MainMenu::clear()
{
    const QList<QAction*> old = itemActions();
    if (m_window) {
        // Taken off the window at once, so the new items' shortcuts are never ambiguous with these.
        for (QAction* a : old)
            m_window->removeAction(a);
    }
    // Deleted later: a rebuild may be asked for from inside one of these menus' own signals.
    for (QMenu* m : std::as_const(m_menus))
        m->deleteLater();
    m_menus.clear();
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    m_contextMenu = nullptr;
    if (m_menuBar)
        m_menuBar->deleteLater();
    m_menuBar = nullptr;
}

QList<QAction*> MainMenu::itemActions() const
{
    QList<QAction*> items;
    for (QMenu* m : m_menus) {
        for (QAction* a : m->actions()) {
            if (!a->isSeparator())
                items.append(a);
        }
    }
    return items;
}

void MainMenu::rebuild()
{
    clear();
    const QString appName = L(L10nKey::appName);

    auto addItem = [this](QMenu* menu, const QString& title, const QKeySequence& keys, const QString& command,
                          QAction::MenuRole role = QAction::NoRole) {
        QAction* action = menu->addAction(title);
        action->setMenuRole(role);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        QPointer<VedudedApp> app(m_app);
        connect(action, &QAction::triggered, action, [app, command] {
            if (app)
                app->commands().trigger(command, CommandSource::menu);
        });
        return action;
    };

    // Qt::CTRL is the Command key on macOS and Ctrl elsewhere.
    auto* appMenu = new QMenu(appName);
    addItem(appMenu, L(L10nKey::menuAbout, {appName}), {}, Command::showAbout, QAction::AboutRole);
    appMenu->addSeparator();
    addItem(appMenu, L(L10nKey::menuPreferences), QKeySequence(Qt::CTRL | Qt::Key_Comma), Command::showPreferences,
            QAction::PreferencesRole);
    appMenu->addSeparator();
    addItem(appMenu, L(L10nKey::menuQuit, {appName}), QKeySequence(Qt::CTRL | Qt::Key_Q), Command::quit,
            QAction::QuitRole);

    auto* fileMenu = new QMenu(L(L10nKey::menuFile));
    addItem(fileMenu, L(L10nKey::menuNewScript), QKeySequence(Qt::CTRL | Qt::Key_N), Command::newScript);
    addItem(fileMenu, L(L10nKey::menuEditScript), QKeySequence(Qt::CTRL | Qt::Key_E), Command::editScript);
    addItem(fileMenu, L(L10nKey::menuSwitchScript), QKeySequence(Qt::CTRL | Qt::Key_O), Command::switchScript);
    // >>> captions
    fileMenu->addSeparator();
    for (const auto& [key, command] : {std::pair{L10nKey::menuImportScript, Command::importScript},
                                       std::pair{L10nKey::menuExportCaptions, Command::exportCaptions}}) {
        QAction* action = fileMenu->addAction(L(key));
        connect(action, &QAction::triggered, action, [app = QPointer<VedudedApp>(m_app), name = command] {
            if (app)
                app->commands().trigger(name, CommandSource::menu);
        });
    }
    // <<< captions

    auto* viewMenu = new QMenu(L(L10nKey::menuView));
    addItem(viewMenu, L(L10nKey::menuFontIncrease), QKeySequence(Qt::CTRL | Qt::Key_Equal), Command::fontIncrease);
    addItem(viewMenu, L(L10nKey::menuFontDecrease), QKeySequence(Qt::CTRL | Qt::Key_Minus), Command::fontDecrease);
    viewMenu->addSeparator();
    // >>> rig
    // No shortcut here: P belongs to the view in ready, where it is free; as a window shortcut it would
    // take the letter from every field of the window.
    addItem(viewMenu, L(L10nKey::menuPlayAtPace), {}, Command::playAtPace);
    viewMenu->addSeparator();
    // <<< rig
    addItem(viewMenu, L(L10nKey::menuShowDataFolder), {}, Command::openDataFolder);
    addMirrorScreenItems(viewMenu, m_app);
    // >>> robustness
    viewMenu->addSeparator();
    QAction* retry = addItem(viewMenu, L(L10nKey::menuRetryLastTake), {}, Command::retryLastTake);
    // Whether a kept take can be tried again changes with every stage, so the item asks when its menu opens.
    auto updateRetry = [retry, app = QPointer<VedudedApp>(m_app)] {
        retry->setEnabled(app && app->commands().isEnabled(Command::retryLastTake));
    };
    updateRetry();
    connect(viewMenu, &QMenu::aboutToShow, retry, updateRetry);
    // <<< robustness

    m_menus = {appMenu, fileMenu, viewMenu};

    if (usesGlobalMenuBar()) {
        m_menuBar = new QMenuBar(nullptr);
        for (QMenu* m : std::as_const(m_menus))
            m_menuBar->addMenu(m);
    }
    // The window has no title bar or menu bar of its own: a right-click opens the same menus,
    // and their shortcuts work whenever the window is active.
    m_contextMenu = new QMenu();
    for (QMenu* m : std::as_const(m_menus))
        m_contextMenu->addMenu(m);
    if (m_window) {
        for (QAction* a : itemActions())
            m_window->addAction(a);
    }
}

void MainMenu::popup(const QPoint& globalPos)
{
    if (m_contextMenu)
        m_contextMenu->popup(globalPos);
}
