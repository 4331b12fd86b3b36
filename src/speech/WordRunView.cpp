#include "speech/WordRunView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int frameIntervalMs = 16;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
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
    QFont font;
    font.setWeight(QFont::DemiBold);
    // Sizes are in device-independent pixels, as the rest of the view's geometry.
    const double size = std::isfinite(fontSize) ? std::clamp(fontSize, 1.0, 1000.0) : 28.0;
    font.setPixelSize(std::max(1, int(std::lround(size))));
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
    layoutLayers();
}

void WordRunView::setAccentColor(const QColor& color)
{
    beginChange();
    m_accentColor = color;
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
    for (const QString& word : m_words) {
        QStaticText text(word);
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), m_font);
        m_texts.push_back(std::move(text));
    }
    m_rects.clear();
    m_wordWidths.clear();
    m_lineRanges.clear();
    QWidget::update();
}

void WordRunView::layoutLayers()
{
    if (m_styles.empty())
        return;
    const double viewWidth = width();
    QFontMetricsF metrics(m_font);

    m_wordWidths.resize(m_words.size());
    for (int i = 0; i < m_words.size(); ++i)
        m_wordWidths[i] = std::ceil(metrics.horizontalAdvance(m_words.at(i))) + 2;

    m_lineRanges.clear();
    int lineStart = 0;
    double running = 0;
    for (int i = 0; i < m_words.size(); ++i) {
        if (i > lineStart && running + m_wordWidths[i] > viewWidth) {
            m_lineRanges.append({lineStart, i});
            lineStart = i;
            running = 0;
        }
        running += m_wordWidths[i];
    }
    m_lineRanges.append({lineStart, int(m_words.size())});

    const double leading = std::max(0.0, metrics.leading());
    m_lineHeight = std::ceil(metrics.ascent() + metrics.descent() + leading) * 1.2;
    const double h = m_lineHeight;
    const int lines = int(m_lineRanges.size());
    const double midY = height() / 2.0;

    m_rects.resize(m_words.size());
    for (int k = 0; k < lines; ++k) {
        const auto [first, end] = m_lineRanges.at(k);
        double lineWidth = 0;
        for (int i = first; i < end; ++i)
            lineWidth += m_wordWidths[i];
        // Widget coordinates grow downwards: the first line sits highest.
        const double centreY = midY - h * (lines - 1) / 2 + k * h;
        double left = (viewWidth - lineWidth) / 2;
        for (int i = first; i < end; ++i) {
            m_rects[i] = QRectF(left, centreY - h / 2, m_wordWidths[i], h);
            left += m_wordWidths[i];
        }
    }
    QWidget::update();
}

void WordRunView::styleLayer(int index, int distance, bool animated)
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

    WordStyle& style = m_styles[size_t(index)];
    const qint64 now = m_clock.elapsed();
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
    QWidget::update();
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
    const qint64 now = m_clock.elapsed();
    bool running = false;
    for (const WordStyle& style : m_styles) {
        if (style.durationMs > 0 && now - style.startMs < style.durationMs) {
            running = true;
            break;
        }
    }
    if (!running)
        m_animTimer.stop();
    QWidget::update();
}

QSize WordRunView::sizeHint() const
{
    QFontMetricsF metrics(m_font);
    double total = 0;
    for (const QString& word : m_words)
        total += std::ceil(metrics.horizontalAdvance(word)) + 2;
    const double h = std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading())) * 1.2;
    return {int(std::ceil(total)), int(std::ceil(h))};
}

void WordRunView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void WordRunView::paintEvent(QPaintEvent*)
{
    if (m_styles.empty() || m_rects.size() != m_words.size() || m_texts.size() != m_styles.size())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    const qint64 now = m_clock.elapsed();
    const QTransform base = painter.transform();
    for (int i = 0; i < m_words.size(); ++i) {
        const auto [color, scale] = presented(i, now - m_styles[size_t(i)].startMs);
        if (color.alpha() == 0)
            continue;
        const QRectF& r = m_rects.at(i);
        const QStaticText& text = m_texts[size_t(i)];
        const QSizeF size = text.size();
        QTransform t = base;
        t.translate(r.center().x(), r.center().y());
        t.scale(scale, scale);
        painter.setTransform(t);
        painter.setPen(color);
        // Each word centred in its box.
        painter.drawStaticText(QPointF(-size.width() / 2, -size.height() / 2), text);
    }
    painter.setTransform(base);
}
