#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>

class TransparentWindow;

// The prompt window full-screen on a screen of its own (a monitor under the lens), and back to its
// window. The screen is remembered by name in the settings while presenting; a remembered screen that
// is not connected leaves the window as a window. The text follows the screen's height through the
// view's own font rule, so nothing here touches fonts.
class ScreenPresentation : public QObject {
    Q_OBJECT
public:
    // The presentation of window, made on first use and owned by the window.
    static ScreenPresentation& of(TransparentWindow* window);

    bool isPresenting() const { return !m_screen.isNull(); }
    QScreen* screen() const { return m_screen.data(); }   // presented on, or null

    // Full-screen and frameless on screen (moving there from another screen when already presenting).
    void present(QScreen* screen);
    // The window again, where and as large as it was before; the remembered screen is forgotten.
    void returnToWindow();

    // The screen the presentOn command means: the remembered one when it is connected, else the one
    // the window is on.
    QScreen* wantedScreen() const;
    // The command: present on the wanted screen, or go back to the window when already presenting there.
    void toggle();
    // At start: presents on the remembered screen. Returns the remembered name when that screen is
    // missing (the window stays a window), else an empty string.
    QString restoreRemembered();

    // How a screen is remembered: its name, with " #2", " #3"… after it for the later ones of screens
    // that share a name (two monitors of one model on some systems, the screens of one X server).
    static QString screenKey(QScreen* screen);
    static QScreen* screenNamed(const QString& key);

signals:
    void presentingChanged(bool presenting);

private:
    explicit ScreenPresentation(TransparentWindow* window);
    void screenRemoved(QScreen* screen);
    void leave(bool forget);
    void moveToScreen(QScreen* screen);

    QPointer<TransparentWindow> m_window;
    QPointer<QScreen> m_screen;
    QRect m_windowGeometry;            // the window's place before it went full-screen
    QPointer<QScreen> m_windowScreen;  // and its screen (X screens may share coordinates)
    QSize m_minimumSize;
    QSize m_maximumSize;
};
