#include "app/MirrorHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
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

// Pixel runs reversed, four pixels to a step where SSE2 is there: the flip is one pass over the repainted
// pixels and must stay small next to painting them.
#if defined(__SSE2__)
__m128i reversed4(__m128i v)
{
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

void reverse(quint32* p, int n)
{
    int i = 0, j = n;   // [i, j) is still to do
#if defined(__SSE2__)
    for (; j - i >= 8; i += 4, j -= 4) {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), reversed4(right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j - 4), reversed4(left));
    }
#endif
    std::reverse(p + i, p + j);
}

// Swaps two distinct runs of n pixels, each reversed: a[k] <-> b[n-1-k].
void swapReversed(quint32* a, quint32* b, int n)
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 4 - k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), reversed4(y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + n - 4 - k), reversed4(x));
    }
#endif
    for (; k < n; ++k)
        std::swap(a[k], b[n - 1 - k]);
}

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
        const QRect pixelArea(QPoint(0, 0), pixels);
        const auto inPixels = [dpr, &pixelArea](const QRect& r) { return QRect(r.topLeft() * dpr, r.size() * dpr) & pixelArea; };
        // The children paint over a transparent ground, as they do in the translucent window.
        for (const QRect& r : exposed)
            clear(inPixels(r));
        panel->render(&m_buffer, exposed.boundingRect().topLeft(), exposed, QWidget::DrawChildren);

        // Each piece is flipped where it lies in the buffer, then copied untransformed to its mirrored
        // place: a plain blit, with no image made per piece and nothing drawn through a flipped painter.
        const bool horizontal = flip.m11() < 0, vertical = flip.m22() < 0;
        painter->save();
        painter->resetTransform();
        for (const QRect& r : exposed) {
            const QRect source = inPixels(r);
            flipInPlace(source, horizontal, vertical);
            painter->drawImage(flip.mapRect(QRectF(r)).topLeft(), m_buffer, QRectF(source));
        }
        painter->restore();
    }

private:
    quint32* line(int y) { return reinterpret_cast<quint32*>(m_buffer.scanLine(y)); }

    void clear(const QRect& area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(line(y) + area.left(), 0, size_t(area.width()) * sizeof(quint32));
    }

    void flipInPlace(const QRect& area, bool horizontal, bool vertical)
    {
        const int x = area.left(), width = area.width();
        if (vertical) {
            for (int top = area.top(), bottom = area.bottom(); top < bottom; ++top, --bottom) {
                if (horizontal)
                    swapReversed(line(top) + x, line(bottom) + x, width);
                else
                    std::swap_ranges(line(top) + x, line(top) + x + width, line(bottom) + x);
            }
            if (horizontal && area.height() % 2)
                reverse(line(area.top() + area.height() / 2) + x, width);
        } else if (horizontal) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                reverse(line(y) + x, width);
        }
    }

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
