#include "app/ScreenPresentation.h"

#include "app/TransparentWindow.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"

#include <QGuiApplication>
#include <QScreen>

ScreenPresentation& ScreenPresentation::of(TransparentWindow* window)
{
    Q_ASSERT(window);
    if (auto* existing = window->findChild<ScreenPresentation*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ScreenPresentation(window);
}

ScreenPresentation::ScreenPresentation(TransparentWindow* window) : QObject(window), m_window(window)
{
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenPresentation::screenRemoved);
}

QString ScreenPresentation::screenKey(QScreen* screen)
{
    if (!screen)
        return {};
    int sameName = 0;
    for (QScreen* other : QGuiApplication::screens()) {
        if (other->name() == screen->name())
            ++sameName;
        if (other == screen)
            break;
    }
    return sameName > 1 ? QStringLiteral("%1 #%2").arg(screen->name()).arg(sameName) : screen->name();
}

QScreen* ScreenPresentation::screenNamed(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screenKey(screen) == key)
            return screen;
    }
    return nullptr;
}

QScreen* ScreenPresentation::wantedScreen() const
{
    if (QScreen* remembered = screenNamed(UserSettings::shared().presentScreen()))
        return remembered;
    if (m_window && m_window->screen())
        return m_window->screen();
    return QGuiApplication::primaryScreen();
}

void ScreenPresentation::toggle()
{
    QScreen* wanted = wantedScreen();
    if (isPresenting() && m_screen == wanted)
        returnToWindow();
    else
        present(wanted);
}

QString ScreenPresentation::restoreRemembered()
{
    const QString name = UserSettings::shared().presentScreen();
    if (name.isEmpty())
        return {};
    if (QScreen* screen = screenNamed(name)) {
        present(screen);
        return {};
    }
    logInfo(QStringLiteral("[screen] %1 is not connected; the prompter stays a window").arg(name));
    return name;
}

void ScreenPresentation::present(QScreen* screen)
{
    if (!m_window || !screen)
        return;
    if (!isPresenting()) {
        m_windowGeometry = m_window->geometry();
        m_windowScreen = m_window->screen();
        m_minimumSize = m_window->minimumSize();
        m_maximumSize = m_window->maximumSize();
    }
    m_screen = screen;
    // A window's size limits are for dragging its edges; a large monitor must not be cut to them.
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    moveToScreen(screen);
    // Without a window manager nothing acts on the full-screen state: the geometry does it.
    m_window->setGeometry(screen->geometry());
    m_window->showFullScreen();
    m_window->raise();
    m_window->activateWindow();
    const QString key = screenKey(screen);
    if (UserSettings::shared().presentScreen() != key)
        UserSettings::shared().setPresentScreen(key);
    logInfo(QStringLiteral("[screen] full screen asked for on %1 (%2×%3)")
                .arg(key)
                .arg(screen->geometry().width())
                .arg(screen->geometry().height()));
    emit presentingChanged(true);
}

void ScreenPresentation::moveToScreen(QScreen* screen)
{
    QScreen* current = m_window->screen();
    if (!screen || current == screen)
        return;
    // A screen of another X screen (not a virtual sibling) needs a new native window; Qt makes it, but
    // a window shown meanwhile is left unexposed with its old layout. Hidden first, it is shown anew.
    if (current && !current->virtualSiblings().contains(screen) && m_window->isVisible())
        m_window->hide();
    m_window->setScreen(screen);
}

void ScreenPresentation::returnToWindow()
{
    leave(true);
}

void ScreenPresentation::screenRemoved(QScreen* screen)
{
    if (isPresenting() && screen == m_screen.data()) {
        // Remembered still: the screen is used again at the next start once it is back.
        logInfo(QStringLiteral("[screen] %1 went away; the prompter is a window again").arg(screenKey(screen)));
        leave(false);
    }
}

void ScreenPresentation::leave(bool forget)
{
    if (!isPresenting() || !m_window) {
        m_screen = nullptr;
        return;
    }
    QScreen* const left = m_screen.data();
    m_screen = nullptr;
    m_window->showNormal();
    m_window->setMinimumSize(m_minimumSize);
    m_window->setMaximumSize(m_maximumSize);
    QScreen* home = m_windowScreen.data();
    QRect geometry = m_windowGeometry;
    if (!home || (home == left && !forget)) {
        // The window's own screen is gone too: the default place on the primary screen.
        home = QGuiApplication::primaryScreen();
        geometry = TransparentWindow::defaultContentRect;
    }
    moveToScreen(home);
    m_window->setGeometry(geometry);
    m_window->show();
    if (forget)
        UserSettings::shared().setPresentScreen(QString());
    logInfo(QStringLiteral("[screen] back to the window"));
    emit presentingChanged(false);
}
