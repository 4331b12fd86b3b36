/*
 * Checks the layout and painting of the five line slots in a view at many window sizes and fonts.
 * scriptWith() builds a five-line script whose middle line is the one under test, optionally with
 * word timings, and two steps forward make that line current. The tests compare widget geometry
 * with the view's own layout plan, then count accent-coloured pixels in a screenshot against the
 * same text drawn alone with room to spare. Font, accent and store are shared state and are set
 * before a view is created.
 */
#include "app/LineSlotLabel.h"
#include "app/VedudedContentView.h"
#include "model/AccentColor.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/PlaybackClock.h"
#include "speech/WordRunView.h"
#include "windows/ControlBar.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QtTest>

// The line being read is always on screen whole: at every window height, at the smallest, default
// and largest font, for short, long, CJK and unbreakable lines, with and without a rhythm map. Checked
// on the widgets' geometry and on the rendered pixels: every character of the current line inside the
// panel and inside no control.
namespace {

const QString kShort = QStringLiteral("Hello everyone.");
// Three rows in the default window at the default font.
const QString kLatin = QStringLiteral(
    "Hello everyone, welcome back to the channel: today we paste a whole paragraph into one line to see "
    "whether the prompt cuts it short or shrinks it to fit.");
const QString kCjk = QStringLiteral(
    "大家好，欢迎回到频道。今天我们把一整段话放进同一行里，看看提词器会不会把它截断还是缩小字号让它完整显示出来，"
    "一个字也不少。");
// Has no place to break, so it tests the width where the other lines mostly test the height.
const QString kWord = QString(200, QLatin1Char('w'));

// The words the run is expected to hold. The CJK line has no spaces and is cut into pieces of
// three characters, the last possibly shorter; the other lines split at spaces, so the 200-letter
// word stays one piece.
QStringList wordsOf(const QString& line)
{
    if (line == kCjk) {
        QStringList out;
        for (qsizetype i = 0; i < line.size(); i += 3)
            out << line.mid(i, 3);
        return out;
    }
    return line.split(QLatin1Char(' '));
}

// Puts `current` at index 2, between two earlier and two later lines, so there is text for the
// slots on both sides.
Script scriptWith(const QString& current, bool rhythm)
{
    Script s(QStringLiteral("Fit"));
    s.lines = {QStringLiteral("The line two before this one, long enough to wrap onto more rows than a side slot keeps "
                              "at the largest type in a narrow window."),
               QStringLiteral("The line just before."), current, QStringLiteral("The next line, to be read after this."),
               QStringLiteral("And the one after that, which is also rather long so that it has to end early.")};
    if (rhythm) {
        RhythmMap map;
        for (int i = 0; i < s.lines.size(); ++i) {
            Segment seg;
            seg.index = i;
            seg.startTime = 10.0 * i;
            seg.endTime = 10.0 * i + 10;
            seg.text = s.lines.at(i);
            QList<Word> words;
            const QStringList parts = wordsOf(s.lines.at(i));
            for (int w = 0; w < parts.size(); ++w)
                words.append({parts.at(w), seg.startTime + w * 0.1, seg.startTime + w * 0.1 + 0.1});
            seg.words = words;
            map.segments.append(seg);
        }
        map.totalDuration = 50;
        s.rhythm = map;
    }
    return s;
}

// Replaces the store's content with one script. The list is copied first, because remove() changes
// the store during the loop.
void setStore(const Script& script)
{
    ScriptStore& store = ScriptStore::shared();
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    store.save(script);
}

// Near-black at 92 % opacity. The reference images start from it, so text edges blend with the
// same background as in the screenshot.
const QColor kPanel = [] {
    QColor c = QColor::fromRgbF(0.05f, 0.05f, 0.05f);
    c.setAlphaF(0.92f);
    return c;
}();

// A pixel of the accent colour (in any of its alphas) over the dark panel; white and grey are not.
bool isAccentInk(QRgb p)
{
    // Grey and white have equal red and blue, so their difference is 0, as is the panel's. This
    // suits only an accent with clearly more blue than red, which is why initTestCase() fixes the
    // accent.
    return qBlue(p) - qRed(p) > 30;
}

// Counts accent pixels outside the excluded rectangles; one lying in two of them is left out just
// once. Rows are read as QRgb, so the image must have 32 bits per pixel, as those from overBlack()
// do.
int countInk(const QImage& image, const QList<QRect>& excluded = {})
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!isAccentInk(row[x]))
                continue;
            bool skip = false;
            for (const QRect& r : excluded)
                skip = skip || r.contains(x, y);
            n += skip ? 0 : 1;
        }
    }
    return n;
}

// A translucent panel of `size`, as the view paints itself, for the references.
QImage panelImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, and the translucent panel would blend with whatever was
    // in it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(image.rect(), kPanel);
    return image;
}

// The image composed over black, the way a compositor shows the translucent window over a dark desktop.
QImage overBlack(const QImage& image)
{
    // Drawing onto opaque black leaves each pixel with full alpha, so the channel values are the
    // visible colours and one threshold serves both the screenshot and the reference.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

} // namespace

class TestContentViewFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void currentLineIsWhole_data();
    void currentLineIsWhole();
    void shortLineKeepsItsSizeAndControlsGoInOrder_data();
    void shortLineKeepsItsSizeAndControlsGoInOrder();
    void sideLinesEndInEllipsis();
};

void TestContentViewFit::initTestCase()
{
    UserSettings::shared().setAccentColor(AccentColor::violet);
}

void TestContentViewFit::currentLineIsWhole_data()
{
    // Five heights, three fonts, four lines, with and without rhythm: 120 rows, named like "90 px,
    // 14 pt, short, run".
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("font");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("rhythm");
    const std::pair<const char*, QString> lines[] = {
        {"short", kShort}, {"latin", kLatin}, {"cjk", kCjk}, {"word", kWord}};
    for (int height : {90, 140, 200, 408, 900}) {
        for (double font : {14.0, 28.0, 78.0}) {
            for (const auto& [name, line] : lines) {
                for (bool rhythm : {false, true})
                    QTest::addRow("%d px, %g pt, %s%s", height, font, name, rhythm ? ", run" : "")
                        << height << font << line << rhythm;
            }
        }
    }
}

// First checks by geometry that the text fits its slot and stays clear of the controls, then
// confirms it in pixels, which also catches clipping that the geometry doesn't show.
void TestContentViewFit::currentLineIsWhole()
{
    QFETCH(int, height);
    QFETCH(double, font);
    QFETCH(QString, line);
    QFETCH(bool, rhythm);
    UserSettings::shared().setCurrentFontSize(font);
    setStore(scriptWith(line, rhythm));
    VedudedContentView view(nullptr, std::make_shared<PlaybackClock>());
    view.resize(620, height);
    // Two steps from index 0 reach the line under test at index 2.
    view.nextLine();
    view.nextLine();
    view.show();
    QCoreApplication::processEvents();

    QLabel* slot = view.lineLabel(2);
    WordRunView* run = view.currentRun();
    // Either the label or the word run draws the line. What is visible decides which of them is
    // measured, here and again for the reference image.
    const bool asRun = run->isVisibleTo(&view);
    QVERIFY(slot->isVisibleTo(&view));
    QCOMPARE(slot->text(), asRun ? line : line);
    QVERIFY2(view.currentLineFontSize() >= 10, "the type stays readable");

    // Geometry: the text's rows fit the slot, the slot the panel, and no control covers it.
    QRect ink;
    if (asRun) {
        QCOMPARE(run->words(), wordsOf(line));
        // The run lays its rows out in the slot (it may span the panel to draw past it).
        QCOMPARE(run->contentsRect().translated(run->pos()), slot->geometry());
        // Word rectangles are relative to the run, so they are moved into the view's coordinates.
        // toAlignedRect() rounds outwards and so doesn't understate the ink.
        for (const QRectF& r : run->wordRects())
            ink |= r.toAlignedRect().translated(run->pos());
    } else {
        const QTextDocument* doc = static_cast<LineSlotLabel*>(slot)->document();
        const QSizeF docSize = doc->documentLayout()->documentSize();
        QVERIFY2(docSize.height() <= slot->height() + 0.5,
                 qPrintable(QStringLiteral("%1 rows need %2 px, the slot has %3").arg(doc->lineCount()).arg(docSize.height()).arg(slot->height())));
        // Height alone would miss a long word sticking out sideways: idealWidth() is the width the
        // text really uses. The half pixel allows for fractional layout sizes.
        QVERIFY(doc->idealWidth() <= slot->width() + 0.5);
        ink = QRect(slot->geometry().topLeft(), docSize.toSize());
    }
    QVERIFY2(view.rect().contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    QList<QRect> controls;
    // Hidden controls keep a geometry too, so only those on screen count as obstacles.
    for (QWidget* control : {static_cast<QWidget*>(view.controlBar()), view.topBar(), view.toolbar()}) {
        if (control->isVisibleTo(&view))
            controls << control->geometry();
    }
    // The hint is asked for by geometry, and counted when the plan says it is shown.
    if (view.lineStackPlan().hintShown())
        controls << view.bottomHintGeometry();
    for (const QRect& c : controls)
        QVERIFY2(!c.intersects(ink), "a control covers the current line");

    // Pixels: as much accent ink outside the controls as the same text drawn alone and unclipped.
    const QImage shot = overBlack(view.grab().toImage());
    // Controls may use the accent colour as well, so their areas are left out. The text loses
    // nothing by it, having just been shown not to touch them.
    const int shown = countInk(shot, controls);
    QImage reference;
    if (asRun) {
        // The same words at the same font size, colour, margins and width break into the same
        // rows; the 40 px of extra height keep the last one from being clipped.
        WordRunView alone;
        alone.setAccentColor(run->accentColor());
        alone.setFontSize(run->fontSize());
        alone.setWords(run->words(), -1);
        alone.setContentsMargins(run->contentsMargins());
        alone.resize(run->width(), int(alone.contentHeightForWidth(run->contentsRect().width())) + 40);
        reference = panelImage(alone.size());
        // Without the DrawWindowBackground flag, the panel already painted in the image stays
        // under the text.
        alone.render(&reference, {}, {}, QWidget::DrawChildren);
        reference = overBlack(reference);
    } else {
        const QTextDocument* doc = static_cast<LineSlotLabel*>(slot)->document();
        // As for the run, the spare height makes sure that the reference holds the whole text.
        reference = panelImage(QSize(slot->width(), int(doc->size().height()) + 40));
        QPainter p(&reference);
        QAbstractTextDocumentLayout::PaintContext context;
        doc->documentLayout()->draw(&p, context);
        // Painting has to end before the image is read.
        p.end();
        reference = overBlack(reference);
    }
    const int whole = countInk(reference);
    // For looking at a row by eye: set the variable to save both images. The folder has to exist
    // already, since save() doesn't create it and its result is ignored.
    if (qEnvironmentVariableIsSet("FIT_DUMP")) {
        shot.save(QStringLiteral("/tmp/pres/%1-shot.png").arg(QTest::currentDataTag()));
        reference.save(QStringLiteral("/tmp/pres/%1-ref.png").arg(QTest::currentDataTag()));
    }
    // Two empty images would agree perfectly, so the reference must contain a real amount of ink.
    QVERIFY(whole > 50);
    // Allows 2 % plus 10 pixels for differences in edge smoothing: with 5000 pixels in the
    // reference, up to 110 may differ.
    QVERIFY2(std::abs(shown - whole) <= whole / 50 + 10,
             qPrintable(QStringLiteral("%1 ink pixels shown, %2 in the whole line").arg(shown).arg(whole)));
}

void TestContentViewFit::shortLineKeepsItsSizeAndControlsGoInOrder_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("chrome");   // LineStackPlan::Chrome
    QTest::addColumn<int>("shownSlots");    // how many of the five are shown
    // Between 90 and 240 px the extra height goes to the controls while one slot is shown; the
    // rows at 408 px and above expect all five.
    QTest::newRow("90: the line alone") << 90 << int(LineStackPlan::Chrome::bare) << 1;
    QTest::newRow("140: line and control bar") << 140 << int(LineStackPlan::Chrome::noTopBar) << 1;
    QTest::newRow("200: top bar back") << 200 << int(LineStackPlan::Chrome::noHint) << 1;
    QTest::newRow("240: hint back") << 240 << int(LineStackPlan::Chrome::full) << 1;
    QTest::newRow("408: everything") << 408 << int(LineStackPlan::Chrome::full) << 5;
    QTest::newRow("900: everything") << 900 << int(LineStackPlan::Chrome::full) << 5;
}

// A short line never shrinks; the controls leave in their order as the window gets shorter.
void TestContentViewFit::shortLineKeepsItsSizeAndControlsGoInOrder()
{
    QFETCH(int, height);
    QFETCH(int, chrome);
    QFETCH(int, shownSlots);
    UserSettings::shared().setCurrentFontSize(28);
    setStore(scriptWith(kShort, false));
    VedudedContentView view(nullptr, std::make_shared<PlaybackClock>());
    view.resize(620, height);
    view.nextLine();
    view.nextLine();
    view.show();
    // A reference to the view's own plan, read after show() so that it describes the layout on
    // screen.
    const LineStackPlan& plan = view.lineStackPlan();
    QCOMPARE(int(plan.chrome), chrome);
    // Equal sizes mean that the line wasn't shrunk to fit, even at 90 px.
    QCOMPARE(view.currentLineFontSize(), view.effectiveFontSize());
    int shown = 0;
    for (int i = 0; i < 5; ++i)
        shown += view.lineLabel(i)->isVisibleTo(&view) ? 1 : 0;
    QCOMPARE(shown, shownSlots);
    // The widgets must agree with the plan; the top bar and the toolbar come and go together.
    QCOMPARE(view.controlBar()->isVisibleTo(&view), plan.controlBarShown());
    QCOMPARE(view.topBar()->isVisibleTo(&view), plan.topBarShown());
    QCOMPARE(view.toolbar()->isVisibleTo(&view), plan.topBarShown());

    // The keys still work without the control bar.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent straight to the view, so the result doesn't depend on keyboard focus.
    QCoreApplication::sendEvent(&view, &down);
    QCOMPARE(view.currentIndex(), 3);
    QCOMPARE(view.lineLabel(2)->text(), QStringLiteral("The next line, to be read after this."));
}

// Past and next lines that do not fit their rows end in "…" rather than being cut mid-row.
void TestContentViewFit::sideLinesEndInEllipsis()
{
    // The largest type in a narrow window, so that some side lines can't fit.
    UserSettings::shared().setCurrentFontSize(78);
    setStore(scriptWith(kShort, false));
    VedudedContentView view(nullptr, std::make_shared<PlaybackClock>());
    view.resize(420, 900);
    view.nextLine();
    view.nextLine();
    view.show();
    int cut = 0;
    for (int i : {0, 1, 3, 4}) {
        auto* side = static_cast<LineSlotLabel*>(view.lineLabel(i));
        if (!side->isVisibleTo(&view))
            continue;
        const QString full = view.lineText(i).plainText();
        if (side->text() != full) {
            ++cut;
            QVERIFY(side->text().endsWith(QChar(0x2026)));
            // Without the ellipsis the rest must be an unchanged beginning of the full line, as
            // "The line just" is of "The line just before."
            QVERIFY(full.startsWith(side->text().chopped(1)));
        }
        // A shortened line must still keep to the plan's number of rows and to its slot's height.
        QVERIFY(side->document()->lineCount() <= view.lineStackPlan().sideRows);
        QVERIFY(side->document()->size().height() <= side->height() + 0.5);
    }
    // If nothing had been cut, the loop would have proved nothing about the ellipsis.
    QVERIFY(cut > 0);
    QCOMPARE(view.lineLabel(2)->text(), kShort);
}

QTEST_MAIN(TestContentViewFit)
#include "tst_contentview_fit.moc"
