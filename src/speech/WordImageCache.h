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

    // A word keeps at most this many images: three looks (upcoming, current, spoken), the steps a growing
    // word passes through, and one for an interrupted change.
    static constexpr int maxImagesPerWord = 10;

    void clear();
    // Chooses the images made for this target. Two targets keep their images side by side (a window and
    // the mirror drawing the same run); a third takes the place of the one used longest ago.
    void setTarget(const Target& target);
    const Target& target() const { return m_slots[m_current].target; }
    // Runs `make` once with each target images were made for chosen, to make images ahead for all of them.
    template <class F>
    void forEachTarget(F make)
    {
        const int kept = m_current;
        for (int i = 0; i < 2; ++i) {
            if (m_slots[i].target.deviceScale > 0) {
                m_current = i;
                make();
            }
        }
        m_current = kept;
    }
    void resize(int wordCount);

    // The image of word `index` in `rgb` (alpha ignored) at `scale`, rendered now if it is not kept.
    const Image& image(int index, const Word& word, const QFont& font, QRgb rgb, double scale);
    // Draws `image` for a word shown at `shownScale` about `centre`, on a painter whose world transform is
    // the widget's own (a translation at most).
    void draw(QPainter& painter, const Image& image, QPointF centre, double shownScale) const;

    int imageCount() const;
    int imageCount(int index) const { return int(m_slots[m_current].words.at(size_t(index)).size()); }
    // How many images were rendered since the cache was made: a test sees whether a frame rasterised text.
    std::uint64_t renderCount() const { return m_renders; }

private:
    Image render(const Word& word, const QFont& font, QRgb rgb, double scale) const;

    struct Slot {
        Target target;
        std::vector<std::vector<Image>> words;
        std::uint64_t lastUse = 0;
    };
    Slot m_slots[2];
    int m_current = 0;
    std::uint64_t m_clock = 0;
    std::uint64_t m_renders = 0;
};
