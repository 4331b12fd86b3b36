#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRgb>

#include <cstdint>
#include <vector>

class QPainter;
class QStaticText;

// Each word of a run drawn once into an image per look (opaque colour, scale), so that an animation
// between looks only scales and fades images: no text is laid out or rasterised while it runs.
//
// Images are rendered in the target's device pixels, aligned to the same pixel grid and sub-pixel offset
// the text would be drawn at, so a word shown at an image's own scale matches drawing the text directly.
class WordImageCache {
public:
    // Where the images are shown: the painter's device scale, the fraction of a device pixel the
    // widget's origin sits at, and the device's resolution (it decides the font's pixel size).
    struct Target {
        double deviceScale = 0;
        QPointF fraction;
        int dpiX = 0;
        int dpiY = 0;
        bool operator==(const Target&) const = default;
    };

    // One word as it is drawn: its laid-out text, put at `textOrigin` in a frame centred on `centre`
    // (widget coordinates) and scaled about it; `ink` is the text's extent in that frame.
    struct Word {
        const QStaticText* text = nullptr;
        QPointF textOrigin;
        QPointF centre;
        QRectF ink;
    };

    struct Image {
        QRgb rgb = 0;
        double scale = 1.0;
        QImage image;       // premultiplied ARGB at the target's device scale
        QPoint deviceTopLeft;   // relative to the device pixel the widget's origin falls in
        std::uint64_t lastUse = 0;
    };

    // A word keeps at most this many looks: the run uses three (upcoming, current and spoken); an
    // interrupted change may ask for one in between.
    static constexpr int maxImagesPerWord = 4;

    void clear();
    // Drops every image when the target differs from the one they were made for.
    void setTarget(const Target& target);
    const Target& target() const { return m_target; }
    void resize(int wordCount);

    // The image of word `index` in `rgb` (alpha ignored) at `scale`, rendered now if it is not kept.
    const Image& image(int index, const Word& word, const QFont& font, QRgb rgb, double scale);
    // Draws `image` for a word shown at `shownScale` about `centre`, on a painter whose world transform is
    // the widget's own (a translation at most).
    void draw(QPainter& painter, const Image& image, QPointF centre, double shownScale) const;

    int imageCount() const;
    int imageCount(int index) const { return int(m_words.at(size_t(index)).size()); }
    // How many images were rendered since the cache was made: a test sees whether a frame rasterised text.
    std::uint64_t renderCount() const { return m_renders; }

private:
    Image render(const Word& word, const QFont& font, QRgb rgb, double scale) const;

    Target m_target;
    std::vector<std::vector<Image>> m_words;
    std::uint64_t m_clock = 0;
    std::uint64_t m_renders = 0;
};
