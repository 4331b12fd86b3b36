#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Keeps the program's other windows reachable while the always-on-top prompt is up. Every window the
// program shows from then on (preferences, editor, about, alerts, file dialogs) becomes transient for the
// prompt, so the window manager stacks it above the prompt and hands it the focus, and it opens beside the
// prompt where the screen has room instead of under it.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // Starts watching for the overlay (the prompt window); a later call replaces it.
    static void follow(QWidget* overlay);
    static QWidget* overlay();

    // Where a window whose frame is now at `frame` should go so that it clears `overlay` inside `available`:
    // frame's own place when it already does, else right of, left of, below or above the overlay (the
    // first that fits), else the place among those that covers the least of the overlay.
    static QPoint besideOverlay(const QRect& overlay, const QRect& frame, const QRect& available);

    // The window type every window of ours but the prompt is built with. Dialog, because window managers keep
    // a transient window above its parent, and under X11 Qt gives only dialog-type windows WM_TRANSIENT_FOR
    // (it deletes the property when a normal window is mapped).
    static Qt::WindowFlags flags(Qt::WindowFlags decorations);

    // Applies the stacking and the place to one window now (the watcher does this on every show).
    static void place(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowPlacement(QObject* parent);

    QPointer<QWidget> m_overlay;
};
