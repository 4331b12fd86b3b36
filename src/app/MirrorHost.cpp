#include "app/MirrorHost.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWindow>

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

// A box in device pixels as the painter rounds a repainted one: each edge on its own. Scaled as a corner
// and a size instead, a box can end a row short of the one the window cleared and painted at a fractional
// pixel ratio, or land a pixel beside it.
QRect deviceBox(const QTransform& toDevice, const QRect& r)
{
    const QPoint a = toDevice.map(QPointF(r.topLeft())).toPoint();
    const QPoint b = toDevice.map(QPointF(r.x() + r.width(), r.y() + r.height())).toPoint();
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

bool rawPixels(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

} // namespace

MirrorHost::MirrorHost(QWidget* window, QWidget* panel) : QWidget(window)
{
    // Painted over the panel, never in the pointer's way: the flipped pointer goes to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setPanel(panel);
    show();
    raise();
}

MirrorHost::~MirrorHost()
{
    if (m_panel)
        m_panel->removeEventFilter(this);
}

void MirrorHost::setPanel(QWidget* panel)
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    if (panel)
        panel->installEventFilter(this);
    raise();
    followPanel();
}

void MirrorHost::setMirrored(bool horizontal, bool vertical)
{
    if (horizontal == m_horizontal && vertical == m_vertical)
        return;
    m_horizontal = horizontal;
    m_vertical = vertical;
    // The whole store holds the last flip: all of it is painted and turned again.
    update();
}

bool MirrorHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        followPanel();
    return QWidget::eventFilter(watched, event);
}

void MirrorHost::followPanel()
{
    if (m_panel && geometry() != m_panel->geometry())
        setGeometry(m_panel->geometry());
    // A new size moves the axis: nothing kept so far is where it belongs.
    m_whole = false;
    update();
}

QPointF MirrorHost::flippedPoint(const QPointF& local) const
{
    // The pixel at x is shown at width-1-x (in device pixels, whatever the scale), so the pointer over a
    // shown pixel points at the pixel that is shown there.
    const qreal pixel = 1.0 / devicePixelRatioF();
    return {m_horizontal ? width() - pixel - local.x() : local.x(), m_vertical ? height() - pixel - local.y() : local.y()};
}

bool MirrorHost::deliverFlipped(QWindow* window, QEvent* event)
{
    if (m_delivering || !m_panel || !isVisible() || (!m_horizontal && !m_vertical))
        return false;
    const QPointF origin(pos());   // this widget's corner in the window
    const auto flipped = [this, &origin](const QPointF& inWindow) { return flippedPoint(inWindow - origin) + origin; };
    const auto deliver = [this, window, event](QEvent& copy) {
        m_delivering = true;
        QCoreApplication::sendEvent(window, &copy);
        m_delivering = false;
        event->setAccepted(copy.isAccepted());
        return true;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The press that makes a double-click is not given to widgets (the double-click follows it); a
        // copy would lose that mark and be given as a third press.
        if (e->type() == QEvent::MouseButtonPress && (e->flags() & Qt::MouseEventCreatedDoubleClick))
            return true;
        const QPointF at = flipped(e->position());
        QMouseEvent copy(e->type(), at, at, e->globalPosition(), e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
        copy.setTimestamp(e->timestamp());
        return deliver(copy);
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        QWheelEvent copy(flipped(e->position()), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(),
                         e->phase(), e->inverted(), e->source(), e->pointingDevice());
        copy.setTimestamp(e->timestamp());
        return deliver(copy);
    }
    case QEvent::Enter: {
        auto* e = static_cast<QEnterEvent*>(event);
        const QPointF at = flipped(e->position());
        QEnterEvent copy(at, at, e->globalPosition(), e->pointingDevice());
        return deliver(copy);
    }
    default:
        return false;
    }
}

void MirrorHost::paintEvent(QPaintEvent* event)
{
    if (!m_panel || (!m_horizontal && !m_vertical))
        return;
    QPainter painter(this);
    // Everything beneath this widget was painted just now, as it is, into the same device: the window's
    // store, or a picture taken of the window.
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    const QRect box = deviceBox(toDevice, rect());
    const bool inPlace = image && rawPixels(*image) && toDevice.type() <= QTransform::TxScale && painter.opacity() == 1.0
        && image->rect().contains(box);
    if (!inPlace) {
        // Some other device: the panel drawn again, flipped, over what was painted.
        QImage picture = drawnAgain(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(devicePixelRatioF());
        painter.setClipRegion(event->region());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(rect(), picture.mirrored(m_horizontal, m_vertical));
        return;
    }
    QRegion pieces;   // repainted, in device pixels, each as the painter cleared it
    for (const QRect& r : event->region())
        pieces += deviceBox(toDevice, r) & box;
    QRegion counterparts;   // where the repainted pixels are shown
    for (const QRect& r : pieces)
        counterparts += QRect(m_horizontal ? box.left() + box.right() - r.right() : r.left(),
                              m_vertical ? box.top() + box.bottom() - r.bottom() : r.top(), r.width(), r.height());

    QBackingStore* store = window()->backingStore();
    if (!store || device != store->paintDevice()) {
        // A picture taken of the window holds all it asked for. Where that includes every counterpart, it is
        // flipped in place from a copy of itself; a part of the window only is drawn once more.
        const bool symmetric = (counterparts - pieces).isEmpty();
        writeFlipped(*image, box, pieces, symmetric ? image->copy(box) : drawnAgain(box.size(), image->format()));
        return;
    }

    // The window's store: what was repainted is kept, unflipped, beside the rest of the picture; then the
    // repainted pixels and their counterparts are written flipped. The store ends up the flipped picture
    // throughout, as the screen shows it.
    if (m_picture.size() != box.size() || m_picture.format() != image->format()) {
        m_picture = QImage(box.size(), image->format());
        m_whole = false;
    }
    if (!m_whole && !(QRegion(box) - pieces).isEmpty()) {
        // Repainted in part before the whole was ever kept (the first frame after a change of size comes
        // whole, so this is rare): the rest is drawn once.
        m_picture = drawnAgain(box.size(), image->format());
    }
    m_whole = true;
    const int stride = int(image->bytesPerLine());
    const uchar* from = image->constBits();
    for (const QRect& r : pieces) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(reinterpret_cast<quint32*>(m_picture.scanLine(y - box.top())) + (r.left() - box.left()),
                        reinterpret_cast<const quint32*>(from + qsizetype(stride) * y) + r.left(), size_t(r.width()) * sizeof(quint32));
    }
    writeFlipped(*image, box, pieces + counterparts, m_picture);

    // The window sends the repainted pieces to the screen; the counterparts beyond them go after it.
    const QRegion beyond = counterparts - pieces;
    if (beyond.isEmpty())
        return;
    const QTransform toLogical = toDevice.inverted();
    const QPoint origin = mapTo(window(), QPoint());
    for (const QRect& r : beyond)
        m_pendingFlush += toLogical.mapRect(QRectF(r)).toAlignedRect().translated(origin);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &MirrorHost::flushPending, Qt::QueuedConnection);
    }
}

void MirrorHost::writeFlipped(QImage& target, const QRect& box, const QRegion& pieces, const QImage& source) const
{
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (const QRect& r : pieces) {
        const QRect to = r & box;
        if (to.isEmpty())
            continue;
        // The source pixel of each written one, relative to the box.
        const int left = m_horizontal ? box.right() - to.right() : to.left() - box.left();
        for (int y = to.top(); y <= to.bottom(); ++y) {
            const int row = m_vertical ? box.bottom() - y : y - box.top();
            const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(row)) + left;
            auto* out = reinterpret_cast<quint32*>(bits + stride * y) + to.left();
            if (m_horizontal)
                copyReversed(line, out, to.width());
            else
                std::memcpy(out, line, size_t(to.width()) * sizeof(quint32));
        }
    }
}

QImage MirrorHost::drawnAgain(const QSize& pixels, QImage::Format format) const
{
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::transparent);
    if (m_panel)
        m_panel->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    picture.setDevicePixelRatio(1);
    return format == picture.format() ? picture : picture.convertToFormat(format);
}

void MirrorHost::flushPending()
{
    m_flushQueued = false;
    const QRegion region = std::exchange(m_pendingFlush, QRegion());
    QWidget* w = window();
    if (region.isEmpty() || !w->isVisible() || !w->windowHandle() || !w->backingStore())
        return;
    w->backingStore()->flush(region, w->windowHandle());
}
