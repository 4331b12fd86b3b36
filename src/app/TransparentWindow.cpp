#include "app/TransparentWindow.h"

#include "app/MirrorHost.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// For the start-up benchmark only: with VEDUDED_QUIT_AFTER_FIRST_FRAME=1 in the environment the program
// quits as soon as the window's first paint has gone to the screen. The quit is queued, so it runs after
// the whole repaint (the content view and its labels) and its flush.
class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

TransparentWindow::TransparentWindow(const QRect& contentRect)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The main view paints its own rounded dark panel; everything outside it shows the desktop.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMinimumSize(minimumContentSize);
    setMaximumSize(maximumContentSize);
    setGeometry(contentRect);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (qEnvironmentVariableIntValue("VEDUDED_QUIT_AFTER_FIRST_FRAME") == 1)
        installEventFilter(new QuitAfterFirstPaint(this));
}

void TransparentWindow::setContentView(QWidget* view)
{
    if (view == m_content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->setParent(nullptr);
    }
    m_content = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
        view->show();
    }
    // The mirror lies over whichever view is shown.
    if (m_mirror)
        m_mirror->setPanel(view);
}

void TransparentWindow::setMirrored(bool horizontal, bool vertical)
{
    if (!horizontal && !vertical) {
        delete m_mirror;
        m_mirror = nullptr;
        update();   // the store still holds the flipped picture
        return;
    }
    if (!m_mirror)
        m_mirror = new MirrorHost(this, m_content);
    m_mirror->setMirrored(horizontal, vertical);
}

Qt::Edges TransparentWindow::edgesAt(const QSize& size, const QPoint& pos, int margin)
{
    Qt::Edges edges;
    if (margin <= 0 || pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return edges;
    // In a window narrower than two margins the nearer edge wins, so both never apply at once.
    const int left = pos.x(), right = size.width() - 1 - pos.x();
    const int top = pos.y(), bottom = size.height() - 1 - pos.y();
    if (std::min(left, right) < margin)
        edges |= left <= right ? Qt::LeftEdge : Qt::RightEdge;
    if (std::min(top, bottom) < margin)
        edges |= top <= bottom ? Qt::TopEdge : Qt::BottomEdge;
    return edges;
}

Qt::CursorShape TransparentWindow::cursorForEdges(Qt::Edges edges)
{
    const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (h && v) {
        // Top-left and bottom-right share the "\\" cursor, the other two corners "/".
        const bool fallingDiagonal = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return fallingDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (h)
        return Qt::SizeHorCursor;
    if (v)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

void TransparentWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchNativeWindow();
}

void TransparentWindow::watchNativeWindow()
{
    QWindow* w = windowHandle();
    if (!w || w == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = w;
    // The native window sees every pointer event before the child widgets do, so the edges resize
    // even where the main view or a button lies under the pointer.
    w->installEventFilter(this);
}

bool TransparentWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched)
        return QWidget::eventFilter(watched, event);
    // The mirror's flipped copy of an event this filter has already seen goes on to the widgets as it is.
    if (m_mirror && m_mirror->delivering())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() != Qt::NoButton)
            break;
        const Qt::Edges edges = edgesAt(size(), me->position().toPoint());
        if (edges) {
            setCursor(cursorForEdges(edges));
            m_edgeCursor = true;
        } else if (m_edgeCursor) {
            unsetCursor();
            m_edgeCursor = false;
        }
        break;
    }
    case QEvent::Leave:
        if (m_edgeCursor) {
            unsetCursor();
            m_edgeCursor = false;
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            break;
        const Qt::Edges edges = edgesAt(size(), me->position().toPoint());
        if (edges && m_watched->startSystemResize(edges))
            return true;
        break;
    }
    default:
        break;
    }
    // The edges above are the window's real ones; what lies under the pointer inside is the mirrored panel.
    if (m_mirror && m_mirror->deliverFlipped(m_watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TransparentWindow::mousePressEvent(QMouseEvent* event)
{
    // Reached only when no child took the press: the background drags the window.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TransparentWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (onContextMenu) {
        onContextMenu(event->globalPos());
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

void TransparentWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClose)
        onClose();
}
