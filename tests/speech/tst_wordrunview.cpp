/*
 * Checks a word-run widget that breaks words into centred rows, marks one as current and animates
 * the change when that moves. The helpers turn its state into comparable values: looks() gives a
 * letter per word, wordWidth() and spaceWidth() rebuild expected measures from the font, and
 * paintedAt(), bothWays() and compare() set two drawings of one view against each other. A test
 * builds its own view, applies size, mode, colour and words, then reads back styles, restyle
 * records, rectangles or pixels. Tests share no changing state. Those that show the view also wait
 * in real time, so they need a platform that really exposes windows.
 */
#include "speech/WordRunView.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtTest>

#include <cmath>

namespace {

// Green dominates but no channel is 0 or 255, so its RGB cannot be taken for the white of spoken
// words, which looks() tells apart by RGB alone.
const QColor accent(20, 200, 90);

// Words read "w0 ", "w1 " and so on. The trailing space is part of the word, so the view adds no
// gap of its own and neighbouring rectangles touch, which linesAreCentredBothWays() relies on.
QStringList numberedWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QStringLiteral("w%1 ").arg(i);
    return words;
}

// One letter per word: 'A' current (accent, enlarged), '8'/'6'/'4' accent at 0.82/0.6/0.42, 'w' white 0.28,
// '=' accent at its own alpha without enlargement (idle).
QString looks(const WordRunView& view)
{
    QString out;
    // Read from the view instead of the constant above, so the letters also hold in tests that
    // keep the default accent or change it halfway.
    const QColor a = view.accentColor();
    for (int i = 0; i < view.wordCount(); ++i) {
        const auto& s = view.wordStyle(i);
        auto rgbIs = [&](const QColor& c) { return s.color.rgb() == c.rgb(); };
        // QColor keeps alpha in integer steps, so 0.82 does not come back exactly. The margin of
        // 0.005 absorbs that and stays far below the gap between the nearest two levels, 0.42 and
        // 0.28.
        auto alphaIs = [&](double alpha) { return std::abs(s.color.alphaF() - alpha) < 0.005; };
        QChar c = '?';
        // The accent's own alpha is tried first because that is what current and idle words carry,
        // and only the scale separates them: enlarged gives 'A', exactly normal size gives '=',
        // and a scale between the two falls to '?'. The later branches then demand scale 1.0, so a
        // word left slightly enlarged also shows up as '?'.
        if (rgbIs(a) && alphaIs(a.alphaF()))
            c = qFuzzyCompare(s.scale, WordRunView::currentScale) ? 'A' : (qFuzzyCompare(s.scale, 1.0) ? '=' : '?');
        else if (s.scale != 1.0)
            c = '?';
        else if (rgbIs(a) && alphaIs(0.82))
            c = '8';
        else if (rgbIs(a) && alphaIs(0.6))
            c = '6';
        else if (rgbIs(a) && alphaIs(0.42))
            c = '4';
        else if (rgbIs(Qt::white) && alphaIs(0.28))
            c = 'w';
        out += c;
    }
    return out;
}

// Mirrors the width the view must give a word: the advance rounded up to a whole point, plus 2. An
// advance of 61.3 gives 64, and an empty string gives 2. Results are whole numbers, so sums of
// them can be compared with integer view widths.
double wordWidth(const QString& word, double fontSize = 28)
{
    return std::ceil(QFontMetricsF(WordRunView::wordFont(fontSize)).horizontalAdvance(word)) + 2;
}

// Unlike wordWidth() this is not rounded, so a row containing gaps can have a fractional width.
double spaceWidth(double fontSize = 28)
{
    return QFontMetricsF(WordRunView::wordFont(fontSize)).horizontalAdvance(QLatin1Char(' '));
}

// The view painted into an image at a device pixel ratio, as a window or a grab paints it.
QImage paintedAt(WordRunView& view, double dpr)
{
    // The image is sized in device pixels: a 701 x 241 view at 1.5 becomes 1052 x 362 after
    // rounding. The ratio set on the next line lets render() go on working in the view's logical
    // coordinates.
    QImage image((QSizeF(view.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, so it has to be cleared. Clearing to transparent also
    // lets alpha be read as the amount of ink.
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

struct PixelDifference {
    int largest = 0;   // largest difference of one channel, premultiplied
    int pixels = 0;    // pixels where some channel differs by more than the antialiasing allows
    double inkRatio = 0;   // summed alpha of `a` over that of `b`
};

// Compares pixel by pixel over `area`, or over the whole of `a` if the area is null. The scan
// lines are read as 32-bit pixels and `b` is not bounds-checked, so both images must use such a
// format and `b` must be at least as large as `a`. The area is in image pixels, which equal view
// coordinates only at a ratio of 1.
PixelDifference compare(const QImage& a, const QImage& b, int tolerance, QRect area = {})
{
    PixelDifference d;
    double inkA = 0, inkB = 0;
    area = area.isNull() ? a.rect() : area.intersected(a.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int diff = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                       std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            d.largest = std::max(d.largest, diff);
            // Adds 1 when the comparison is true. With a tolerance of 255 it cannot be true, which
            // leaves inkRatio as the only meaningful result; the animation test uses that for
            // scaled words.
            d.pixels += diff > tolerance;
            inkA += qAlpha(pa[x]);
            inkB += qAlpha(pb[x]);
        }
    }
    // Avoids dividing by zero: ink in `a` alone gives 100, which fails the checks made on the
    // ratio, while two blank areas count as equal and give 1.
    d.inkRatio = inkB > 0 ? inkA / inkB : (inkA > 0 ? 100 : 1);
    return d;
}

// The same view drawn from its word images and from the text itself.
std::pair<QImage, QImage> bothWays(WordRunView& view, double dpr)
{
    view.setDrawsFromImages(true);
    const QImage images = paintedAt(view, dpr);
    view.setDrawsFromImages(false);
    const QImage text = paintedAt(view, dpr);
    view.setDrawsFromImages(true);
    return {images, text};
}

QString describe(const PixelDifference& d)
{
    return QStringLiteral("largest channel difference %1, %2 pixels past it, ink ratio %3")
        .arg(d.largest).arg(d.pixels).arg(d.inkRatio);
}

// Premultiplied channels may round a step apart where alpha is applied to an image instead of a pen.
constexpr int antialiasing = 3;

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// test of the same name then runs once for each row, so the two names must stay in step. QFETCH
// looks columns up by name and type, so both must match the addColumn() calls.
class TestWordRunView : public QObject {
    Q_OBJECT

private slots:
    void stylesByDistance_data();
    void stylesByDistance();
    void forwardMoveRestylesOnlyTheNeighbourhoods_data();
    void forwardMoveRestylesOnlyTheNeighbourhoods();
    void backwardMoveRestylesEverythingAtOnce_data();
    void backwardMoveRestylesEverythingAtOnce();
    void unchangedIndexOrModeDoesNothing();
    void modeChangesAnimateWithTheirDurationAndCurve_data();
    void modeChangesAnimateWithTheirDurationAndCurve();
    void trackingMoveOvershootsThenSettles();
    void accentColourRestylesWithoutAnimation();
    void fontSizeChangeKeepsTheLooks_data();
    void fontSizeChangeKeepsTheLooks();
    void sameWordsKeepTheirState();
    void lineBreaking_data();
    void lineBreaking();
    void spacedScriptsGetASpaceBetweenWords_data();
    void spacedScriptsGetASpaceBetweenWords();
    void lineBreakingCountsTheGaps_data();
    void lineBreakingCountsTheGaps();
    void linesAreCentredBothWays_data();
    void linesAreCentredBothWays();
    void resizeRelaysOut();
    void paintsWordsInTheirColours();
    void mixedScriptsShareOneBaseline_data();
    void mixedScriptsShareOneBaseline();
    void drawsPastTheRowsIntoTheMargins();
    void aWordChangeRepaintsOnlyTheWordsThatChange();
    void imagesShowWhatTheTextShows_data();
    void imagesShowWhatTheTextShows();
    void anAnimationRasterisesNoText();
    void imagesFollowWhatTheyShow_data();
    void imagesFollowWhatTheyShow();
};

void TestWordRunView::stylesByDistance_data()
{
    QTest::addColumn<int>("mode");   // 0 idle, 1 tracking
    QTest::addColumn<QColor>("accentColor");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("expected");

    // Current word 4 is 'A', its neighbours 3 and 5 are '8', and 2 and 6 are '6'. Further back
    // words turn white, further on they take the faint accent.
    QTest::newRow("middle of ten") << 1 << accent << 10 << 4 << "ww68A86444";
    QTest::newRow("first word") << 1 << accent << 10 << 0 << "A864444444";
    QTest::newRow("last word") << 1 << accent << 10 << 9 << "wwwwwww68A";
    // A jump straight into the line must not leave spoken words looking upcoming.
    QTest::newRow("deep into a long line") << 1 << accent << 20 << 15 << "wwwwwwwwwwwww68A8644";
    // No current word is a case of its own and not a distance: measured from -1, word 0 would be
    // one step away and read '8', yet the whole line is faint accent.
    QTest::newRow("no current word") << 1 << accent << 10 << -1 << "4444444444";
    // Index 40 is more than two steps past word 5, so the whole line counts as spoken.
    QTest::newRow("index past the end") << 1 << accent << 6 << 40 << "wwwwww";
    QTest::newRow("single word") << 1 << accent << 1 << 0 << "A";
    QTest::newRow("empty line") << 1 << accent << 0 << 0 << "";
    // Alpha 128 is about 0.5, and the current word shows exactly that. The neighbours still have
    // 0.82 and 0.6: these levels replace the accent's alpha and are not multiplied by it.
    QTest::newRow("translucent accent keeps its alpha") << 1 << QColor(200, 30, 30, 128) << 5 << 2 << "68A86";
    QTest::newRow("idle ignores the index") << 0 << accent << 8 << 3 << "========";
    QTest::newRow("idle without current word") << 0 << accent << 4 << -1 << "====";
}

void TestWordRunView::stylesByDistance()
{
    QFETCH(int, mode);
    QFETCH(QColor, accentColor);
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QString, expected);

    WordRunView view;
    view.resize(600, 300);
    view.setMode(mode ? WordRunView::Mode::tracking : WordRunView::Mode::idle, false);
    view.setAccentColor(accentColor);
    // Words come last, so mode and accent are already in place when the line is first styled and
    // no later change can account for the result.
    view.setWords(numberedWords(count), current);
    // The index is kept as given, not clamped to the line: 40 stays 40 with six words.
    QCOMPARE(view.currentIdx(), current);
    QCOMPARE(looks(view), expected);
    for (int i = 0; i < view.wordCount(); ++i)
        QCOMPARE(view.wordStyle(i).durationMs, 0);   // a new line appears at once
}

void TestWordRunView::forwardMoveRestylesOnlyTheNeighbourhoods_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("restyled");
    QTest::addColumn<QString>("expected");

    // The restyled words run from two before the old index to two after the new one, clipped to
    // the line. From 3 to 4 that is 1 to 6; from -1 to 0 it is -3 to 2, clipped to 0 to 2.
    QTest::newRow("3 to 4") << 3 << 4 << QList<int>{1, 2, 3, 4, 5, 6} << "ww68A8644444";
    QTest::newRow("0 to 1") << 0 << 1 << QList<int>{0, 1, 2, 3} << "8A8644444444";
    QTest::newRow("to the last word") << 10 << 11 << QList<int>{8, 9, 10, 11} << "wwwwwwwww68A";
    QTest::newRow("from none") << -1 << 0 << QList<int>{0, 1, 2} << "A86444444444";
    // The words between the two neighbourhoods are included as well: 4, 5 and 6 are more than two
    // steps from both 1 and 9, but they pass from upcoming to spoken and would otherwise keep the
    // accent colour.
    QTest::newRow("jump of eight") << 1 << 9 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << "wwwwwww68A86";
    // The new index 30 lies outside the line, so the range 8 to 32 is cut at word 11 and no word
    // becomes current.
    QTest::newRow("past the end") << 10 << 30 << QList<int>{8, 9, 10, 11} << "wwwwwwwwwwww";
}

void TestWordRunView::forwardMoveRestylesOnlyTheNeighbourhoods()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, restyled);
    QFETCH(QString, expected);

    WordRunView view;
    view.resize(800, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setAccentColor(accent);
    view.setWords(numberedWords(12), from);
    // Kept so that the loop below can tell which of the restyled words really changed their look.
    const QString before = looks(view);

    view.setCurrent(to, true);
    QCOMPARE(view.lastRestyledIndices(), restyled);
    for (const auto& r : view.lastRestyles())
        QVERIFY(r.animated);
    QCOMPARE(looks(view), expected);
    const QSet<int> touched(restyled.begin(), restyled.end());
    for (int i = 0; i < view.wordCount(); ++i) {
        // An untouched word must still have the duration 0 it got from setWords(). A touched word
        // has to carry the tracking duration if its letter changed; if the letter stayed the same,
        // its duration is not checked.
        if (!touched.contains(i))
            QCOMPARE(view.wordStyle(i).durationMs, 0);
        else if (looks(view)[i] != before[i])
            QCOMPARE(view.wordStyle(i).durationMs, WordRunView::trackingDurationMs);
    }
}

void TestWordRunView::backwardMoveRestylesEverythingAtOnce_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");

    QTest::newRow("5 to 2") << 5 << 2 << "68A8644444";
    QTest::newRow("one back") << 7 << 6 << "wwww68A864";
    QTest::newRow("cleared") << 5 << -1 << "4444444444";
    // Both ends lie outside the ten words. -5 acts like -1, so a negative index means that there
    // is no current word.
    QTest::newRow("cleared from far past the end") << 99 << -5 << "4444444444";
}

void TestWordRunView::backwardMoveRestylesEverythingAtOnce()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);

    WordRunView view;
    view.resize(800, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setAccentColor(accent);
    view.setWords(numberedWords(10), from);
    // Animation is asked for on purpose: a backward move has to ignore the request and show its
    // result at once.
    view.setCurrent(to, true);

    const auto& calls = view.lastRestyles();
    // Only a lower bound, because the call may record other restyles before the closing pass. The
    // loop therefore counts back from the end: with 13 records it would read 3 to 12.
    QVERIFY(calls.size() >= 10);
    // The closing pass covers every word, in order, without animation, whatever came before it.
    for (int i = 0; i < 10; ++i) {
        const auto& r = calls[calls.size() - 10 + i];
        QCOMPARE(r.index, i);
        QVERIFY(!r.animated);
        QCOMPARE(view.wordStyle(i).durationMs, 0);
    }
    QCOMPARE(looks(view), expected);
}

void TestWordRunView::unchangedIndexOrModeDoesNothing()
{
    WordRunView view;
    view.resize(800, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(10), 4);
    const QString before = looks(view);

    view.setCurrent(4, true);
    // The record of restyles belongs to the latest call, so a call that changes nothing must leave
    // it empty and not keep the one before.
    QVERIFY(view.lastRestyles().empty());
    // The animated flag must not matter here: the mode is already tracking, so not even an
    // animation to the same look may start.
    view.setMode(WordRunView::Mode::tracking, true);
    QVERIFY(view.lastRestyles().empty());
    QCOMPARE(looks(view), before);
    QVERIFY(!view.isAnimating());

    WordRunView empty;
    empty.setCurrent(3, true);   // no words: the index is kept, nothing is styled
    QCOMPARE(empty.currentIdx(), 3);
    QVERIFY(empty.lastRestyles().empty());
    QVERIFY(empty.wordRects().isEmpty());
}

void TestWordRunView::modeChangesAnimateWithTheirDurationAndCurve_data()
{
    QTest::addColumn<bool>("toTracking");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<int>("duration");

    QTest::newRow("to tracking, animated") << true << true << WordRunView::trackingDurationMs;
    QTest::newRow("to idle, animated") << false << true << WordRunView::idleDurationMs;
    QTest::newRow("to tracking, immediate") << true << false << 0;
    QTest::newRow("to idle, immediate") << false << false << 0;
}

void TestWordRunView::modeChangesAnimateWithTheirDurationAndCurve()
{
    QFETCH(bool, toTracking);
    QFETCH(bool, animated);
    QFETCH(int, duration);

    WordRunView view;
    view.resize(800, 300);
    // Starts in the opposite mode, because setting the mode a view already has does nothing.
    // Without this, the change under test would not happen.
    view.setMode(toTracking ? WordRunView::Mode::idle : WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(7), 3);
    view.setMode(toTracking ? WordRunView::Mode::tracking : WordRunView::Mode::idle, animated);

    // A mode change concerns the whole line, unlike a forward step, so all seven words are
    // restyled whatever their distance from the current one.
    QCOMPARE(int(view.lastRestyles().size()), 7);
    QCOMPARE(looks(view), toTracking ? QString("w68A864") : QString("======="));
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(view.wordStyle(i).durationMs, duration);
        if (animated)
            QCOMPARE(view.wordStyle(i).idleEasing, !toTracking);
    }
    QCOMPARE(view.isAnimating(), animated);

    // The curves: both run from 0 to 1; only the tracking one rises above 1 on the way.
    const QEasingCurve tracking = WordRunView::trackingEasing();
    const QEasingCurve idle = WordRunView::idleEasing();
    QCOMPARE(tracking.type(), QEasingCurve::BezierSpline);
    // The highest value over 101 evenly spaced samples stands for the peak. The idle curve gets a
    // margin of 1e-9 so that rounding near 1 is not taken for overshoot.
    double trackingPeak = 0, idlePeak = 0;
    for (int s = 0; s <= 100; ++s) {
        trackingPeak = std::max(trackingPeak, tracking.valueForProgress(s / 100.0));
        idlePeak = std::max(idlePeak, idle.valueForProgress(s / 100.0));
    }
    QVERIFY(trackingPeak > 1.05);
    QVERIFY(idlePeak <= 1.0 + 1e-9);
    QCOMPARE(tracking.valueForProgress(1.0), 1.0);
    QCOMPARE(idle.valueForProgress(1.0), 1.0);
}

void TestWordRunView::trackingMoveOvershootsThenSettles()
{
    WordRunView view;
    view.resize(800, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(8), 2);
    view.setCurrent(3, true);

    // Word 3 grows from 1 to 1.05, passing beyond it before it settles; word 2 shrinks back.
    QCOMPARE(view.presented(3, 0).second, 1.0);
    double peak = 0;
    for (int ms = 0; ms <= WordRunView::trackingDurationMs; ms += 5)
        peak = std::max(peak, view.presented(3, ms).second);
    QVERIFY(peak > WordRunView::currentScale);
    // At the full duration the scale must equal the target exactly. A leftover from the overshoot
    // would keep the word at a size that fits no look.
    QCOMPARE(view.presented(3, WordRunView::trackingDurationMs).second, WordRunView::currentScale);
    // A time far beyond the end holds the final look; progress must stop at 1 and not run on along
    // the curve.
    QCOMPARE(view.presented(3, 10'000).first, view.accentColor());
    QCOMPARE(view.presented(2, 0).second, WordRunView::currentScale);
    QCOMPARE(view.presented(2, WordRunView::trackingDurationMs).second, 1.0);
    // Colours stay valid while overshooting.
    for (int ms = 0; ms <= WordRunView::trackingDurationMs; ms += 5)
        QVERIFY(view.presented(1, ms).first.isValid());
}

void TestWordRunView::accentColourRestylesWithoutAnimation()
{
    WordRunView view;
    view.resize(800, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(6), 1);
    view.setCurrent(2, true);   // leaves animations running
    // The components are floats, so the comparisons below use rgb(), which is rounded to 8 bits
    // per channel and ignores alpha. Spoken and upcoming words differ from their base colour in
    // alpha only.
    const QColor violet = QColor::fromRgbF(0.45f, 0.35f, 0.95f);
    view.setAccentColor(violet);
    QCOMPARE(int(view.lastRestyles().size()), 6);
    QCOMPARE(looks(view), QString("68A864"));
    for (int i = 0; i < 6; ++i) {
        // The step from 1 to 2 was still running when the accent changed. Duration 0 shows that
        // the new colour replaces that animation instead of waiting for it or joining it.
        QCOMPARE(view.wordStyle(i).durationMs, 0);
        QCOMPARE(view.wordStyle(i).color.rgb() == violet.rgb() || view.wordStyle(i).color.rgb() == QColor(Qt::white).rgb(),
                 true);
    }
}

void TestWordRunView::fontSizeChangeKeepsTheLooks_data()
{
    QTest::addColumn<int>("mode");   // 0 idle, 1 tracking
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("expected");
    QTest::newRow("idle") << 0 << -1 << "======";
    QTest::newRow("tracking, middle") << 1 << 2 << "68A864";
    QTest::newRow("tracking, no current word") << 1 << -1 << "444444";
}

void TestWordRunView::fontSizeChangeKeepsTheLooks()
{
    QFETCH(int, mode);
    QFETCH(int, current);
    QFETCH(QString, expected);
    WordRunView view;
    view.resize(800, 300);
    view.setMode(mode ? WordRunView::Mode::tracking : WordRunView::Mode::idle, false);
    view.setAccentColor(accent);
    view.setWords(numberedWords(6), current);
    QCOMPARE(looks(view), expected);
    // The words are rebuilt at the new size; a later call with the same words and index changes nothing.
    view.setFontSize(40);
    view.setWords(numberedWords(6), current);
    QCOMPARE(looks(view), expected);
    for (int i = 0; i < view.wordCount(); ++i)
        QCOMPARE(view.wordStyle(i).durationMs, 0);
}

void TestWordRunView::sameWordsKeepTheirState()
{
    WordRunView view;
    view.resize(800, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    const QStringList words = numberedWords(6);
    view.setWords(words, 1);
    const QList<QRectF> rects = view.wordRects();
    view.setCurrent(2, true);
    // A caller may pass the same line repeatedly while a step is running. The step must survive
    // that: the duration checked below is still the tracking one, and not the 0 of a newly set
    // line.
    view.setWords(words, 2);   // same words, same index: nothing to do
    QVERIFY(view.lastRestyles().empty());
    QCOMPARE(view.wordStyle(2).durationMs, WordRunView::trackingDurationMs);
    QCOMPARE(view.wordRects(), rects);

    // Even a forward move, 2 to 4, is immediate when it comes through setWords(); only
    // setCurrent() lets the caller ask for an animated step.
    view.setWords(words, 4);   // same words, new index: moved at once
    QCOMPARE(looks(view), QString("ww68A8"));
    for (const auto& r : view.lastRestyles())
        QVERIFY(!r.animated);
}

void TestWordRunView::lineBreaking_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<double>("widthAdjust");   // view width = sum of the first `fitCount` widths + adjust
    QTest::addColumn<int>("fitCount");
    QTest::addColumn<QString>("ranges");

    const QStringList three{"Hello ", "bright ", "world"};
    QTest::newRow("exact fit stays on one line") << three << 0.0 << 3 << "0-3";
    // The width of three words less 1: the third no longer fits and moves to a row of its own.
    // Ranges are half open, so "0-2,2-3" means words 0 and 1, then word 2.
    QTest::newRow("one point short breaks") << three << -1.0 << 3 << "0-2,2-3";
    QTest::newRow("two per line") << QStringList{"ab ", "ab ", "ab ", "ab ", "ab "} << 0.5 << 2 << "0-2,2-4,4-5";
    // The view is only as wide as "a ". The long word fits in no row, so it gets one to itself
    // instead of being split or dropped, and "b" starts a fresh row after it.
    QTest::newRow("word wider than the view") << QStringList{"a ", "Pneumonoultramicroscopic ", "b"} << 0.0 << 1
                                              << "0-1,1-2,2-3";
    QTest::newRow("only an oversized word") << QStringList{"Supercalifragilistic"} << -30.0 << 1 << "0-1";
    // Empty words still count in the layout: at 2 points each, a view 4 points wide holds two of
    // them and the third wraps.
    QTest::newRow("empty strings take two points") << QStringList{"", "", ""} << 0.0 << 2 << "0-2,2-3";
    QTest::newRow("CJK words") << QStringList{"今天", "天气", "很好", "。"} << 0.0 << 2 << "0-2,2-4";
    QTest::newRow("no words") << QStringList{} << 100.0 << 0 << "";
    // The width goes negative and is raised to 0 below. A row still takes at least one word, so
    // breaking comes to an end even when nothing fits.
    QTest::newRow("zero width view") << QStringList{"x", "y"} << -1000.0 << 0 << "0-1,1-2";
}

void TestWordRunView::lineBreaking()
{
    QFETCH(QStringList, words);
    QFETCH(double, widthAdjust);
    QFETCH(int, fitCount);
    QFETCH(QString, ranges);

    double width = widthAdjust;
    for (int i = 0; i < fitCount; ++i)
        width += wordWidth(words[i]);
    WordRunView view;
    // Word widths are whole, so rounding down only removes the 0.5 that the "two per line" row
    // adds, leaving exactly two words' width.
    view.resize(std::max(0, int(std::floor(width))), 400);
    view.setWords(words, -1);

    QStringList got;
    for (const auto& [first, end] : view.lineRanges())
        got << QStringLiteral("%1-%2").arg(first).arg(end);
    QCOMPARE(got.join(','), ranges);
    QCOMPARE(view.wordRects().size(), words.size());
    // The rectangle keeps the full measured width even if the word is wider than the view; words
    // are not squeezed to fit.
    for (int i = 0; i < words.size(); ++i)
        QCOMPARE(view.wordRects()[i].width(), wordWidth(words[i]));
}

void TestWordRunView::spacedScriptsGetASpaceBetweenWords_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("gaps");   // per join: 's' one space of the font, '0' nothing

    QTest::newRow("English, punctuation at the end") << QStringList{"Hello", "everyone,", "welcome"} << "ss";
    QTest::newRow("Chinese") << QStringList{"今天", "天气", "很好", "。"} << "000";
    QTest::newRow("Japanese kana and kanji") << QStringList{"今日は", "いい", "天気", "です"} << "000";
    QTest::newRow("Hangul") << QStringList{"안녕", "하세요"} << "0";
    // A gap needs a spaced script on both sides of the join: "use" and "AI" get one, while the
    // joins with a Chinese word on either side get none.
    QTest::newRow("mixed Chinese and English") << QStringList{"我们", "use", "AI", "工具", "OK"} << "0s00";
    QTest::newRow("digits") << QStringList{"3", "apples", "2024", "年"} << "ss0";
    QTest::newRow("Greek and Cyrillic") << QStringList{"Γειά", "σου", "Привет", "мир"} << "sss";
    QTest::newRow("full-width punctuation") << QStringList{"Hello", "，", "world", "！"} << "000";
    // A space at the end of one word or at the start of the next already separates them, so a
    // second one would double the gap.
    QTest::newRow("space already in the word") << QStringList{"Hello ", "world", " again"} << "00";
    QTest::newRow("empty words") << QStringList{"", "a", "", "b"} << "000";
    // The last character is the combining accent U+0301, not a letter. The join must still count
    // as Latin and get its space.
    QTest::newRow("combining mark at the end") << QStringList{QStringLiteral("cafe\u0301"), "au", "lait"} << "ss";
    QTest::newRow("opening quote") << QStringList{"said", "\"yes\""} << "s";
}

void TestWordRunView::spacedScriptsGetASpaceBetweenWords()
{
    QFETCH(QStringList, words);
    QFETCH(QString, gaps);

    WordRunView view;
    view.resize(4000, 200);   // one line
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(words, 1);
    QCOMPARE(view.lineRanges().size(), 1);
    const auto& rects = view.wordRects();
    for (int i = 0; i < words.size(); ++i)
        QCOMPARE(rects[i].width(), wordWidth(words[i]));   // the word itself keeps its width
    for (int i = 1; i < words.size(); ++i) {
        const double expected = gaps.at(i - 1) == QLatin1Char('s') ? spaceWidth() : 0.0;
        // The gap lies between the rectangles and belongs to neither word. Subtracting edges
        // leaves rounding error from large coordinates, hence the margin of 1e-9.
        QVERIFY2(std::abs(rects[i].left() - rects[i - 1].right() - expected) < 1e-9,
                 qPrintable(QStringLiteral("join %1: %2").arg(i).arg(rects[i].left() - rects[i - 1].right())));
        // The enlarged current word stays clear of its spaced neighbours.
        if (expected > 0 && (i == 1 || i == 2)) {
            const QRectF current = rects[1];
            // Scaling is taken about the centre, so half of the growth falls on each side: at a
            // scale of 1.05, a word 100 wide reaches 2.5 further left and right. The space beside
            // it has to be wider than that.
            const double grow = current.width() * (WordRunView::currentScale - 1) / 2;
            const QRectF enlarged = current.adjusted(-grow, 0, grow, 0);
            QVERIFY(!enlarged.intersects(i == 1 ? rects[0] : rects[2]));
        }
    }
    // The row, gaps included, is centred.
    QVERIFY(std::abs(rects.first().left() - (4000 - rects.last().right())) < 1e-9);
}

void TestWordRunView::lineBreakingCountsTheGaps_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("fitCount");   // view width = widths of the first fitCount words + spaces + adjust
    QTest::addColumn<int>("spaces");
    QTest::addColumn<double>("widthAdjust");
    QTest::addColumn<QString>("ranges");

    const QStringList english{"Hello", "everyone,", "welcome"};
    QTest::newRow("English, exact fit with its spaces") << english << 3 << 2 << 0.0 << "0-3";
    QTest::newRow("English, one point short") << english << 3 << 2 << -1.0 << "0-2,2-3";
    // The width holds two words and one space. If the second row also counted a gap before its
    // first word, the fourth word would no longer fit and the ranges would show a third row.
    QTest::newRow("no gap counted at a line start") << QStringList{"ab", "ab", "ab", "ab"} << 2 << 1 << 0.5
                                                    << "0-2,2-4";
    QTest::newRow("Chinese, exact fit without spaces") << QStringList{"今天", "天气", "很好"} << 3 << 0 << 0.0 << "0-3";
    QTest::newRow("Chinese, one point short") << QStringList{"今天", "天气", "很好"} << 3 << 0 << -1.0 << "0-2,2-3";
    // Of the three joins only "use" to "AI" takes a space, so the exact fit is four words and one
    // space.
    QTest::newRow("mixed, one space among four") << QStringList{"我们", "use", "AI", "工具"} << 4 << 1 << 0.0 << "0-4";
    QTest::newRow("mixed, one point short") << QStringList{"我们", "use", "AI", "工具"} << 4 << 1 << -1.0
                                            << "0-3,3-4";
}

void TestWordRunView::lineBreakingCountsTheGaps()
{
    QFETCH(QStringList, words);
    QFETCH(int, fitCount);
    QFETCH(int, spaces);
    QFETCH(double, widthAdjust);
    QFETCH(QString, ranges);

    double width = widthAdjust + spaces * spaceWidth();
    for (int i = 0; i < fitCount; ++i)
        width += wordWidth(words[i]);
    WordRunView view;
    // Fractional space widths: keep the whole-pixel view width on the side the row asks for.
    view.resize(int(widthAdjust < 0 ? std::floor(width) : std::ceil(width)), 400);
    view.setWords(words, -1);

    QStringList got;
    for (const auto& [first, end] : view.lineRanges())
        got << QStringLiteral("%1-%2").arg(first).arg(end);
    QCOMPARE(got.join(','), ranges);
    // Ties the height the view reports for a width to the rows it really made at that width. If
    // the two broke lines differently, a caller sizing by height would cut off rows or leave a
    // blank one.
    QCOMPARE(view.contentHeightForWidth(view.width()), view.lineRanges().size() * view.lineHeight());
}

void TestWordRunView::linesAreCentredBothWays_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<int>("viewHeight");
    QTest::addColumn<double>("fontSize");

    QTest::newRow("one line") << 3 << 600 << 200 << 28.0;
    QTest::newRow("three lines") << 9 << 3 * 45 << 300 << 28.0;
    // The rows are far taller together than the 50 points of the view. The block stays centred and
    // runs out equally above and below, instead of being pinned to the top.
    QTest::newRow("more lines than fit overflow") << 40 << 60 << 50 << 28.0;
    QTest::newRow("large font, odd height") << 5 << 250 << 301 << 56.0;
    // The word is wider than 10 points, so both margins are negative; centring demands that they
    // are equally negative.
    QTest::newRow("oversized word overflows both sides") << 1 << 10 << 100 << 40.0;
}

void TestWordRunView::linesAreCentredBothWays()
{
    QFETCH(int, count);
    QFETCH(int, viewWidth);
    QFETCH(int, viewHeight);
    QFETCH(double, fontSize);

    WordRunView view;
    view.resize(viewWidth, viewHeight);
    view.setFontSize(fontSize);
    view.setWords(numberedWords(count), -1);
    const auto& rects = view.wordRects();
    const auto& lines = view.lineRanges();
    const double h = view.lineHeight();
    QVERIFY(h > fontSize);

    double centreSum = 0;
    for (int k = 0; k < lines.size(); ++k) {
        const auto [first, end] = lines[k];
        QVERIFY(end > first);
        const double centreY = rects[first].center().y();
        centreSum += centreY;
        // The first words of neighbouring rows are compared, so rows must follow each other
        // downwards at exactly one line height, with no extra leading.
        if (k > 0)
            QCOMPARE(centreY - rects[lines[k - 1].first].center().y(), h);   // downwards, one line apart
        for (int i = first; i < end; ++i) {
            QCOMPARE(rects[i].height(), h);
            QCOMPARE(rects[i].center().y(), centreY);
            if (i > first)
                QCOMPARE(rects[i].left(), rects[i - 1].right());   // no extra spacing
        }
        const double leftMargin = rects[first].left();
        const double rightMargin = viewWidth - rects[end - 1].right();
        QVERIFY2(std::abs(leftMargin - rightMargin) < 1e-9, qPrintable(QString::number(leftMargin - rightMargin)));
    }
    // The mean of the row centres must be the middle of the view. Three rows of 40 in a height of
    // 300 have centres at 110, 150 and 190, with mean 150. This also holds for an even number of
    // rows, where no row sits in the middle.
    QVERIFY(std::abs(centreSum / lines.size() - viewHeight / 2.0) < 1e-9);
    if (lines.size() == 3)
        QCOMPARE(rects[lines[1].first].center().y(), viewHeight / 2.0);
}

void TestWordRunView::resizeRelaysOut()
{
    WordRunView view;
    view.resize(2000, 300);
    view.show();   // a hidden widget gets its resize events only when shown
    view.setWords(numberedWords(12), 0);
    QCOMPARE(view.lineRanges().size(), 1);
    view.resize(120, 300);
    QVERIFY(view.lineRanges().size() > 2);
    QCOMPARE(view.lineRanges().last().second, 12);
    view.setFontSize(18);   // smaller text, same view: fewer lines
    // The count at size 18 is the reference; going to 56 in the same width must add rows, so
    // setFontSize() alone has to break the lines again.
    const auto wide = view.lineRanges().size();
    view.setFontSize(56);
    QVERIFY(view.lineRanges().size() > wide);
}

void TestWordRunView::paintsWordsInTheirColours()
{
    WordRunView view;
    view.resize(700, 200);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setAccentColor(QColor(0, 255, 0));
    // Solid, wide letters make sure that a word has pixels fully covered by ink. Thin strokes
    // could be antialiased throughout and show a weaker alpha than the word's colour has.
    view.setWords(QStringList(8, QStringLiteral("MMMM ")), 3);
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);

    // The strongest pixel of each word carries its colour; spoken words are white, upcoming ones green.
    auto strongest = [&](int word) {
        // Word rectangles are in view coordinates and are used here as image pixels, which needs a
        // grab at a device pixel ratio of 1.
        const QRect r = view.wordRects()[word].toAlignedRect().intersected(image.rect());
        QColor best(0, 0, 0, 0);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > best.alpha())
                    best = c;
            }
        return best;
    };
    const QColor spoken = strongest(0);
    const QColor current = strongest(3);
    const QColor far = strongest(7);
    QVERIFY2(spoken.red() > 200 && spoken.blue() > 200, qPrintable(spoken.name(QColor::HexArgb)));
    // Word 0 is three steps back: white at 0.28 is an alpha of about 71. Word 7 is four steps
    // ahead: 0.42 gives about 107, below the 140 asked for. Both limits also need the view to
    // leave its background transparent.
    QVERIFY2(spoken.alpha() < 100, qPrintable(spoken.name(QColor::HexArgb)));
    QVERIFY2(current.green() > 200 && current.red() < 60 && current.alpha() > 230,
             qPrintable(current.name(QColor::HexArgb)));
    QVERIFY2(far.green() > 200 && far.red() < 60 && far.alpha() < 140, qPrintable(far.name(QColor::HexArgb)));
}

void TestWordRunView::mixedScriptsShareOneBaseline_data()
{
    QTest::addColumn<QStringList>("words");
    // The first word is Latin: every other word's ink must sit where it sits on one common baseline.
    QTest::newRow("Chinese among Latin") << QStringList{"Hello ", "世", "界", "Hello"};
    QTest::newRow("Japanese kana and kanji") << QStringList{"Take ", "こ", "ん", "日", "本"};
    QTest::newRow("Latin after CJK punctuation") << QStringList{"HTML ", "文", "字。", "OK"};
}

void TestWordRunView::mixedScriptsShareOneBaseline()
{
    QFETCH(QStringList, words);
    const double size = 48;
    WordRunView view;
    view.resize(900, 160);
    view.setAccentColor(QColor(255, 255, 255));
    view.setFontSize(size);
    view.setWords(words, -1);
    QCOMPARE(view.lineHeight() > 0, true);
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto inkBottom = [](const QImage& img, const QRect& area) {
        const QRect r = area.intersected(img.rect());
        for (int y = r.bottom(); y >= r.top(); --y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qAlpha(img.pixel(x, y)) > 128)
                    return y;
        return -1;
    };
    // Where each word's ink ends below a baseline it is drawn on, as QPainter draws text.
    const QFont font = WordRunView::wordFont(size);
    auto referenceDrop = [&](const QString& word) {
        QImage ref(600, 200, QImage::Format_ARGB32);
        ref.fill(Qt::transparent);
        QPainter p(&ref);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(10, 120), word);
        p.end();
        // Distance of the lowest ink from the baseline at y = 120: about 0 for letters that stand
        // on it, positive for glyphs that reach below.
        return inkBottom(ref, ref.rect()) - 120;
    };
    const int firstBottom = inkBottom(image, view.wordRects().at(0).toAlignedRect());
    QVERIFY(firstBottom >= 0);
    for (int i = 1; i < words.size(); ++i) {
        const int bottom = inkBottom(image, view.wordRects().at(i).toAlignedRect());
        QVERIFY(bottom >= 0);
        // If the first word ends on the baseline (0) and a glyph reaches 4 pixels below it, its
        // ink must end 4 pixels lower than the first word's. Subtracting the two drops removes the
        // unknown baseline position in the view. One pixel either way is allowed for rounding to
        // whole pixels.
        const int expected = referenceDrop(words[i]) - referenceDrop(words[0]);
        QVERIFY2(std::abs((bottom - firstBottom) - expected) <= 1,
                 qPrintable(QStringLiteral("%1: %2 px below the first word, %3 expected")
                                .arg(words[i]).arg(bottom - firstBottom).arg(expected)));
    }
}

// Rows are laid out in the contents rectangle; a word wider than it, and the enlarged current word, draw on
// into the margins instead of being cut at the rows' edge.
void TestWordRunView::drawsPastTheRowsIntoTheMargins()
{
    WordRunView view;
    view.resize(700, 120);
    view.setContentsMargins(200, 0, 200, 0);   // rows 300 px wide
    view.setMode(WordRunView::Mode::tracking, false);
    view.setAccentColor(QColor(0, 255, 0));
    view.setWords({QStringLiteral("MMMMMMMMMMMMMMMM")}, 0);   // far wider than 300 px at 28 px
    const QRectF box = view.wordRects().first();
    QVERIFY2(box.left() < 200 && box.right() > 500, "the word is centred on the rows and wider than them");
    // The rows span 200 to 500, so their middle is 350. The overflow must be shared by both sides
    // and not pushed to the right.
    QCOMPARE(box.center().x(), 350.0);
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto inkIn = [&](int x0, int x1) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x1; ++x)
                count += image.pixelColor(x, y).alpha() > 128 && image.pixelColor(x, y).green() > 200;
        return count;
    };
    // All three zones need ink: the left margin, the right margin and the rows between. Clipping
    // to the contents rectangle would leave the first two empty.
    QVERIFY(inkIn(0, 200) > 0);
    QVERIFY(inkIn(500, 700) > 0);
    QVERIFY(inkIn(200, 500) > 0);

    // A change of margins lays the rows out again.
    view.setContentsMargins(0, 0, 400, 0);
    // Rows now span 0 to 300 of the 700 wide view, which puts the centre at 150. The view's own
    // size is unchanged, so the margins alone must trigger the layout.
    QCOMPARE(view.wordRects().first().center().x(), 150.0);
}

namespace {

// Collects the regions of the paint events a widget gets.
class PaintRegions : public QObject {
public:
    QRegion painted;
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++events;
        }
        return false;
    }
};

} // namespace

void TestWordRunView::aWordChangeRepaintsOnlyTheWordsThatChange()
{
    // A forward step repaints the two words whose looks change (and their neighbours), not the run:
    // with 40 words a line, repainting everything on every frame of the 0.18 s change was most of the
    // cost of playing.
    WordRunView view;
    view.resize(900, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(40), 10);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Lets the paints caused by showing the window pass before the filter goes in. They cover the
    // whole view and would make the region check fail.
    QTest::qWait(50);

    PaintRegions regions;
    view.installEventFilter(&regions);
    view.setCurrent(11, true);
    // Waits beyond the end of the change, so that the last frame and any late repaint are recorded
    // too.
    QTest::qWait(WordRunView::trackingDurationMs + 200);
    QVERIFY(regions.events > 0);

    const QList<QRectF>& rects = view.wordRects();
    QRegion near;
    // The step from 10 to 11 restyles words 8 to 13. Words 5 to 16, each with 8 pixels around it,
    // leave room for enlargement and antialiasing while keeping most of the line out of bounds.
    for (int i = 10 - 5; i <= 11 + 5; ++i)
        near += rects.at(i).toAlignedRect().adjusted(-8, -8, 8, 8);
    QVERIFY2((regions.painted - near).isEmpty(), "painted outside the changed words");
    // A direct check on a distant word, apart from the tolerances chosen above.
    QVERIFY(!regions.painted.contains(rects.at(30).center().toPoint()));
}

void TestWordRunView::imagesShowWhatTheTextShows_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<int>("margins");   // left and right, around the rows
    QTest::addColumn<int>("current");

    const QStringList forty = numberedWords(40);
    const QStringList mixed{"Hello ", "世", "界", "HTML ", "文", "字。", "OK ", "こ", "ん", "日", "本"};
    const QStringList wide{"MMMMMMMMMMMMMMMMMM", "end"};
    for (double dpr : {1.0, 1.5, 2.0}) {
        const QByteArray at = " at " + QByteArray::number(dpr);
        QTest::newRow("forty words" + at) << forty << 28.0 << dpr << 0 << 17;
        QTest::newRow("CJK and Latin on one baseline" + at) << mixed << 40.0 << dpr << 0 << 4;
        QTest::newRow("a fractional size" + at) << mixed << 31.7 << dpr << 0 << 5;
        // Margins of 220 leave rows 261 wide in the 701 wide view, far less than the word, so this
        // row also covers drawing beyond the contents rectangle.
        QTest::newRow("a wide current word past the rows" + at) << wide << 28.0 << dpr << 220 << 0;
    }
}

// At the end of a change every word is shown at its look's own scale: the image must be the text's own
// pixels, at any device pixel ratio, fractional sizes and positions included.
void TestWordRunView::imagesShowWhatTheTextShows()
{
    QFETCH(QStringList, words);
    QFETCH(double, fontSize);
    QFETCH(double, dpr);
    QFETCH(int, margins);
    QFETCH(int, current);
    WordRunView view;
    // Odd sizes put the centre on a half pixel, 350.5 across, so positions are fractional even
    // before the device pixel ratio comes in.
    view.resize(701, 241);
    view.setContentsMargins(margins, 0, margins, 0);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setFontSize(fontSize);
    // Starts one word before the target so that a real step runs and ends. With target 0 it starts
    // from -1, where no word is current.
    view.setWords(words, current > 0 ? current - 1 : -1);
    paintedAt(view, dpr);   // the looks before the change get their images
    view.setCurrent(current, true);
    // The view is not shown in this test, so the change has to come to its end without paint
    // events from a window.
    QTRY_VERIFY(!view.isAnimating());

    const auto [images, text] = bothWays(view, dpr);
    const PixelDifference d = compare(images, text, antialiasing);
    QVERIFY2(d.pixels == 0, qPrintable(describe(d)));
    // Something was drawn, reaching past the rows where the word is wider than them.
    QVERIFY(d.inkRatio > 0.99 && d.inkRatio < 1.01);
    if (margins > 0) {
        // Scans column by column from the left and returns the first one with solid ink. A blank
        // image gives the full width, which fails the check below.
        const int inkLeft = [&] {
            for (int x = 0; x < images.width(); ++x)
                for (int y = 0; y < images.height(); ++y)
                    if (qAlpha(images.pixel(x, y)) > 128)
                        return x;
            return images.width();
        }();
        // The image is in device pixels, so the margin is scaled as well: 220 at a ratio of 1.5 is
        // column 330.
        QVERIFY2(inkLeft < margins * dpr, "the wide word is cut at the rows");
    }
}

// While a change runs only images move: the first frame makes the looks it needs, the later frames none.
// Each frame shows what a direct drawing of it shows: a crossfade neither dips nor flashes, a scaled image
// carries the ink of the scaled text.
void TestWordRunView::anAnimationRasterisesNoText()
{
    WordRunView view;
    view.resize(900, 300);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(40), 10);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    paintedAt(view, 1);

    view.setCurrent(11, true);
    paintedAt(view, 1);
    const std::uint64_t afterFirstFrame = view.imageCache().renderCount();
    // Word 8 turns from upcoming to spoken (a crossfade of colours), 10 and 11 grow and shrink.
    const QRect fading = view.wordRects().at(8).toAlignedRect();
    // The enlarged word reaches beyond its rectangle, so 4 pixels are added on each side.
    // Otherwise ink outside the area would be missing from the ratio.
    const QRect scaling = view.wordRects().at(10).united(view.wordRects().at(11)).toAlignedRect().adjusted(-4, -4, 4, 4);
    int frames = 0;
    while (view.isAnimating()) {
        QTest::qWait(12);
        // Both drawings must show the same instant. With the clock running, the text would be
        // drawn slightly later in the change than the images and differ for that reason alone. The
        // clock is released again below, as the loop ends only when the change does.
        view.holdClock(true);
        const auto [images, text] = bothWays(view, 1);
        view.holdClock(false);
        // Two layers over each other carry the mixed alpha exactly where the ink is solid; at its antialiased
        // edges a few steps apart.
        const PixelDifference faded = compare(images, text, 6, fading);
        QVERIFY2(faded.pixels == 0, qPrintable(describe(faded)));
        // A growing word is shown at the nearest quarter step of its enlargement.
        const PixelDifference scaled = compare(images, text, 255, scaling);
        QVERIFY2(scaled.inkRatio > 0.97 && scaled.inkRatio < 1.03, qPrintable(describe(scaled)));
        ++frames;
    }
    // Makes sure the loop compared several moments of the change, as a change that ended at once
    // would pass without testing much.
    QVERIFY(frames >= 3);
    // bothWays drops the images when it turns them off; count over frames of images alone, once a change
    // has settled and the view has made the looks of the next step.
    view.setCurrent(12, true);
    paintedAt(view, 1);
    QTRY_VERIFY(!view.isAnimating());
    view.setCurrent(13, true);
    paintedAt(view, 1);
    // Counted after the first frame of the step, which may still have to make looks. From here on
    // the number must stand still until the change ends.
    const std::uint64_t first = view.imageCache().renderCount();
    QVERIFY(afterFirstFrame > 0);
    // The frame that ends the change makes the next step's looks ahead; that one is not counted.
    for (QTest::qWait(12); view.isAnimating(); QTest::qWait(12)) {
        paintedAt(view, 1);
        QCOMPARE(view.imageCache().renderCount(), first);
    }
    // A few looks per word, of one line only.
    QVERIFY(view.imageCache().imageCount() <= 2 * 40 * WordImageCache::maxImagesPerWord);
}

void TestWordRunView::imagesFollowWhatTheyShow_data()
{
    // The values select the branches in the test below. A new row needs a branch of its own,
    // otherwise it would run without changing anything and still pass.
    QTest::addColumn<QString>("change");
    QTest::newRow("font size") << "size";
    QTest::newRow("accent colour") << "accent";
    QTest::newRow("device pixel ratio") << "dpr";
    QTest::newRow("words of the next line") << "words";
    QTest::newRow("a resize moves the words") << "resize";
    QTest::newRow("language") << "language";
    QTest::newRow("hidden") << "hide";
}

// Whatever the images were made from changes, the next frame shows the new words, not stale pictures.
void TestWordRunView::imagesFollowWhatTheyShow()
{
    QFETCH(QString, change);
    WordRunView view;
    view.resize(700, 200);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setAccentColor(QColor(0, 200, 90));
    view.setWords(numberedWords(12), 4);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    paintedAt(view, 1);
    // Proves that images exist before the change. Without them, the checks for an empty cache and
    // for stale pictures would pass for nothing.
    QVERIFY(view.imageCache().imageCount() > 0);

    double dpr = 1;
    if (change == "size") {
        view.setFontSize(33.3);
    } else if (change == "accent") {
        view.setAccentColor(QColor(250, 40, 40));
    } else if (change == "dpr") {
        // The view itself is not told: the new ratio arrives only with the next painting, which
        // has to notice that images made for ratio 1 do not fit.
        dpr = 2;
    } else if (change == "words") {
        view.setWords(QStringList{"Next ", "line ", "here"}, 1);
        QCOMPARE(view.imageCache().imageCount(), 0);   // the old line's images are gone
    } else if (change == "resize") {
        view.resize(613, 180);
    } else if (change == "language") {
        QEvent event(QEvent::LanguageChange);
        // sendEvent() delivers the event before it returns, so the event can live on the stack and
        // the cache can be checked on the next line.
        QCoreApplication::sendEvent(&view, &event);
        QCOMPARE(view.imageCache().imageCount(), 0);
    } else if (change == "hide") {
        view.hide();
        // Hiding frees the images at once. The comparison below then paints the hidden view, which
        // must make them again when needed.
        QCOMPARE(view.imageCache().imageCount(), 0);
    }
    const auto [images, text] = bothWays(view, dpr);
    const PixelDifference d = compare(images, text, antialiasing);
    QVERIFY2(d.pixels == 0, qPrintable(describe(d)));
    QVERIFY(d.inkRatio > 0.99 && d.inkRatio < 1.01);
}

// Creates the application object that widgets and fonts need, then runs the slots. The moc file is
// included after the class because a Q_OBJECT class defined in a source file needs its generated
// code in the same translation unit.
QTEST_MAIN(TestWordRunView)
#include "tst_wordrunview.moc"
