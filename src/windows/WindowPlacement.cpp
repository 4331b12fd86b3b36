#include "windows/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <limits>

namespace {

WindowPlacement* s_instance = nullptr;

// Room between the prompt and a window beside it.
constexpr int gapPx = 12;
// A window that was never mapped has no frame yet; its decorations are about this big under the usual
// window managers. Only the gap to the prompt depends on it.
const QMargins assumedFrame(2, 30, 2, 2);

bool isPlacedKind(const QWidget* w)
{
    // A window drawn inside another (the mirrored prompt panel) is never on the screen by itself.
    if (w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    // Frameless, always-on-top, full-screen and maximised windows are surfaces of their own (a presentation,
    // another overlay), not windows to set beside the prompt.
    if (w->windowFlags().testAnyFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        || w->windowState().testAnyFlags(Qt::WindowFullScreen | Qt::WindowMaximized))
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false;   // menus, pop-up lists, tool tips and the splash place themselves
    }
}

qint64 coverage(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

int clampInto(int value, int low, int high)
{
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

WindowPlacement::WindowPlacement(QObject* parent) : QObject(parent) {}

void WindowPlacement::follow(QWidget* overlay)
{
    if (!s_instance) {
        s_instance = new WindowPlacement(qApp);
        qApp->installEventFilter(s_instance);
    }
    s_instance->m_overlay = overlay;
}

Qt::WindowFlags WindowPlacement::flags(Qt::WindowFlags decorations)
{
    return Qt::Dialog | decorations;
}

QWidget* WindowPlacement::overlay()
{
    return s_instance ? s_instance->m_overlay.data() : nullptr;
}

QPoint WindowPlacement::besideOverlay(const QRect& overlay, const QRect& frame, const QRect& available)
{
    if (available.contains(frame) && !frame.intersects(overlay))
        return frame.topLeft();

    const QSize size = frame.size();
    const int top = clampInto(overlay.top(), available.top(), available.bottom() + 1 - size.height());
    const int left = clampInto(overlay.left(), available.left(), available.right() + 1 - size.width());
    const std::array<QPoint, 4> candidates = {
        QPoint(overlay.right() + 1 + gapPx, top),          // right
        QPoint(overlay.left() - gapPx - size.width(), top), // left
        QPoint(left, overlay.bottom() + 1 + gapPx),         // below
        QPoint(left, overlay.top() - gapPx - size.height()) // above
    };
    for (const QPoint& p : candidates) {
        if (available.contains(QRect(p, size)))
            return p;
    }

    // No side has room: stay on screen and cover as little of the prompt as possible.
    QPoint best = frame.topLeft();
    qint64 bestCover = std::numeric_limits<qint64>::max();
    for (const QPoint& p : candidates) {
        const QPoint inside(clampInto(p.x(), available.left(), available.right() + 1 - size.width()),
                            clampInto(p.y(), available.top(), available.bottom() + 1 - size.height()));
        const qint64 cover = coverage(QRect(inside, size), overlay);
        if (cover < bestCover) {
            bestCover = cover;
            best = inside;
        }
    }
    return best;
}

void WindowPlacement::place(QWidget* window)
{
    QWidget* prompt = overlay();
    if (!window || !prompt || window == prompt || !prompt->isVisible() || !window->isWindow()
        || !isPlacedKind(window))
        return;

    window->winId();
    QWindow* handle = window->windowHandle();
    QWindow* promptHandle = prompt->windowHandle();
    // A window already transient for another of ours (an alert over the preferences) stays with it: the chain
    // ends at the prompt. Everything else hangs on the prompt itself.
    if (handle && promptHandle && handle != promptHandle && !window->parentWidget()) {
        if (handle->transientParent() != promptHandle)
            handle->setTransientParent(promptHandle);
    }

    QScreen* screen = prompt->screen() ? prompt->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (frame.size() == window->geometry().size())
        frame = frame.marginsAdded(assumedFrame).translated(assumedFrame.left(), assumedFrame.top());
    // A window nobody placed would be centred by Qt after this (over its parent, or on the screen): judge it
    // there, and give it a place of its own so that the centring does not undo this one.
    const bool placedBefore = window->testAttribute(Qt::WA_Moved);
    if (!placedBefore) {
        QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        frame.moveCenter(parent ? parent->frameGeometry().center() : available.center());
    }
    const QPoint to = besideOverlay(prompt->frameGeometry(), frame, available);
    if (to != window->pos() || !placedBefore)
        window->move(to);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window is mapped: the window manager sees the final place and parent.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow())
            place(w);
    }
    return QObject::eventFilter(watched, event);
}
