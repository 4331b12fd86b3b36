#include "app/MirrorHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Pixel runs copied reversed, four pixels to a step where SSE2 is there: the flip is one pass over the
// repainted pixels and must stay small next to painting them.
void copyReversed(const quint32* from, quint32* to, int n)   // to[i] = from[n-1-i]
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 4 - i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; i < n; ++i)
        to[i] = from[n - 1 - i];
}

// The view widens every rectangle the panel repaints by one pixel on each side (for antialiasing, which
// the panel's whole-pixel pieces do not need). The region less that rim still holds every repainted
// pixel; outside the panel counts as inside, so a repaint that reaches the panel's edge keeps its edge.
QRegion withoutRim(const QRegion& region, const QRect& bounds)
{
    // Most repaints are one rectangle (a word run step): shrinking it is the erosion, without the eight
    // region intersections below.
    if (region.rectCount() == 1) {
        const QRect r = *region.begin();
        const QRect shrunk(QPoint(r.left() > bounds.left() ? r.left() + 1 : r.left(),
                                  r.top() > bounds.top() ? r.top() + 1 : r.top()),
                           QPoint(r.right() < bounds.right() ? r.right() - 1 : r.right(),
                                  r.bottom() < bounds.bottom() ? r.bottom() - 1 : r.bottom()));
        // A rectangle one pixel across is all rim (QRect's & would turn the inverted box around).
        return shrunk.isValid() ? QRegion(shrunk & bounds) : QRegion();
    }
    const QRegion padded = region + (QRegion(bounds.adjusted(-1, -1, 1, 1)) - QRegion(bounds));
    QRegion inner = padded;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx || dy)
                inner &= padded.translated(dx, dy);
        }
    }
    return inner & bounds;
}

// A box in device pixels as the painter rounds a repainted box: each edge on its own. Scaled as a corner
// and a size instead, a box can end a row short of what render() paints at a fractional pixel ratio (a
// row cleared and never painted showed as a dark line), or land a pixel beside the box the window cleared.
QRect deviceBox(const QTransform& toDevice, const QRect& r)
{
    const QPoint a = toDevice.map(QPointF(r.topLeft())).toPoint();
    const QPoint b = toDevice.map(QPointF(r.x() + r.width(), r.y() + r.height())).toPoint();
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

// Keeps the panel's whole picture, unflipped, in a buffer of its own and shows the exposed part of it
// flipped. Only what the panel repainted is drawn again, at the panel's own coordinates. Painting the
// panel through a flipped painter would be simpler, but Qt's drop shadow (the primary button's) is made in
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
        const bool horizontal = flip.m11() < 0, vertical = flip.m22() < 0;
        // The rectangles being repainted, not their bounding box: a word run step and the progress bar
        // far above it are two small pieces.
        auto* host = viewport ? qobject_cast<MirrorHost*>(viewport->parentWidget()) : nullptr;
        const bool fromView = host && !host->paintingRegion().isEmpty();
        QRegion exposed = fromView ? flip.inverted().map(host->paintingRegion()) : QRegion(option->exposedRect.toAlignedRect());
        exposed &= panel->rect();
        if (exposed.isEmpty())
            return;

        const qreal dpr = painter->device()->devicePixelRatioF();
        const QSize pixels = panel->size() * dpr;
        if (m_buffer.size() != pixels || m_buffer.devicePixelRatio() != dpr) {
            // One buffer the panel's size, drawn into at the panel's own coordinates: every part of the
            // panel is painted at the same place each time, so the text caches keyed by the painter's
            // transform (laid-out lines, static text) stay valid as in the plain view.
            m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_buffer.setDevicePixelRatio(dpr);
            m_whole = false;
        }
        m_horizontal = horizontal;
        m_vertical = vertical;
        const QRect pixelArea(QPoint(0, 0), pixels);
        const QTransform toBuffer = QTransform::fromScale(dpr, dpr);
        const auto inPixels = [&toBuffer, &pixelArea](const QRect& r) { return deviceBox(toBuffer, r) & pixelArea; };

        const QRegion changed = !m_whole ? QRegion(panel->rect()) : fromView ? withoutRim(exposed, panel->rect()) : exposed;
        if (!changed.isEmpty()) {
            // The children paint over a transparent ground, as they do in the translucent window.
            QRegion pixelsChanged;
            for (const QRect& r : changed) {
                const QRect box = inPixels(r);
                clear(box);
                pixelsChanged += box;
            }
            // The painter takes the bounds it rasterises paths within from the clip it begins with, and
            // render() narrows the clip only later: begun on the whole buffer, every repaint of a word ran the
            // panel's rounded glass through the rasteriser top to bottom. Begun on the repainted pieces, it
            // stays inside them, as the window's own painter does.
            QPaintEngine* engine = m_buffer.paintEngine();
            engine->setSystemClip(pixelsChanged);
            {
                QPainter bufferPainter(&m_buffer);
                panel->render(&bufferPainter, changed.boundingRect().topLeft(), changed, QWidget::DrawChildren);
            }
            engine->setSystemClip(QRegion());
            m_whole = true;
        }

        // The picture replaces what is under it, as the panel's own paint does (it clears its box before
        // drawing the glass): where the window keeps no alpha, blending it over the last frame left that
        // frame showing through the glass. A window's own raster store takes the flipped pixels straight
        // from the buffer, in one pass, into exactly the device pixels the window cleared for the repaint.
        // Anything else (a grab into a pixmap, another pixel format) gets each piece flipped and drawn.
        QPaintDevice* target = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
        auto* store = target && target->devType() == QInternal::Image ? static_cast<QImage*>(target) : nullptr;
        // Source composition copies premultiplied pixels as they are into either format; the copy stands
        // in for the painter only where the painter would add nothing (no opacity, clip or turn of its own).
        const QTransform toDevice = painter->deviceTransform();
        const bool plainCopy = store && painter->opacity() == 1.0 && !painter->hasClipping() && toDevice.type() <= QTransform::TxScale;
        if (plainCopy && (store->format() == QImage::Format_ARGB32_Premultiplied || store->format() == QImage::Format_RGB32)) {
            const QRect box = deviceBox(toDevice, panel->rect());
            // Between the store's pixels and the buffer's, flipped about the panel's box (either way).
            const auto across = [this, &box](const QRect& r, int sign) {
                return QRect(m_horizontal ? box.right() - r.right() : r.left() - sign * box.left(),
                             m_vertical ? box.bottom() - r.bottom() : r.top() - sign * box.top(), r.width(), r.height());
            };
            for (const QRect& r : exposed) {
                const QRect shown = deviceBox(toDevice, r) & store->rect() & box;
                const QRect from = across(shown, 1) & pixelArea;
                if (!from.isEmpty())
                    copyFlipped(*store, from, across(from, -1));
            }
            return;
        }
        painter->save();
        painter->resetTransform();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : exposed)
            painter->drawImage(flip.mapRect(QRectF(r)).topLeft(), m_buffer.copy(inPixels(r)).mirrored(m_horizontal, m_vertical));
        painter->restore();
    }

private:
    void clear(const QRect& area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(reinterpret_cast<quint32*>(m_buffer.scanLine(y)) + area.left(), 0, size_t(area.width()) * sizeof(quint32));
    }

    // Copies the buffer's area from flipped to the target's area to (the same size).
    void copyFlipped(QImage& target, const QRect& from, const QRect& to) const
    {
        uchar* bits = target.bits();
        const qsizetype stride = target.bytesPerLine();
        for (int row = 0; row < from.height(); ++row) {
            const auto* source = reinterpret_cast<const quint32*>(m_buffer.constScanLine(from.top() + row)) + from.left();
            auto* line = reinterpret_cast<quint32*>(bits + stride * (m_vertical ? to.bottom() - row : to.top() + row)) + to.left();
            if (m_horizontal)
                copyReversed(source, line, from.width());
            else
                std::memcpy(line, source, size_t(from.width()) * sizeof(quint32));
        }
    }

    QImage m_buffer;    // the panel's whole picture, unflipped
    bool m_horizontal = false;
    bool m_vertical = false;
    bool m_whole = false;   // m_buffer holds the whole panel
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

bool MirrorHost::event(QEvent* event)
{
    // The frame itself has nothing to draw (no frame, no scroll bars, no corner), yet it is repainted
    // under every repaint of its see-through viewport: skip the painter that would draw nothing.
    if (event->type() == QEvent::Paint)
        return true;
    return QGraphicsView::event(event);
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
