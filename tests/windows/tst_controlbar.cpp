/*
 * Puts a ControlBar into one app stage after another and checks what its buttons say, whether they
 * can be pressed, where they sit and which callback a press runs. Each test builds its own bar and
 * drives it through update() or refreshLocalization(), then reads the child widgets back or grabs
 * their pixels. A slot with a matching _data slot runs once for each row which that slot adds. The
 * tests share one piece of state, the language of the L10n singleton, so a test that switches it
 * has to leave it in English for the literal titles to match.
 */
#include "l10n/L10n.h"
#include "windows/ControlBar.h"
#include "windows/MiniButton.h"
#include "windows/PrimaryButton.h"

#include <QFontMetricsF>
#include <QtTest>

#include <cmath>

// QTest columns hold their values in a QVariant, so addColumn and QFETCH need both of these types
// to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(AppStage)
Q_DECLARE_METATYPE(Language)

namespace {

using Style = PrimaryButton::Style;

// Compares red, green, blue and alpha one by one, so that rounding while painting does not count
// as a difference. With the default tolerance a red of 120 matches 123 but not 124, and a single
// channel that is out is enough to fail.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase once before
// the first of them. The "_data" suffix ties a table to its test, so both must be renamed
// together.
class TestControlBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stateTable_data();
    void stateTable();
    void aligningShowsTruncatedPercentage_data();
    void aligningShowsTruncatedPercentage();
    void eachPressInvokesExactlyOneCallback();
    void pressesWithoutCallbacksAreHarmless();
    void geometry_data();
    void geometry();
    void narrowBarShrinksInsteadOfClipping_data();
    void narrowBarShrinksInsteadOfClipping();
    void languageChangeRetitlesWithoutTouchingStates();
};

void TestControlBar::initTestCase()
{
    L10n::shared().setLanguage(Language::en);
}

// Adds 22 rows: eleven stage and rhythm combinations, once after a ready stage that disabled
// previous/next and once after one that enabled it. Where the last column repeats the prior value,
// the stage is expected to leave the pair's enabled state as it was. The button style travels as
// an int and is cast back in stateTable.
void TestControlBar::stateTable_data()
{
    QTest::addColumn<AppStage>("stage");
    QTest::addColumn<bool>("hasRhythm");
    QTest::addColumn<bool>("priorNavEnabled");   // what an earlier ready stage left on previous/next
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("primaryEnabled");
    QTest::addColumn<bool>("navShown");
    QTest::addColumn<bool>("navEnabled");

    const auto red = int(Style::red), violet = int(Style::violet), grey = int(Style::processing);
    const QString rec = "Start Recording", recSym = "record.circle.fill";
    for (bool prior : {false, true}) {
        // Keeps the row names distinct over both passes, for example "recording (rhythm) / after
        // nav on". The temporary QByteArray lives until the end of the newRow statement, and Qt
        // Test copies the name.
        auto name = [prior](const char* s) { return QByteArray(s) + (prior ? " / after nav on" : " / after nav off"); };
        QTest::newRow(name("ready with rhythm")) << AppStage::ready() << true << prior << "Play by Rhythm" << "play.fill"
                                                 << violet << true << true << true;
        // Ready decides the pair's state by itself: without a rhythm it is hidden and disabled
        // even when the earlier stage had enabled it.
        QTest::newRow(name("ready without rhythm")) << AppStage::ready() << false << prior << rec << recSym << red << true
                                                    << false << false;
        for (bool rhythm : {false, true}) {
            const char* tag = rhythm ? " (rhythm)" : " (no rhythm)";
            // Recording hides the pair but does not touch its enabled state, hence the prior value
            // in the last column.
            QTest::newRow(name((QByteArray("recording") + tag).constData()))
                << AppStage::recording() << rhythm << prior << "Stop Recording" << "stop.fill" << red << true << false
                << prior;
            // 0.425 is 42.5 percent, and the expected 42 shows that the title cuts the fraction
            // off instead of rounding up to 43.
            QTest::newRow(name((QByteArray("aligning") + tag).constData()))
                << AppStage::aligning(0.425) << rhythm << prior << "Aligning 42%" << "waveform" << grey << false
                << false << prior;
            // Playing shows and enables the pair with or without a rhythm, and whatever the
            // earlier stage left.
            QTest::newRow(name((QByteArray("playing") + tag).constData()))
                << AppStage::playing() << rhythm << prior << "Pause" << "pause.fill" << violet << true << true << true;
            // The error stage looks like ready without a rhythm map, whatever the script holds.
            QTest::newRow(name((QByteArray("error") + tag).constData()))
                << AppStage::error(QStringLiteral("Netzwerk 失败 <b>%1</b>")) << rhythm << prior << rec << recSym << red
                << true << false << prior;
        }
        // An error without text is still an error. The row has a rhythm, so taking it for the
        // ready stage would show "Play by Rhythm" and fail.
        QTest::newRow(name("error, empty message")) << AppStage::error(QString()) << true << prior << rec << recSym << red
                                                    << true << false << prior;
    }
}

// Runs one row: brings the bar into the prior state, applies the stage under test, then compares
// properties first and painted pixels last.
void TestControlBar::stateTable()
{
    QFETCH(AppStage, stage);
    QFETCH(bool, hasRhythm);
    QFETCH(bool, priorNavEnabled);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(int, style);
    QFETCH(bool, primaryEnabled);
    QFETCH(bool, navShown);
    QFETCH(bool, navEnabled);

    ControlBar bar;
    bar.resize(520, ControlBar::barHeight);
    // The bar has to be on screen, because isVisible() on the navigation stack is false as long as
    // its parent is not shown.
    bar.show();
    // A ready stage enables previous/next exactly when there is a rhythm, so passing the prior
    // flag as hasRhythm sets up the state the row asks for.
    bar.update(AppStage::ready(), priorNavEnabled);
    bar.update(AppStage::recording(), false);   // a stage in between must not disturb what ready left
    bar.update(stage, hasRhythm);

    PrimaryButton* primary = bar.primaryBtn();
    QCOMPARE(primary->text(), title);
    QCOMPARE(primary->symbol(), symbol);
    QVERIFY(primary->hasImage());
    QCOMPARE(int(primary->currentStyle()), style);
    QCOMPARE(primary->isEnabled(), primaryEnabled);
    QCOMPARE(bar.navStack()->isVisible(), navShown);
    for (MiniButton* b : {bar.prevBtn(), bar.nextBtn()}) {
        QCOMPARE(b->isEnabled(), navEnabled);
        // The opacity must follow the enabled state, 1.0 or 0.3, and is checked even in stages
        // where the pair is hidden.
        QCOMPARE(b->viewAlpha(), navEnabled ? 1.0 : 0.3);
    }

    // What is drawn: the pill's fill at its left end, clear of the title and icon.
    const QImage image = primary->grab().toImage();
    // At half height the rounded end reaches furthest to the left, so ten pixels in is already
    // inside the fill.
    const QColor fill = image.pixelColor(10, primary->height() / 2);
    QVERIFY2(near(fill, PrimaryButton::fillColor(Style(style))), qPrintable(fill.name(QColor::HexArgb)));
    // The pill's rounded ends leave the corners clear.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

// Covers the cut and the limits: 0.999 gives 99 and 0.0099 gives 0, while -0.25 is raised to 0 and
// 7.0 lowered to 100. NaN and infinity are not clamped like large numbers but count as 0, so
// infinity shows 0% where 7.0 shows 100%.
void TestControlBar::aligningShowsTruncatedPercentage_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("title");

    QTest::newRow("zero") << 0.0 << "Aligning 0%";
    QTest::newRow("just under one") << 0.999 << "Aligning 99%";
    QTest::newRow("done") << 1.0 << "Aligning 100%";
    QTest::newRow("half") << 0.5 << "Aligning 50%";
    QTest::newRow("tiny") << 0.0099 << "Aligning 0%";
    QTest::newRow("negative") << -0.25 << "Aligning 0%";
    QTest::newRow("over one") << 7.0 << "Aligning 100%";
    QTest::newRow("not a number") << std::nan("") << "Aligning 0%";
    QTest::newRow("infinite") << HUGE_VAL << "Aligning 0%";
}

void TestControlBar::aligningShowsTruncatedPercentage()
{
    QFETCH(double, progress);
    QFETCH(QString, title);
    ControlBar bar;
    bar.update(AppStage::aligning(progress), true);
    QCOMPARE(bar.primaryBtn()->text(), title);
    QVERIFY(!bar.primaryBtn()->isEnabled());
}

// Presses the three buttons in turn and compares all three counters after each press, so a press
// that also reached a neighbour's callback would show.
void TestControlBar::eachPressInvokesExactlyOneCallback()
{
    ControlBar bar;
    bar.resize(520, ControlBar::barHeight);
    bar.show();
    // Playing is a stage in which all three buttons are shown and enabled.
    bar.update(AppStage::playing(), true);
    int primary = 0, prev = 0, next = 0;
    bar.onPrimary = [&] { ++primary; };
    bar.onPrev = [&] { ++prev; };
    bar.onNext = [&] { ++next; };

    QTest::mouseClick(bar.primaryBtn(), Qt::LeftButton);
    QCOMPARE(std::tuple(primary, prev, next), std::tuple(1, 0, 0));
    QTest::mouseClick(bar.prevBtn(), Qt::LeftButton);
    QCOMPARE(std::tuple(primary, prev, next), std::tuple(1, 1, 0));
    QTest::mouseClick(bar.nextBtn(), Qt::LeftButton);
    QCOMPARE(std::tuple(primary, prev, next), std::tuple(1, 1, 1));

    // A grey aligning button cannot be pressed.
    bar.update(AppStage::aligning(0.3), true);
    QTest::mouseClick(bar.primaryBtn(), Qt::LeftButton);
    QCOMPARE(primary, 1);
    // Disabled previous/next do nothing either.
    bar.update(AppStage::ready(), false);
    // The count stays at the 1 from the earlier press. The click is sent straight to the widget,
    // although ready without a rhythm also hides the pair.
    QTest::mouseClick(bar.prevBtn(), Qt::LeftButton);
    QCOMPARE(prev, 1);
    // The buttons never take keyboard focus: the main view answers Space and the arrows itself.
    for (QWidget* w : std::initializer_list<QWidget*>{bar.primaryBtn(), bar.prevBtn(), bar.nextBtn()})
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
}

// Has no comparisons: it passes when the presses return normally. It covers the callbacks a new
// bar starts with and then emptied ones; calling an empty std::function throws, so the bar has to
// check before it calls.
void TestControlBar::pressesWithoutCallbacksAreHarmless()
{
    ControlBar bar;
    bar.resize(520, ControlBar::barHeight);
    bar.show();
    bar.update(AppStage::playing(), true);
    QTest::mouseClick(bar.primaryBtn(), Qt::LeftButton);   // the initial do-nothing callbacks
    bar.onPrimary = nullptr;
    bar.onPrev = nullptr;
    bar.onNext = {};
    QTest::mouseClick(bar.primaryBtn(), Qt::LeftButton);
    QTest::mouseClick(bar.prevBtn(), Qt::LeftButton);
    QTest::mouseClick(bar.nextBtn(), Qt::LeftButton);
}

void TestControlBar::geometry_data()
{
    QTest::addColumn<AppStage>("stage");
    QTest::addColumn<bool>("hasRhythm");
    QTest::addColumn<int>("barWidth");

    QTest::newRow("playing, wide bar") << AppStage::playing() << true << 600;
    QTest::newRow("ready, no rhythm, odd width") << AppStage::ready() << false << 401;
}

// Checks the fixed measures of the layout. The navigation pair is measured in both rows, so it
// must have its place beside the primary button even in the row where ready hides it.
void TestControlBar::geometry()
{
    QFETCH(AppStage, stage);
    QFETCH(bool, hasRhythm);
    QFETCH(int, barWidth);

    ControlBar bar;
    bar.resize(barWidth, 80);   // the bar keeps its own height
    bar.show();
    bar.update(stage, hasRhythm);
    QCOMPARE(bar.height(), 50);

    const QRect primary = bar.primaryBtn()->geometry();
    QCOMPARE(primary.height(), 42);
    QVERIFY(primary.width() >= 168);
    // The button is centred 18 px right of the bar's middle. QRect::center() rounds down, hence
    // the half pixel: in a 600 px bar the target is 318, and a button 168 wide at x 234 has center
    // 317, which gives 317.5 and is within the 1 px allowed.
    QVERIFY(std::abs(primary.center().x() + 0.5 - (barWidth / 2.0 + 18)) <= 1.0);
    QVERIFY(std::abs(primary.center().y() + 0.5 - 25) <= 0.5);

    const QRect nav = bar.navStack()->geometry();
    // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge. With
    // the primary button at 234 the pair must end at pixel 221, leaving 12 free.
    QCOMPARE(nav.right() + 1, primary.left() - 12);
    QVERIFY(std::abs(nav.center().y() + 0.5 - 25) <= 0.5);
    QCOMPARE(bar.prevBtn()->size(), QSize(30, 30));
    QCOMPARE(bar.nextBtn()->geometry().left() - bar.prevBtn()->geometry().right() - 1, 6);
    QVERIFY(bar.prevBtn()->geometry().left() < bar.nextBtn()->geometry().left());
    // The primary button is drawn above the navigation pair.
    QCOMPARE(bar.children().indexOf(bar.primaryBtn()) > bar.children().indexOf(bar.navStack()), true);
}

// Three widths, two languages and five stages make 30 rows.
void TestControlBar::narrowBarShrinksInsteadOfClipping_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<AppStage>("stage");
    QTest::addColumn<bool>("hasRhythm");
    QTest::addColumn<int>("barWidth");
    // 232 is the bar of a 260 px window, 132 that of the narrowest window.
    for (int width : {232, 180, 132}) {
        for (Language language : {Language::en, Language::ja}) {
            const QByteArray tag = QByteArray::number(width) + (language == Language::en ? " en" : " ja");
            QTest::newRow(tag + " ready") << language << AppStage::ready() << false << width;
            QTest::newRow(tag + " ready with rhythm") << language << AppStage::ready() << true << width;
            QTest::newRow(tag + " playing") << language << AppStage::playing() << true << width;
            QTest::newRow(tag + " recording") << language << AppStage::recording() << false << width;
            QTest::newRow(tag + " aligning") << language << AppStage::aligning(0.5) << false << width;
        }
    }
}

// Checks that whatever remains visible in a tight bar lies fully inside it and does not overlap,
// and that a title which had to go is still readable as a tooltip.
void TestControlBar::narrowBarShrinksInsteadOfClipping()
{
    QFETCH(Language, language);
    QFETCH(AppStage, stage);
    QFETCH(bool, hasRhythm);
    QFETCH(int, barWidth);
    L10n::shared().setLanguage(language);
    // A failing QVERIFY returns from the function at once. The guard restores English on that way
    // out too, so the next row and test do not inherit the language.
    auto restore = qScopeGuard([] { L10n::shared().setLanguage(Language::en); });

    ControlBar bar;
    bar.resize(barWidth, 50);
    bar.show();
    bar.update(stage, hasRhythm);
    const QRect inside = bar.rect();
    PrimaryButton* primary = bar.primaryBtn();
    QVERIFY2(inside.contains(primary->geometry()), qPrintable(QStringLiteral("primary %1..%2 in %3")
                                                                  .arg(primary->x()).arg(primary->geometry().right()).arg(barWidth)));
    QVERIFY(primary->width() >= PrimaryButton::compactWidth);
    // A stack may be hidden when there is no room or the stage has no use for it, and its old
    // geometry then says nothing, so it is measured only if it was not hidden.
    if (!bar.navStack()->isHidden()) {
        const QRect nav = bar.navStack()->geometry();
        QVERIFY2(inside.contains(nav), qPrintable(QStringLiteral("nav from %1").arg(nav.left())));
        QVERIFY(nav.right() < primary->geometry().left());
    }
    if (!bar.speedStack()->isHidden()) {
        const QRect speed = bar.speedStack()->geometry();
        QVERIFY2(inside.contains(speed), qPrintable(QStringLiteral("speed to %1").arg(speed.right())));
        QVERIFY(speed.left() > primary->geometry().right());
    }
    // The title shows whole, or not at all and then as the tooltip.
    const QFontMetricsF metrics(primary->font());
    if (primary->showsTitle())
        QVERIFY(primary->width() >= metrics.horizontalAdvance(primary->text()));
    else
        QCOMPARE(primary->toolTip(), primary->text());

    // Its pixels stay in the bar: the pill's fill reaches both of its ends.
    const QImage drawn = bar.grab().toImage();
    // Half height again, where the pill is widest, so that four pixels in from either end is
    // already filled.
    const int y = primary->geometry().center().y();
    QVERIFY(qAlpha(drawn.pixel(primary->geometry().left() + 4, y)) > 200);
    QVERIFY(qAlpha(drawn.pixel(primary->geometry().right() - 4, y)) > 200);
}

// Follows one bar through three languages. Previous/next are disabled by the ready stage, must
// stay so through recording and the switch to Japanese, and are enabled again only by the playing
// stage.
void TestControlBar::languageChangeRetitlesWithoutTouchingStates()
{
    ControlBar bar;
    bar.show();
    bar.update(AppStage::ready(), false);   // previous/next disabled
    bar.update(AppStage::recording(), false);
    QCOMPARE(bar.prevBtn()->toolTip(), QStringLiteral("Previous line  ↑"));
    QCOMPARE(bar.nextBtn()->toolTip(), QStringLiteral("Next line  ↓"));

    L10n::shared().setLanguage(Language::ja);
    bar.refreshLocalization(AppStage::recording(), false);
    QCOMPARE(bar.primaryBtn()->text(), L(L10nKey::btnStopRecording));
    QVERIFY(bar.primaryBtn()->text() != QStringLiteral("Stop Recording"));
    QCOMPARE(bar.prevBtn()->toolTip(), L(L10nKey::tooltipPrevLine));
    QCOMPARE(bar.nextBtn()->toolTip(), L(L10nKey::tooltipNextLine));
    QVERIFY(bar.prevBtn()->toolTip() != QStringLiteral("Previous line  ↑"));
    QVERIFY(!bar.prevBtn()->isEnabled());
    QVERIFY(!bar.nextBtn()->isEnabled());

    L10n::shared().setLanguage(Language::zh);
    bar.refreshLocalization(AppStage::playing(), true);
    QCOMPARE(bar.primaryBtn()->text(), QStringLiteral("暂停"));
    QVERIFY(bar.prevBtn()->isEnabled());
    // A long title still fits: the button grows beyond its minimum for it.
    L10n::shared().setLanguage(Language::en);
    bar.refreshLocalization(AppStage::aligning(0.12), true);
    const QFontMetricsF metrics(bar.primaryBtn()->font());
    // The button must hold the whole title plus 32 px of room around it.
    QVERIFY(bar.primaryBtn()->width() >= metrics.horizontalAdvance(bar.primaryBtn()->text()) + 32);
}

// QTEST_MAIN creates the QApplication that widgets need. The moc include belongs to it, because a
// Q_OBJECT class declared in a .cpp file has its meta-object code compiled in here.
QTEST_MAIN(TestControlBar)
#include "tst_controlbar.moc"
