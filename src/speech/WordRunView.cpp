#include "speech/WordRunView.h"

#include "model/TextScript.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int frameIntervalMs = 16;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The character that decides the join at one end of a word: combining marks belong to the letter before.
char32_t edgeCharacter(const QString& word, bool last)
{
    const QList<uint> ucs4 = word.toUcs4();
    if (!last)
        return ucs4.isEmpty() ? 0 : ucs4.first();
    for (auto it = ucs4.crbegin(); it != ucs4.crend(); ++it) {
        if (QChar::script(*it) != QChar::Script_Inherited)
            return *it;
    }
    return 0;
}

// True when the character wants a space between it and a neighbouring word (Latin, Greek, Cyrillic, digits,
// their punctuation); false for unspaced scripts, for nothing and for a space the word already carries.
bool joinsWithSpace(char32_t c)
{
    return c != 0 && !QChar::isSpace(c) && QChar::category(c) != QChar::Other_Control && !TextScript::isUnspaced(c);
}

float mix(float from, float to, double t)
{
    return std::clamp(float(from + (to - from) * t), 0.0f, 1.0f);
}

} // namespace

WordRunView::WordRunView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    m_font = wordFont(m_fontSize);
    m_clock.start();
    m_animTimer.setTimerType(Qt::PreciseTimer);
    m_animTimer.setInterval(frameIntervalMs);
    connect(&m_animTimer, &QTimer::timeout, this, [this] { tick(); });
}

QFont WordRunView::wordFont(double fontSize)
{
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::DemiBold);
    // Sizes are in device-independent pixels, as the rest of the view's geometry. A pixel size would round
    // to whole pixels; points at the screen's logical DPI keep the exact size the plain current line uses.
    const double size = std::isfinite(fontSize) ? std::clamp(fontSize, 1.0, 1000.0) : 28.0;
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->logicalDotsPerInchY() > 0)
        dpi = screen->logicalDotsPerInchY();
    font.setPointSizeF(size * 72.0 / dpi);
    return font;
}

QEasingCurve WordRunView::trackingEasing()
{
    // Overshoots a little before settling.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.34, 1.56), QPointF(0.64, 1.0), QPointF(1, 1));
    return curve;
}

QEasingCurve WordRunView::idleEasing()
{
    // The platform's default ease for implicit changes.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
    return curve;
}

void WordRunView::beginChange()
{
    m_lastRestyles.clear();
}

int WordRunView::distanceFor(int index, int current) const
{
    return current < 0 ? noDistance : index - current;
}

void WordRunView::setWords(const QStringList& words, int currentIdx)
{
    beginChange();
    if (words != m_words) {
        m_words = words;
        rebuildLayers();
        // Styled against the index about to become current, so that a jump forward into a new line leaves no
        // word in a stale style outside the neighbourhood that setCurrent touches.
        for (int i = 0; i < int(m_styles.size()); ++i)
            styleLayer(i, distanceFor(i, currentIdx), false);
        layoutLayers();
    }
    // setCurrent starts its own record; keep the restyles of the rebuild in front of it.
    std::vector<Restyle> rebuilt = std::move(m_lastRestyles);
    setCurrent(currentIdx, false);
    rebuilt.insert(rebuilt.end(), m_lastRestyles.begin(), m_lastRestyles.end());
    m_lastRestyles = std::move(rebuilt);
}

void WordRunView::setCurrent(int index, bool animated)
{
    beginChange();
    const int old = m_currentIdx;
    const int n = int(m_styles.size());
    m_currentIdx = index;
    if (index == old)
        return;
    auto valid = [n](int i) { return i >= 0 && i < n; };

    if (valid(old))
        styleLayer(old, distanceFor(old, index), animated);
    if (valid(index))
        styleLayer(index, 0, animated);
    for (int b : {-2, -1, 1, 2}) {
        const int j = old + b;
        if (valid(j) && j != index)
            styleLayer(j, distanceFor(j, index), animated);
        const int k = index + b;
        if (valid(k) && k != old)
            styleLayer(k, distanceFor(k, index), animated);
    }
    // A jump further ahead than the two neighbourhoods leaves words between them that are now spoken.
    if (index > old) {
        for (int i = std::max(old + 3, 0); i <= index - 3 && i < n; ++i)
            styleLayer(i, distanceFor(i, index), animated);
    }
    // Behind the old position every word may change its look: restyle the lot at once.
    if (index < old)
        restyleAll(false);
}

void WordRunView::setMode(Mode mode, bool animated)
{
    beginChange();
    if (mode == m_mode)
        return;
    m_mode = mode;
    restyleAll(animated);
}

void WordRunView::setFontSize(double points)
{
    beginChange();
    m_fontSize = points;
    m_font = wordFont(points);
    rebuildLayers();
    // A rebuild starts every word as a far upcoming one; give them back their looks at once.
    restyleAll(false);
    layoutLayers();
}

void WordRunView::setAccentColor(const QColor& color)
{
    beginChange();
    m_accentColor = color;
    m_images.clear();
    restyleAll(false);
}

void WordRunView::restyleAll(bool animated)
{
    for (int i = 0; i < int(m_styles.size()); ++i)
        styleLayer(i, distanceFor(i, m_currentIdx), animated);
}

void WordRunView::rebuildLayers()
{
    m_styles.assign(size_t(m_words.size()), WordStyle{});
    // New words start as distant upcoming ones until they are styled.
    const QColor start = withAlpha(m_accentColor, 0.42);
    for (WordStyle& style : m_styles) {
        style.color = start;
        style.fromColor = start;
    }
    m_texts.clear();
    m_texts.reserve(size_t(m_words.size()));
    m_ascents.clear();
    m_ascents.reserve(size_t(m_words.size()));
    m_inks.clear();
    m_inks.reserve(size_t(m_words.size()));
    const QFontMetricsF metrics(m_font);
    // The baseline below a box's centre, from the view's font: the same for every word of a line.
    m_baselineBelowCentre = (metrics.ascent() - metrics.descent()) / 2;
    for (const QString& word : m_words) {
        QStaticText text(word);
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), m_font);
        m_texts.push_back(std::move(text));
        // Laid out as QStaticText lays out plain text: its top-left is drawn at the point given.
        QTextLayout layout(word, m_font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLeadingIncluded(true);
        layout.endLayout();
        m_ascents.push_back(line.isValid() ? line.ascent() : metrics.ascent());
        // Centred across its box, standing on the line's baseline; the ink may reach past the text's
        // advance (overhangs, marks), and antialiasing a pixel further.
        const QRectF textBox(QPointF(-m_texts.back().size().width() / 2, m_baselineBelowCentre - m_ascents.back()),
                             m_texts.back().size());
        const QRectF tight = metrics.boundingRect(word).translated(textBox.left(), textBox.top() + m_ascents.back());
        m_inks.push_back(textBox.united(tight).adjusted(-2, -2, 2, 2));
    }
    m_images.resize(int(m_words.size()));
    m_rects.clear();
    m_wordWidths.clear();
    m_gaps.clear();
    m_lineRanges.clear();
    QWidget::update();
}

double WordRunView::gapBetween(const QString& before, const QString& after, const QFontMetricsF& metrics)
{
    if (!joinsWithSpace(edgeCharacter(before, true)) || !joinsWithSpace(edgeCharacter(after, false)))
        return 0;
    return metrics.horizontalAdvance(QLatin1Char(' '));
}

void WordRunView::measure(double viewWidth, QList<qreal>& widths, QList<qreal>& gaps,
                          QList<std::pair<int, int>>& ranges) const
{
    QFontMetricsF metrics(m_font);
    const int n = int(m_words.size());
    widths.resize(n);
    gaps.resize(n);
    for (int i = 0; i < n; ++i) {
        widths[i] = std::ceil(metrics.horizontalAdvance(m_words.at(i))) + 2;
        // Spaced scripts get a space between words; CJK words sit side by side.
        gaps[i] = i > 0 ? gapBetween(m_words.at(i - 1), m_words.at(i), metrics) : 0;
    }

    ranges.clear();
    if (n == 0)
        return;
    int lineStart = 0;
    double running = 0;
    for (int i = 0; i < n; ++i) {
        // The gap before a word counts only when it joins the word on the same line.
        const double gap = i > lineStart ? gaps[i] : 0;
        if (i > lineStart && running + gap + widths[i] > viewWidth) {
            ranges.append({lineStart, i});
            lineStart = i;
            running = widths[i];
            continue;
        }
        running += gap + widths[i];
    }
    ranges.append({lineStart, n});
}

double WordRunView::lineHeightFor(const QFont& font)
{
    QFontMetricsF metrics(font);
    const double leading = std::max(0.0, metrics.leading());
    return std::ceil(metrics.ascent() + metrics.descent() + leading) * 1.2;
}

double WordRunView::contentHeightForWidth(double width) const
{
    if (m_words.isEmpty())
        return 0;
    QList<qreal> widths, gaps;
    QList<std::pair<int, int>> ranges;
    measure(width, widths, gaps, ranges);
    return ranges.size() * lineHeightFor(m_font);
}

void WordRunView::layoutLayers()
{
    if (m_styles.empty())
        return;
    // Words are laid out in the contents rectangle; the margins around it are room to draw into (wide
    // words, the enlarged current word), clipped only at the widget's own edge.
    const QRectF box = contentsRect();
    const double viewWidth = box.width();
    measure(viewWidth, m_wordWidths, m_gaps, m_lineRanges);

    m_lineHeight = lineHeightFor(m_font);
    const double h = m_lineHeight;
    const int lines = int(m_lineRanges.size());
    const double midY = box.top() + box.height() / 2.0;

    m_rects.resize(m_words.size());
    m_images.clear();   // drawn where the words were
    for (int k = 0; k < lines; ++k) {
        const auto [first, end] = m_lineRanges.at(k);
        double lineWidth = 0;
        for (int i = first; i < end; ++i)
            lineWidth += m_wordWidths[i] + (i > first ? m_gaps[i] : 0);
        // Widget coordinates grow downwards: the first line sits highest.
        const double centreY = midY - h * (lines - 1) / 2 + k * h;
        double left = box.left() + (viewWidth - lineWidth) / 2;
        for (int i = first; i < end; ++i) {
            if (i > first)
                left += m_gaps[i];
            m_rects[i] = QRectF(left, centreY - h / 2, m_wordWidths[i], h);
            left += m_wordWidths[i];
        }
    }
    QWidget::update();
}

std::pair<QColor, double> WordRunView::lookAt(int distance) const
{
    QColor color = m_accentColor;
    double scale = 1.0;
    if (m_mode == Mode::tracking) {
        if (distance == 0) {
            scale = currentScale;
        } else if (distance == 1 || distance == -1) {
            color = withAlpha(m_accentColor, 0.82);
        } else if (distance == 2 || distance == -2) {
            color = withAlpha(m_accentColor, 0.6);
        } else if (distance >= 3) {   // includes noDistance
            color = withAlpha(m_accentColor, 0.42);
        } else {
            color = QColor::fromRgbF(1, 1, 1, 0.28f);
        }
    }
    return {color, scale};
}

void WordRunView::styleLayer(int index, int distance, bool animated)
{
    const auto [color, scale] = lookAt(distance);
    WordStyle& style = m_styles[size_t(index)];
    const qint64 now = clockMs();
    if (animated) {
        // Start from what is on screen now, so an interrupted change does not jump.
        auto [shownColor, shownScale] = presented(index, now - style.startMs);
        style.fromColor = shownColor;
        style.fromScale = shownScale;
        style.startMs = now;
        style.idleEasing = m_mode == Mode::idle;
        style.durationMs = style.idleEasing ? idleDurationMs : trackingDurationMs;
        if (!m_animTimer.isActive())
            m_animTimer.start();
    } else {
        style.fromColor = color;
        style.fromScale = scale;
        style.durationMs = 0;
    }
    style.color = color;
    style.scale = scale;
    m_lastRestyles.push_back({index, distance, animated});
    updateWord(index);
}

void WordRunView::updateWord(int index)
{
    if (m_rects.size() != m_words.size() || index < 0 || index >= int(m_rects.size())) {
        QWidget::update();
        return;
    }
    // A restyle touches one word: repainting only its box keeps a word change from redrawing the run
    // (and, through the translucent window, everything under it).
    QWidget::update(paintBox(index).toAlignedRect().adjusted(-2, -2, 2, 2));
}

QRectF WordRunView::paintBox(int index) const
{
    const QRectF& r = m_rects.at(index);
    const double grow = (currentScale - 1.0) / 2.0;
    return r.adjusted(-r.width() * grow, -r.height() * grow, r.width() * grow, r.height() * grow);
}

std::pair<QColor, double> WordRunView::presented(int index, qint64 elapsedMs) const
{
    const WordStyle& style = m_styles.at(size_t(index));
    if (style.durationMs <= 0 || elapsedMs >= style.durationMs)
        return {style.color, style.scale};
    if (elapsedMs <= 0)
        return {style.fromColor, style.fromScale};
    static const QEasingCurve tracking = trackingEasing();
    static const QEasingCurve idle = idleEasing();
    const double t = (style.idleEasing ? idle : tracking).valueForProgress(double(elapsedMs) / style.durationMs);
    const QColor& a = style.fromColor;
    const QColor& b = style.color;
    QColor color = QColor::fromRgbF(mix(a.redF(), b.redF(), t), mix(a.greenF(), b.greenF(), t),
                                    mix(a.blueF(), b.blueF(), t), mix(a.alphaF(), b.alphaF(), t));
    return {color, style.fromScale + (style.scale - style.fromScale) * t};
}

QList<int> WordRunView::lastRestyledIndices() const
{
    QList<int> indices;
    for (const Restyle& r : m_lastRestyles)
        indices.append(r.index);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

void WordRunView::tick()
{
    const qint64 now = clockMs();
    bool running = false;
    for (int i = 0; i < int(m_styles.size()); ++i) {
        const WordStyle& style = m_styles[size_t(i)];
        // A word whose change ended since the last frame still needs its final look drawn.
        if (style.durationMs > 0 && now - style.startMs < style.durationMs + m_animTimer.interval()) {
            running = running || now - style.startMs < style.durationMs;
            updateWord(i);
        }
    }
    if (!running) {
        m_animTimer.stop();
        prepareNextStep();
    }
}

double WordRunView::scaleStep(double scale)
{
    // Quarter steps of the enlargement (a pixel or two on a word), one more for the overshoot.
    constexpr double step = (currentScale - 1.0) / scaleSteps;
    return 1.0 + std::clamp(std::round((scale - 1.0) / step), 0.0, double(scaleSteps + 1)) * step;
}

void WordRunView::prepareNextStep()
{
    // Between changes, draw the looks the next step forward gives the words around the current one, so
    // the step's first frame only shows images.
    if (!m_drawsFromImages || m_mode != Mode::tracking || m_images.target().deviceScale <= 0 ||
        m_rects.size() != m_words.size() || !isVisible())
        return;
    const int next = m_currentIdx + 1;
    const int n = int(m_words.size());
    m_images.forEachTarget([&] {
        for (int i = std::max(next - 3, 0); i <= std::min(next + 2, n - 1); ++i) {
            const auto [color, scale] = lookAt(distanceFor(i, next));
            m_images.image(i, imageWord(i), m_font, color.rgb(), scale);
            // The word that grows and the one that shrinks pass through every step.
            if (i == next || i == m_currentIdx) {
                for (int k = 0; k <= scaleSteps + 1; ++k)
                    m_images.image(i, imageWord(i), m_font, color.rgb(), scaleStep(1.0 + k * (currentScale - 1.0) / scaleSteps));
            }
        }
    });
}

WordImageCache::Word WordRunView::imageWord(int i) const
{
    const QStaticText& text = m_texts[size_t(i)];
    return {&text, QPointF(-text.size().width() / 2, m_baselineBelowCentre - m_ascents[size_t(i)]),
            m_rects.at(i).center(), m_inks[size_t(i)]};
}

QSize WordRunView::sizeHint() const
{
    // Everything on one line.
    QList<qreal> widths, gaps;
    QList<std::pair<int, int>> ranges;
    measure(std::numeric_limits<double>::infinity(), widths, gaps, ranges);
    double total = 0;
    for (int i = 0; i < widths.size(); ++i)
        total += widths[i] + gaps[i];
    return {int(std::ceil(total)), int(std::ceil(lineHeightFor(m_font)))};
}

void WordRunView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void WordRunView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ContentsRectChange)
        layoutLayers();
    // Glyphs may come from other fonts now.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        m_images.clear();
}

void WordRunView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_images.clear();   // a hidden run holds no images
}

void WordRunView::holdClock(bool held)
{
    m_heldAtMs = held ? m_clock.elapsed() : -1;
}

qint64 WordRunView::clockMs() const
{
    return m_heldAtMs >= 0 ? m_heldAtMs : m_clock.elapsed();
}

void WordRunView::setDrawsFromImages(bool on)
{
    if (on == m_drawsFromImages)
        return;
    m_drawsFromImages = on;
    m_images.clear();
    QWidget::update();
}

void WordRunView::paintEvent(QPaintEvent* event)
{
    if (m_styles.empty() || m_rects.size() != m_words.size() || m_texts.size() != m_styles.size())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(m_font);
    const qint64 now = clockMs();

    // Images stand in for the text only where they land pixel for pixel: a painter that moves and scales
    // evenly (a window, a grab at any device pixel ratio). A mirrored or rotated painter draws the text.
    const QTransform toDevice = painter.combinedTransform();
    const bool fromImages = m_drawsFromImages && toDevice.type() <= QTransform::TxScale &&
                            toDevice.m11() > 0 && toDevice.m11() == toDevice.m22();
    if (fromImages) {
        const QPointF origin(toDevice.dx(), toDevice.dy());
        m_images.setTarget({toDevice.m11(), origin - QPointF(std::floor(origin.x()), std::floor(origin.y())),
                            painter.device()->logicalDpiX(), painter.device()->logicalDpiY()});
    }
    const QRegion& exposed = event->region();
    for (int i = 0; i < m_words.size(); ++i) {
        if (fromImages) {
            // Words outside the repainted boxes are clipped away; skip them before making their images.
            const QRectF& r = m_rects.at(i);
            if (!exposed.intersects(r.adjusted(-r.height(), -r.height(), r.height(), r.height()).toAlignedRect()))
                continue;
            drawFromImages(painter, i, now);
            continue;
        }
        const auto [color, scale] = presented(i, now - m_styles[size_t(i)].startMs);
        drawText(painter, i, color, scale);
    }
}

void WordRunView::drawText(QPainter& painter, int i, const QColor& color, double scale)
{
    if (color.alpha() == 0)
        return;
    const QRectF& r = m_rects.at(i);
    const QStaticText& text = m_texts[size_t(i)];
    const QTransform base = painter.transform();
    QTransform t = base;
    t.translate(r.center().x(), r.center().y());
    t.scale(scale, scale);
    painter.setTransform(t);
    painter.setPen(color);
    // Centred across its box, standing on the line's baseline.
    painter.drawStaticText(QPointF(-text.size().width() / 2, m_baselineBelowCentre - m_ascents[size_t(i)]), text);
    painter.setTransform(base);
}

void WordRunView::drawFromImages(QPainter& painter, int i, qint64 now)
{
    const WordStyle& style = m_styles[size_t(i)];
    const auto [color, scale] = presented(i, now - style.startMs);
    if (color.alpha() == 0)
        return;
    const QRectF& r = m_rects.at(i);
    const WordImageCache::Word word = imageWord(i);
    const qint64 elapsed = now - style.startMs;
    const bool settled = style.durationMs <= 0 || elapsed >= style.durationMs;
    const double alpha = color.alphaF();
    // The look it is heading to, shown at the scale of this frame.
    if (settled || style.fromColor.rgb() == style.color.rgb()) {
        // A growing or shrinking word is shown from the image of the nearest scale step, pixel for pixel:
        // the raster engine transforms an image about seven times slower than it copies one.
        const double shown = settled ? style.scale : scaleStep(scale);
        painter.setOpacity(alpha);
        m_images.draw(painter, m_images.image(i, word, m_font, style.color.rgb(), shown), r.center(), shown);
        painter.setOpacity(1);
        return;
    }
    // A change of colour crossfades the look it leaves into the one it heads to. Drawn one over the other,
    // the weights w (of the new colour) and 1 - w add up to the alpha the colour mix has.
    static const QEasingCurve tracking = trackingEasing();
    static const QEasingCurve idle = idleEasing();
    const double w = std::clamp(
        (style.idleEasing ? idle : tracking).valueForProgress(double(std::max<qint64>(elapsed, 0)) / style.durationMs),
        0.0, 1.0);
    const double fromScale = std::abs(style.fromScale - 1.0) < std::abs(style.fromScale - currentScale) ? 1.0 : currentScale;
    const WordImageCache::Image& from = m_images.image(i, word, m_font, style.fromColor.rgb(), fromScale);
    const double over = w * alpha;
    const double under = over < 1 ? (1 - w) * alpha / (1 - over) : 0;
    painter.setOpacity(under);
    m_images.draw(painter, from, r.center(), scale);
    painter.setOpacity(over);
    // `from` may have made room by dropping the image `to` referred to; look it up again.
    m_images.draw(painter, m_images.image(i, word, m_font, style.color.rgb(), style.scale), r.center(), scale);
    painter.setOpacity(1);
}
