#include "app/MirrorHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

namespace {

// Draws the exposed part of the panel as it is, then copies those pixels flipped. Painting the panel
// through a flipped painter would be simpler, but Qt's drop shadow (the primary button's) is made in
// device coordinates and lands beside the button under any transform other than a shift; glyphs would
// also be rasterised differently from the plain view.
class MirrorProxy : public QGraphicsProxyWidget {
public:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* viewport) override
    {
        QWidget* panel = widget();
        if (!panel || !panel->isVisible())
            return;
        const QTransform flip = painter->worldTransform();
        // Only the rectangles being repainted, not their bounding box: a word run step and the progress
        // bar far above it are two small pieces.
        auto* host = viewport ? qobject_cast<MirrorHost*>(viewport->parentWidget()) : nullptr;
        QRegion exposed = host && !host->paintingRegion().isEmpty()
            ? flip.inverted().map(host->paintingRegion())
            : QRegion(option->exposedRect.toAlignedRect());
        exposed &= panel->rect();
        if (exposed.isEmpty())
            return;
        // One buffer the panel's size, drawn into at the panel's own coordinates: every part of the
        // panel is painted at the same place each time, so the text caches keyed by the painter's
        // transform (laid-out lines, static text) stay valid as in the plain view.
        const qreal dpr = painter->device()->devicePixelRatioF();
        const QSize pixels = panel->size() * dpr;
        if (m_buffer.size() != pixels || m_buffer.devicePixelRatio() != dpr) {
            m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_buffer.setDevicePixelRatio(dpr);
        }
        {
            QPainter clear(&m_buffer);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : exposed)
                clear.fillRect(r, Qt::transparent);
        }
        panel->render(&m_buffer, exposed.boundingRect().topLeft(), exposed, QWidget::DrawChildren);

        const bool horizontal = flip.m11() < 0, vertical = flip.m22() < 0;
        painter->save();
        painter->resetTransform();
        for (const QRect& r : exposed) {
            const QRect source(r.topLeft() * dpr, r.size() * dpr);
            QImage piece = m_buffer.copy(source).mirrored(horizontal, vertical);
            piece.setDevicePixelRatio(dpr);
            painter->drawImage(flip.mapRect(QRectF(r)).topLeft(), piece);
        }
        painter->restore();
    }

private:
    QImage m_buffer;
};

} // namespace

MirrorHost::MirrorHost(QWidget* parent) : QGraphicsView(parent)
{
    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    // Only the panel is seen: no frame, no scroll bars, no background of the view's own, so the
    // translucent window shows the desktop around the panel's rounded corners as before.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundBrush(Qt::NoBrush);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing | QGraphicsView::DontSavePainterState);
    // Dropped files go to the window's own drop handler, as without the mirror.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
}

MirrorHost::~MirrorHost()
{
    // The panel belongs to whoever embedded it; the scene would delete it with the proxy.
    if (QWidget* panel = takePanel())
        panel->deleteLater();
}

void MirrorHost::setPanel(QWidget* panel)
{
    if (QWidget* old = takePanel())
        old->deleteLater();
    if (!panel)
        return;
    // Embedded widgets must be top-level first; the proxy takes the panel's minimum size as its own.
    panel->setParent(nullptr);
    m_proxy = new MirrorProxy;
    m_proxy->setWidget(panel);
    m_scene->addItem(m_proxy);
    m_proxy->setFocusPolicy(Qt::StrongFocus);
    fitPanel();
    m_proxy->setFocus();
    panel->setFocus();
}

QWidget* MirrorHost::takePanel()
{
    if (!m_proxy)
        return nullptr;
    QWidget* panel = m_proxy->widget();
    m_proxy->setWidget(nullptr);
    m_scene->removeItem(m_proxy);
    delete m_proxy;
    m_proxy = nullptr;
    return panel;
}

QWidget* MirrorHost::panel() const
{
    return m_proxy ? m_proxy->widget() : nullptr;
}

void MirrorHost::setMirrored(bool horizontal, bool vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    fitPanel();
}

void MirrorHost::paintEvent(QPaintEvent* event)
{
    m_paintingRegion = event->region();
    QGraphicsView::paintEvent(event);
    m_paintingRegion = QRegion();
}

void MirrorHost::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fitPanel();
}

void MirrorHost::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    // Keys go to the panel's own focus widget, as they did before it was embedded.
    if (m_proxy && !m_proxy->hasFocus())
        m_proxy->setFocus();
}

void MirrorHost::fitPanel()
{
    const QSize size = viewport()->size();
    if (m_proxy)
        m_proxy->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    setSceneRect(0, 0, size.width(), size.height());
    // A whole-pixel flip about the panel's own edges: scene pixel x lands on view pixel width-1-x.
    QTransform flip;
    flip.translate(m_horizontal ? size.width() : 0, m_vertical ? size.height() : 0);
    flip.scale(m_horizontal ? -1 : 1, m_vertical ? -1 : 1);
    setTransform(flip);
    // With no anchor the view keeps its scroll position; the scene's origin must stay at the corner.
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

QWidget* MirrorHost::shownWindow(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* top = widget->window();
    // Nested hosts are not made, but a loop keeps this right if they ever are.
    while (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
        QGraphicsScene* scene = proxy->scene();
        if (!scene || scene->views().isEmpty())
            break;
        top = scene->views().constFirst()->window();
    }
    return top;
}
