#pragma once

#include "speech/WordImageCache.h"

#include <QColor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <utility>
#include <vector>

class QFontMetricsF;

// The words of the current line, each drawn on its own, wrapped greedily into centred rows. During
// playback the current word is highlighted and its neighbours fade out around it.
//
// The rows are laid out in the contents rectangle (QWidget::setContentsMargins); a host that gives the
// widget margins lets words wider than the rows and the enlarged current word draw past them.
class WordRunView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { idle, tracking };

    // Distance carried for every word when there is no current word; styled like a far upcoming word.
    static constexpr int noDistance = INT_MAX;
    static constexpr double currentScale = 1.05;
    static constexpr int trackingDurationMs = 180;
    static constexpr int idleDurationMs = 150;

    // How one word looks now and where it is heading. `color`/`scale` are the settled (target) style;
    // while an animation runs the drawn values move from `fromColor`/`fromScale` towards them.
    struct WordStyle {
        QColor color;
        double scale = 1.0;
        QColor fromColor;
        double fromScale = 1.0;
        qint64 startMs = 0;      // on the view's clock
        int durationMs = 0;      // 0: not animated
        bool idleEasing = false; // idle changes use the default curve, tracking ones the overshooting one
    };

    // One styling call of the last change, in the order they were made.
    struct Restyle {
        int index;
        int distance;
        bool animated;
    };

    explicit WordRunView(QWidget* parent = nullptr);

    const QStringList& words() const { return m_words; }
    // Replaces the words when they differ (rebuild, style, layout), then moves the highlight without animation.
    void setWords(const QStringList& words, int currentIdx);
    void setCurrent(int index, bool animated = true);
    void setMode(Mode mode, bool animated);

    int currentIdx() const { return m_currentIdx; }
    Mode mode() const { return m_mode; }

    double fontSize() const { return m_fontSize; }
    void setFontSize(double points);   // always rebuilds, restyles (not animated) and lays out
    QColor accentColor() const { return m_accentColor; }
    void setAccentColor(const QColor& color);   // always restyles every word, not animated

    // The font every word is drawn in; the host uses it to reserve the line's space.
    static QFont wordFont(double fontSize);
    // The height the rows of the current words take when laid out at this width (0 without words).
    double contentHeightForWidth(double width) const;

    // The overshooting curve of tracking changes, and the default one of idle changes.
    static QEasingCurve trackingEasing();
    static QEasingCurve idleEasing();

    // Inspection: laid-out word boxes (widget coordinates, before the current word's scale), the
    // half-open index range of each row, per-word style and the styling calls of the last change.
    const QList<QRectF>& wordRects() const { return m_rects; }
    const QList<std::pair<int, int>>& lineRanges() const { return m_lineRanges; }
    double lineHeight() const { return m_lineHeight; }
    const WordStyle& wordStyle(int index) const { return m_styles.at(index); }
    int wordCount() const { return int(m_styles.size()); }
    const std::vector<Restyle>& lastRestyles() const { return m_lastRestyles; }
    QList<int> lastRestyledIndices() const;   // distinct, ascending
    bool isAnimating() const { return m_animTimer.isActive(); }
    // The colour and scale drawn for a word `elapsedMs` after its change started.
    std::pair<QColor, double> presented(int index, qint64 elapsedMs) const;

    // Words are drawn from images of their looks (WordImageCache) where the painter only translates and
    // scales evenly; turned off, every frame draws the text itself, as any other painter gets it.
    void setDrawsFromImages(bool on);
    const WordImageCache& imageCache() const { return m_images; }
    // Inspection: stops the view's clock where it is (paints show one instant of a change), and lets it go.
    void holdClock(bool held);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildLayers();
    void layoutLayers();
    // Word widths, the gap before each word and the greedy line ranges at a view width.
    void measure(double viewWidth, QList<qreal>& widths, QList<qreal>& gaps, QList<std::pair<int, int>>& ranges) const;
    static double lineHeightFor(const QFont& font);
    // The space put between two neighbouring words on one line: one space of the font where both sides are
    // written with spaces (Latin, Greek, Cyrillic, digits), none between CJK words or where a space is there.
    static double gapBetween(const QString& before, const QString& after, const QFontMetricsF& metrics);
    // The settled colour and scale of a word at a distance from the current one, in the current mode.
    std::pair<QColor, double> lookAt(int distance) const;
    void styleLayer(int index, int distance, bool animated);
    void restyleAll(bool animated);
    int distanceFor(int index, int current) const;
    void beginChange();
    void tick();
    // Repaints one word's box (grown to the enlarged scale), or everything while the boxes are not laid out.
    void updateWord(int index);
    // The box a word may draw into, grown to the enlarged scale.
    QRectF paintBox(int index) const;
    void drawText(QPainter& painter, int index, const QColor& color, double scale);
    void drawFromImages(QPainter& painter, int index, qint64 now);
    WordImageCache::Word imageWord(int index) const;
    void prepareNextStep();
    static constexpr int scaleSteps = 4;
    static double scaleStep(double scale);

    QStringList m_words;
    int m_currentIdx = -1;
    Mode m_mode = Mode::idle;
    double m_fontSize = 28;
    QColor m_accentColor{255, 149, 0};
    std::vector<WordStyle> m_styles;   // one per word, same order as m_words
    QList<std::pair<int, int>> m_lineRanges;
    QList<QRectF> m_rects;
    QList<qreal> m_wordWidths;
    QList<qreal> m_gaps;
    std::vector<QStaticText> m_texts;   // laid out once per word, reused by every frame
    // Each word's own ascent as its text is laid out: a word set in a fallback font (CJK among Latin)
    // is taller, and is drawn from it so that every word of a line shares one baseline.
    std::vector<double> m_ascents;
    std::vector<QRectF> m_inks;   // each word's ink in its own frame (centred on its box, unscaled)
    double m_baselineBelowCentre = 0;
    WordImageCache m_images;
    bool m_drawsFromImages = true;
    double m_lineHeight = 0;
    QFont m_font;

    std::vector<Restyle> m_lastRestyles;
    QElapsedTimer m_clock;
    qint64 m_heldAtMs = -1;
    qint64 clockMs() const;
    QTimer m_animTimer;
};
