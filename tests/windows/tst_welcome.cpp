/*
 * Drives the welcome window through real clicks and key presses and checks its steps, dismissal,
 * stored flag, texts, layout and painting. A test calls present() with a completion, reaches the
 * window through current() and its widgets through content(), and clicks the primary button to
 * move from step 0 to step 2. Dismissal stores the flag, hides the window, clears current() and
 * runs the completion; the window object itself goes later, through a deferred delete. The
 * language, the stored flag and the current window are shared by the whole process, so init() and
 * cleanup() reset them around each run.
 */
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/WelcomeContent.h"
#include "windows/WelcomeDot.h"
#include "windows/WelcomeHeaderBand.h"
#include "windows/WelcomeWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

const QColor orange = QColor::fromRgbF(0.95f, 0.42f, 0.06f);

// Compares channel by channel on the 0 to 255 scale and ignores alpha. The tolerance absorbs
// rounding from float colours and from painting.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Gives #AARRGGBB for failure messages.
QString describe(const QColor& c) { return c.name(QColor::HexArgb); }

// What a completion saw of the world at the moment it ran.
struct Observed {
    // A count rather than a flag, so that a second run shows. The fields below start false, so a
    // completion that never ran fails those checks too.
    int calls = 0;
    bool flagWasSet = false;
    bool windowWasHidden = false;
    bool currentWasCleared = false;
};

// Takes the address of the caller's QPointer because present() needs the completion before the
// window exists; the caller fills the pointer in afterwards. Both arguments are kept by address
// and must outlive the completion.
WelcomeWindow::Completion observer(Observed& seen, QPointer<WelcomeWindow>* window)
{
    return [&seen, window] {
        ++seen.calls;
        // Asks a newly built UserSettings rather than the shared one, so the flag has to be
        // readable by others by the time the completion runs.
        seen.flagWasSet = UserSettings().hasSeenWelcome();
        // A window that is already destroyed leaves the QPointer null and counts as hidden.
        seen.windowWasHidden = !*window || !(*window)->isVisible();
        seen.currentWasCleared = WelcomeWindow::current() == nullptr;
    };
}

// Carries out pending deleteLater() calls at once. The tests do not return to an event loop
// between steps, so without this a dismissed window would still exist when its QPointer is
// checked.
void settleDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

bool inside(const QRect& outer, const QRect& inner) { return outer.contains(inner); }

// The widest line of a label's text wrapped at its width: wider than the label means a word that cannot
// break runs past its edge.
qreal widestWrappedLine(const QLabel* label)
{
    QTextLayout layout(label->text(), label->font());
    QTextOption option(Qt::AlignHCenter);
    // Breaks only between words, so a word that is too long stays whole and its line comes out
    // wider than the label.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal widest = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up. Each line needs its width set
    // before the next is created, since that decides where the next one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->width());
        // The natural width is what the text takes up, not the width just set, so it can exceed
        // the label's.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

} // namespace

class TestWelcome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // init() and cleanup() run around every data row, not just around every test function, so each
    // row starts without a window.
    void init();
    void cleanup();

    void stepsAdvanceToStart_data();
    void stepsAdvanceToStart();
    void dismissalRunsCompletionOnceInOrder_data();
    void dismissalRunsCompletionOnceInOrder();
    void returnAdvancesWhicheverButtonHasFocus();
    void presentWhileShownKeepsWindowAndCompletion();
    void flagIsStoredOnlyByDismissal();
    void languageChangeShowsAtNextStep();
    void layoutFitsEveryStepAndLanguage_data();
    void layoutFitsEveryStepAndLanguage();
    void logoUsesSerifOnlyWhereInstalled();
    void paintsGradientBandAndLightBody();
};

void TestWelcome::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    // A failure here keeps the tests from running at all. This only checks that the variable is
    // set; flagIsStoredOnlyByDismissal checks that the settings file really lies under it.
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));   // never touch a real home
}

void TestWelcome::init()
{
    L10n::shared().setLanguage(Language::en);
    // A dismissal in an earlier test leaves the flag stored, and the checks that it is still unset
    // would then fail.
    UserSettings::shared().remove(QStringLiteral("hasSeenWelcome"));
}

void TestWelcome::cleanup()
{
    // Some tests end with the window open. Deleting it directly must also clear current(), which
    // the last line checks; deleting null does nothing when it was already dismissed.
    delete WelcomeWindow::current();
    settleDeletes();
    QVERIFY(!WelcomeWindow::current());
}

void TestWelcome::stepsAdvanceToStart_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("subtitle");   // not "invisible": nothing withholds a window from capture here
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("start");

    QTest::newRow("en") << Language::en
                        << QStringList{u"Speak first, script later"_s, u"Keep the prompt out of the shot"_s,
                                       u"Private by choice"_s}
                        << u"A TELEPROMPTER BUILT FOR VIDEO CREATORS"_s << u"Confirm"_s
                        << u"Get Started"_s;
    QTest::newRow("zh") << Language::zh << QStringList{u"口述先行"_s, u"别让提词器入镜"_s, u"隐私由你掌控"_s}
                        << u"为视频创作者打造的提词器"_s << u"确认"_s << u"开始使用"_s;
    QTest::newRow("ja") << Language::ja
                        << QStringList{u"話してから原稿"_s, u"プロンプトを録画に入れない"_s, u"プライバシーは自分で選ぶ"_s}
                        << u"動画クリエイターのためのテレプロンプター"_s << u"確認"_s << u"はじめる"_s;
}

void TestWelcome::stepsAdvanceToStart()
{
    QFETCH(Language, language);
    QFETCH(QStringList, titles);
    QFETCH(QString, subtitle);
    QFETCH(QString, confirm);
    QFETCH(QString, start);
    L10n::shared().setLanguage(language);

    int calls = 0;
    WelcomeWindow::present([&calls] { ++calls; });
    // A QPointer turns null when the window is destroyed, which the last line of the test relies
    // on.
    QPointer<WelcomeWindow> window = WelcomeWindow::current();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    WelcomeContent* content = window->content();

    // Each pass checks a step and then clicks. The first two clicks advance, and the third, on
    // step 2, dismisses the window.
    for (int step = 0; step < 3; ++step) {
        QCOMPARE(content->currentStep, step);
        QCOMPARE(content->titleLabel->text(), titles[step]);
        QCOMPARE(content->subtitleLabel->text(), subtitle);
        QVERIFY(!content->bodyLabel->text().isEmpty());
        QCOMPARE(content->primaryBtn->text(), step < 2 ? confirm : start);
        // The last step has nothing left to skip, so the button is hidden there, yet its text
        // stays "Skip" in all three languages.
        QCOMPARE(content->skipBtn->isVisible(), step < 2);
        QCOMPARE(content->skipBtn->text(), u"Skip"_s);
        QCOMPARE(content->dots.size(), 3);
        // Only the dot of the current step is orange. The message prints the actual colour, which
        // a bare QVERIFY would not.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(near(content->dots[i]->color(), i == step ? orange : grey(0.85), 1),
                     qPrintable(describe(content->dots[i]->color())));
        QCOMPARE(calls, 0);
        QVERIFY(!UserSettings().hasSeenWelcome());
        QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    }
    // The completion has run by the time mouseClick returns, and current() is already null, but
    // the window object lives until settleDeletes(). The content pointer must not be used after
    // that.
    QCOMPARE(calls, 1);
    QVERIFY(UserSettings().hasSeenWelcome());
    QVERIFY(!WelcomeWindow::current());
    settleDeletes();
    QVERIFY(!window);
}

void TestWelcome::dismissalRunsCompletionOnceInOrder_data()
{
    // The number of primary clicks made before the action.
    QTest::addColumn<int>("fromStep");
    QTest::addColumn<QString>("action");

    QTest::newRow("skip on first step") << 0 << u"skip"_s;
    QTest::newRow("skip on middle step") << 1 << u"skip"_s;
    QTest::newRow("start on last step") << 2 << u"primary"_s;
    QTest::newRow("return on last step") << 2 << u"return"_s;
    QTest::newRow("enter on last step") << 2 << u"enter"_s;
    QTest::newRow("close button on first step") << 0 << u"close"_s;
    QTest::newRow("close button on last step") << 2 << u"close"_s;
}

void TestWelcome::dismissalRunsCompletionOnceInOrder()
{
    QFETCH(int, fromStep);
    QFETCH(QString, action);

    Observed seen;
    QPointer<WelcomeWindow> window;
    // The window pointer is still null here and is filled on the next line, in time for the
    // completion to read it.
    WelcomeWindow::present(observer(seen, &window));
    window = WelcomeWindow::current();
    QVERIFY(window);
    WelcomeContent* content = window->content();
    for (int i = 0; i < fromStep; ++i)
        QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    QCOMPARE(content->currentStep, fromStep);

    // Kept as a lambda so the same action can be repeated after the dismissal. Anything that is
    // not a named button or key closes the window.
    const auto act = [&] {
        if (action == u"skip")
            QTest::mouseClick(content->skipBtn, Qt::LeftButton);
        else if (action == u"primary")
            QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
        else if (action == u"return")
            QTest::keyClick(content->primaryBtn, Qt::Key_Return);
        else if (action == u"enter")
            QTest::keyClick(content->primaryBtn, Qt::Key_Enter);
        else
            window->close();
    };
    act();
    // Nothing processes events in between, so the completion must run inside the action itself,
    // after the flag is stored, the window hidden and current() cleared.
    QCOMPARE(seen.calls, 1);
    QVERIFY(seen.flagWasSet);
    QVERIFY(seen.windowWasHidden);
    QVERIFY(seen.currentWasCleared);
    QVERIFY(UserSettings().hasSeenWelcome());

    // A second press or close before the window is gone must not run the completion again.
    if (window) {
        act();
        // skip() is also called directly, so the check does not depend on a hidden button still
        // taking input.
        content->skip();
    }
    QCOMPARE(seen.calls, 1);
    settleDeletes();
    QVERIFY(!window);
}

void TestWelcome::returnAdvancesWhicheverButtonHasFocus()
{
    int calls = 0;
    WelcomeWindow::present([&calls] { ++calls; });
    WelcomeContent* content = WelcomeWindow::current()->content();
    // Return on Skip means the primary action, not Skip.
    QTest::keyClick(content->skipBtn, Qt::Key_Return);
    QCOMPARE(content->currentStep, 1);
    // The key goes to the content itself this time, so Return must work without any button as its
    // target.
    QTest::keyClick(content, Qt::Key_Return);
    QCOMPARE(content->currentStep, 2);
    QCOMPARE(calls, 0);
    // Other keys do nothing.
    QTest::keyClick(content, Qt::Key_Escape);
    QTest::keyClick(content, Qt::Key_A);
    // On the last step a Return would finish the welcome, so an unwanted key press could not pass
    // unnoticed here.
    QCOMPARE(content->currentStep, 2);
    QCOMPARE(calls, 0);
    QVERIFY(WelcomeWindow::current());
}

void TestWelcome::presentWhileShownKeepsWindowAndCompletion()
{
    int first = 0;
    int second = 0;
    int third = 0;
    WelcomeWindow::present([&first] { ++first; });
    QPointer<WelcomeWindow> window = WelcomeWindow::current();
    // Moving to step 1 first tells a kept window from a rebuilt one, which would be back at step
    // 0.
    QTest::mouseClick(window->content()->primaryBtn, Qt::LeftButton);
    // Hiding is not a dismissal: the window stays current, and the next present() has to show it
    // again.
    window->hide();

    WelcomeWindow::present([&second] { ++second; });
    QCOMPARE(WelcomeWindow::current(), window.data());
    QVERIFY(window->isVisible());
    QCOMPARE(window->content()->currentStep, 1);

    // The completion given first is the one that runs; the one passed while the window existed is
    // dropped.
    QTest::mouseClick(window->content()->skipBtn, Qt::LeftButton);
    QCOMPARE(first, 1);
    QCOMPARE(second, 0);
    settleDeletes();
    QVERIFY(!window);

    // After a dismissal a request builds a new welcome at the first step.
    WelcomeWindow::present([&third] { ++third; });
    QVERIFY(WelcomeWindow::current());
    QCOMPARE(WelcomeWindow::current()->content()->currentStep, 0);
    QVERIFY(WelcomeWindow::current()->content()->skipBtn->isVisible());
    // Only the first completion has run: the second was dropped, and the third belongs to the
    // window still open.
    QCOMPARE(first + second + third, 1);
}

void TestWelcome::flagIsStoredOnlyByDismissal()
{
    // Stores an explicit false, so the check below reads a real value and not just a missing key.
    QSettings().setValue(u"hasSeenWelcome"_s, false);
    WelcomeWindow::present([] {});
    WelcomeContent* content = WelcomeWindow::current()->content();
    QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    // Two clicks have reached the last step. Syncing writes out pending changes and reloads the
    // file, so a flag stored too early would show.
    QSettings().sync();
    QVERIFY(!QSettings().value(u"hasSeenWelcome"_s).toBool());

    QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    // Read back from the file, as the next launch would.
    const QString path = QSettings().fileName();
    // The path is checked before the file is opened, so a wrong setup stops the test here.
    QVERIFY2(path.startsWith(qEnvironmentVariable("VEDUDED_TEST_TMP")), qPrintable(path));
    QSettings file(path, QSettings::IniFormat);
    QVERIFY(QFile::exists(path));
    // Compared as text, which pins the stored form as well as its meaning.
    QCOMPARE(file.value(u"hasSeenWelcome"_s).toString(), u"true"_s);
}

void TestWelcome::languageChangeShowsAtNextStep()
{
    WelcomeWindow::present([] {});
    WelcomeContent* content = WelcomeWindow::current()->content();
    // The open window does not retranslate itself. The first title stays English until the click
    // builds the next step, which reads its texts in Japanese.
    L10n::shared().setLanguage(Language::ja);
    QCOMPARE(content->titleLabel->text(), u"Speak first, script later"_s);
    QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    QCOMPARE(content->titleLabel->text(), L(L10nKey::welcomeCaptureUnavailableTitle));
    QCOMPARE(content->primaryBtn->text(), u"確認"_s);
}

void TestWelcome::layoutFitsEveryStepAndLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("step");
    // The element type is deduced from the first pair, so the others can be plain braces. Three
    // languages by three steps give nine rows, named like "zh step 0".
    for (auto [language, name] : {std::pair{Language::zh, "zh"}, {Language::en, "en"}, {Language::ja, "ja"}})
        for (int step = 0; step < 3; ++step)
            QTest::addRow("%s step %d", name, step) << language << step;
}

void TestWelcome::layoutFitsEveryStepAndLanguage()
{
    QFETCH(Language, language);
    QFETCH(int, step);
    L10n::shared().setLanguage(language);

    WelcomeWindow::present([] {});
    WelcomeWindow* window = WelcomeWindow::current();
    QCOMPARE(window->size(), QSize(560, 480));
    // Equal limits mean the user cannot resize the window, so the fixed numbers below hold.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    WelcomeContent* content = window->content();
    for (int i = 0; i < step; ++i)
        QTest::mouseClick(content->primaryBtn, Qt::LeftButton);
    QCOMPARE(content->currentStep, step);
    const QRect area = content->rect();
    QCOMPARE(area.size(), QSize(560, 480));
    QCOMPARE(content->headerBand->geometry(), QRect(0, 0, 560, 200));

    // Every text has all the room it needs, below the band and above the dots, in reading order.
    const QList<QLabel*> texts{content->titleLabel, content->subtitleLabel, content->bodyLabel};
    // QRect::bottom() is the last row inside the rectangle: 199 for a band 200 high starting at 0.
    int previousBottom = content->headerBand->geometry().bottom();
    for (QLabel* label : texts) {
        const QRect g = label->geometry();
        QVERIFY2(inside(area, g), qPrintable(label->text()));
        QVERIFY2(g.top() > previousBottom, qPrintable(label->text()));
        // Asks how tall the wrapped text is at the label's real width. The next check catches what
        // height cannot show, a single word that is too wide.
        QVERIFY2(label->heightForWidth(g.width()) <= g.height(), qPrintable(label->text()));
        QVERIFY2(widestWrappedLine(label) <= g.width(), qPrintable(label->text()));
        previousBottom = g.bottom();
    }
    QCOMPARE(content->titleLabel->y(), 220);
    QVERIFY(content->bodyLabel->geometry().left() >= 60);
    // Both sides keep 60 pixels free. right() is the last column inside, so 499 is the highest
    // value allowed.
    QVERIFY(content->bodyLabel->geometry().right() < 560 - 60);

    const QRect dots = content->dotStack->geometry();
    const QRect primary = content->primaryBtn->geometry();
    // previousBottom now holds the bottom of the body text, the last label in the loop.
    QVERIFY(dots.top() > previousBottom);
    // Three dots of 6 pixels with two gaps of 6 make 30 by 6.
    QCOMPARE(dots.size(), QSize(3 * 6 + 2 * 6, 6));
    // Counts the free rows between the two: with dots ending at row 400, a button starting at 423
    // leaves 22.
    QCOMPARE(primary.top() - 1 - dots.bottom(), 22);
    // The last row is 479, so the button must end at 447 in every step, whether or not Skip is
    // shown below it.
    QCOMPARE(area.bottom() - primary.bottom(), 32);
    QVERIFY(primary.width() >= 120);
    QVERIFY(primary.width() >= content->primaryBtn->fontMetrics().horizontalAdvance(content->primaryBtn->text()));
    QCOMPARE(primary.center().x(), area.center().x());
    QCOMPARE(dots.center().x(), area.center().x());
    if (content->skipBtn->isVisible()) {
        const QRect skip = content->skipBtn->geometry();
        QVERIFY(inside(area, skip));
        QVERIFY(skip.top() > primary.bottom());
        // Skip ends at row 467, inside the 32 rows under the primary button, which leaves it at
        // most 20 rows of height.
        QCOMPARE(area.bottom() - skip.bottom(), 12);
    }
}

void TestWelcome::logoUsesSerifOnlyWhereInstalled()
{
    WelcomeWindow::present([] {});
    const QLabel* logo = WelcomeWindow::current()->content()->logoLabel;
    QCOMPARE(logo->text(), u"L"_s);
    // QFontInfo reports the font actually found, while QFont would only repeat what was asked for.
    const QFontInfo info(logo->font());
    QVERIFY(info.bold());
    QCOMPARE(info.pixelSize(), 96);
    if (QFontDatabase::families().contains(u"Georgia"_s, Qt::CaseInsensitive)) {
        QCOMPARE(info.family(), u"Georgia"_s);
        QVERIFY(info.italic());
    } else {
        // A substitute serif would be a guess: the bold system face stands in.
        QCOMPARE(info.family(), QFontInfo(QApplication::font()).family());
        QVERIFY(!info.italic());
    }
}

void TestWelcome::paintsGradientBandAndLightBody()
{
    WelcomeWindow::present([] {});
    WelcomeContent* content = WelcomeWindow::current()->content();
    const QImage image = content->grab().toImage();
    // The grabbed image is in device pixels; dividing by the ratio gives back the widget's own
    // size.
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(560, 480));
    const QColor start = QColor::fromRgbF(0.3f, 0.5f, 0.95f);
    const QColor end = QColor::fromRgbF(0.55f, 0.25f, 0.95f);
    const QColor topLeft = image.pixelColor(0, 0);
    // Columns and rows count from 0, so this is the last pixel of the 560 by 200 band.
    const QColor bottomRight = image.pixelColor(559, 199);
    QVERIFY2(near(topLeft, start, 4), qPrintable(describe(topLeft)));
    QVERIFY2(near(bottomRight, end, 4), qPrintable(describe(bottomRight)));
    // The two other corners of the band sit halfway between.
    const QColor middle = QColor::fromRgbF(0.425f, 0.375f, 0.95f);
    // Halfway is the mean of each channel, such as (0.3 + 0.55) / 2 = 0.425 for red. A gradient
    // measured along the pixel diagonal would fail: this corner would lie about 0.89 of the way,
    // since 560² / (560² + 200²) is 0.89.
    QVERIFY2(near(image.pixelColor(559, 0), middle, 6), qPrintable(describe(image.pixelColor(559, 0))));
    QVERIFY2(near(image.pixelColor(0, 199), middle, 6), qPrintable(describe(image.pixelColor(0, 199))));
    // A level of 0.99 is about 252 of 255, so with a tolerance of 1 pure white does not pass.
    QVERIFY2(near(image.pixelColor(4, 476), grey(0.99), 1), qPrintable(describe(image.pixelColor(4, 476))));
    // Row 201 lies just under the band, so the gradient must stop sharply at its edge.
    QVERIFY2(near(image.pixelColor(4, 201), grey(0.99), 1), qPrintable(describe(image.pixelColor(4, 201))));
}

// Widgets, fonts and grabbing need a full QApplication, which this macro creates.
QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
