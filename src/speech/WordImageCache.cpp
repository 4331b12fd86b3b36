#include "speech/WordImageCache.h"

#include <QPainter>
#include <QStaticText>
#include <QTransform>

#include <algorithm>
#include <cmath>

void WordImageCache::clear()
{
    for (Slot& slot : m_slots)
        for (std::vector<Image>& images : slot.words)
            images.clear();
}

void WordImageCache::setTarget(const Target& target)
{
    ++m_clock;
    for (int i = 0; i < 2; ++i) {
        if (m_slots[i].target == target) {
            m_current = i;
            m_slots[i].lastUse = m_clock;
            return;
        }
    }
    m_current = m_slots[0].lastUse <= m_slots[1].lastUse ? 0 : 1;
    Slot& slot = m_slots[m_current];
    slot.target = target;
    slot.lastUse = m_clock;
    for (std::vector<Image>& images : slot.words)
        images.clear();
}

void WordImageCache::resize(int wordCount)
{
    for (Slot& slot : m_slots)
        slot.words.assign(size_t(std::max(wordCount, 0)), {});
}

int WordImageCache::imageCount() const
{
    int count = 0;
    for (const Slot& slot : m_slots)
        for (const std::vector<Image>& images : slot.words)
            count += int(images.size());
    return count;
}

const WordImageCache::Image& WordImageCache::image(int index, const Word& word, const QFont& font, QRgb rgb,
                                                   double scale)
{
    std::vector<Image>& images = m_slots[m_current].words.at(size_t(index));
    rgb = qRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
    ++m_clock;
    for (Image& kept : images) {
        if (kept.rgb == rgb && kept.scale == scale) {
            kept.lastUse = m_clock;
            return kept;
        }
    }
    if (int(images.size()) >= maxImagesPerWord) {
        images.erase(std::min_element(images.begin(), images.end(),
                                      [](const Image& a, const Image& b) { return a.lastUse < b.lastUse; }));
    }
    images.push_back(render(word, font, rgb, scale));
    images.back().lastUse = m_clock;
    ++m_renders;
    return images.back();
}

WordImageCache::Image WordImageCache::render(const Word& word, const QFont& font, QRgb rgb, double scale) const
{
    const double ds = target().deviceScale > 0 ? target().deviceScale : 1.0;
    QTransform frame;
    frame.translate(word.centre.x(), word.centre.y());
    frame.scale(scale, scale);
    // The ink's box in device pixels, widened to whole pixels on the grid the widget is drawn on, and by
    // one clear pixel all round: an image drawn scaled is then drawn without antialiasing its edges (see
    // draw()), and the pixels such an edge cuts hold no ink.
    const QRectF ink = frame.mapRect(word.ink);
    const double fx = target().fraction.x();
    const double fy = target().fraction.y();
    const int left = int(std::floor(ink.left() * ds + fx)) - 1;
    const int top = int(std::floor(ink.top() * ds + fy)) - 1;
    const int right = int(std::ceil(ink.right() * ds + fx)) + 1;
    const int bottom = int(std::ceil(ink.bottom() * ds + fy)) + 1;

    Image out;
    out.rgb = rgb;
    out.scale = scale;
    out.deviceTopLeft = QPoint(left, top);
    out.image = QImage(std::max(right - left, 1), std::max(bottom - top, 1), QImage::Format_ARGB32_Premultiplied);
    // The font's pixel size follows the device's resolution: the image takes the target's.
    if (target().dpiX > 0 && target().dpiY > 0) {
        out.image.setDotsPerMeterX(int(std::lround(target().dpiX / 0.0254)));
        out.image.setDotsPerMeterY(int(std::lround(target().dpiY / 0.0254)));
    }
    out.image.fill(Qt::transparent);

    QPainter painter(&out.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(rgb));
    // The same frame and device scale as direct drawing, moved by whole pixels so that the image's first
    // pixel is the ink box's: the glyphs land at the same sub-pixel positions, to the last bit.
    painter.setTransform(frame * QTransform::fromScale(ds, ds) * QTransform::fromTranslate(fx - left, fy - top));
    painter.drawStaticText(word.textOrigin, *word.text);
    painter.end();
    out.image.setDevicePixelRatio(ds);
    return out;
}

void WordImageCache::draw(QPainter& painter, const Image& image, QPointF centre, double shownScale) const
{
    const double ds = target().deviceScale > 0 ? target().deviceScale : 1.0;
    const QPointF at((image.deviceTopLeft.x() - target().fraction.x()) / ds,
                     (image.deviceTopLeft.y() - target().fraction.y()) / ds);
    if (shownScale == image.scale) {
        painter.drawImage(at, image.image);   // pixel for pixel
        return;
    }
    const QTransform base = painter.worldTransform();
    QTransform t = base;
    const double k = shownScale / image.scale;
    t.translate(centre.x(), centre.y());
    t.scale(k, k);
    t.translate(-centre.x(), -centre.y());
    painter.setWorldTransform(t);
    // Smooth sampling still blends the pixels; only the image's rectangle is not antialiased. An
    // antialiased edge makes three spans a row, and past about a hundred spans the raster engine hands
    // the blend to its thread pool: several thread switches for each word image drawn.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(at, image.image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setWorldTransform(base);
}
