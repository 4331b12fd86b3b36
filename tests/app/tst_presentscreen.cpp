// test-needs: xvfb2
#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/LineStyle.h"
#include "app/MainMenu.h"
#include "app/ScreenPresentation.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "app/NoticeLine.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

// Runs the whole application on an X server with two screens and checks how its window goes
// full-screen on one of them and comes back. Each test starts a fresh app whose calls to the
// outside are replaced, triggers the present command, the menu item or Escape, and waits for the
// window's geometry to follow. The chosen screen is kept as a text key in the shared settings: it
// is read at launch and by the command, and emptied when Escape leaves full screen. That setting
// outlives the app object, so it is removed before each test and has to be written before the app
// starts when a launch is to find it.
std::unique_ptr<VedudedApp> startedApp()
{
    auto app = std::make_unique<VedudedApp>();
    // These hooks are replaced before launching, so that nothing during the start waits for a
    // permission answer, opens a browser or ends the test process.
    app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app->openUrl = [](const QUrl&) {};
    app->terminate = [] {};
    app->applicationDidFinishLaunching();
    return app;
}

// Counts in the order of QGuiApplication::screens(), and gives nullptr past the end.
QScreen* screenAt(int index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return index < screens.size() ? screens[index] : nullptr;
}

} // namespace

class TestPresentScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void twoScreensWithTheirOwnKeys();
    void presentsOnTheChosenScreenAndEscapeComesBack_data();
    void presentsOnTheChosenScreenAndEscapeComesBack();
    void sameCommandReturnsAndEscapeFirstStopsPlaying();
    void rememberedScreenAtStart_data();
    void rememberedScreenAtStart();
    void menuListsTheScreens();
};

void TestPresentScreen::initTestCase()
{
    AppLauncher::configureApplication();
    // Stops the run when the variable is unset or empty, before any test writes settings.
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    L10n::shared().setLanguage(Language::en);
}

// Runs before each data row as well, so a row that failed halfway through its language changes
// does not pass its language on.
void TestPresentScreen::init()
{
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setHasSeenWelcome(true);
    // A key left by an earlier test would make the next app present at launch, and its windowed
    // geometry could not be measured.
    UserSettings::shared().remove(QStringLiteral("presentScreen"));
}

void TestPresentScreen::twoScreensWithTheirOwnKeys()
{
    // A failed QCOMPARE returns from the test, so the pointers below are used only when both
    // screens exist.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(screenAt(0)->geometry().size(), QSize(1280, 800));
    QCOMPARE(screenAt(1)->geometry().size(), QSize(1024, 768));
    // Xvfb names both "screen": the second is told apart by its place among them.
    const QString first = ScreenPresentation::screenKey(screenAt(0));
    const QString second = ScreenPresentation::screenKey(screenAt(1));
    QVERIFY(first != second);
    QCOMPARE(ScreenPresentation::screenNamed(first), screenAt(0));
    QCOMPARE(ScreenPresentation::screenNamed(second), screenAt(1));
    // A key that matches no screen and an empty key both give nullptr, which lets the app tell
    // "nothing to present on" from a real screen.
    QCOMPARE(ScreenPresentation::screenNamed(QStringLiteral("HDMI-9")), nullptr);
    QCOMPARE(ScreenPresentation::screenNamed(QString()), nullptr);
}

void TestPresentScreen::presentsOnTheChosenScreenAndEscapeComesBack_data()
{
    QTest::addColumn<int>("screen");
    QTest::newRow("second screen") << 1;
    QTest::newRow("first screen") << 0;
}

void TestPresentScreen::presentsOnTheChosenScreenAndEscapeComesBack()
{
    QFETCH(int, screen);
    auto app = startedApp();
    TransparentWindow* window = app->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Measured once the window is exposed and before presenting: this is the place and size that
    // Escape has to restore.
    const QRect windowed = window->geometry();
    const double windowedFont = app->contentView()->effectiveFontSize();
    QScreen* target = screenAt(screen);

    // The command takes its target from this setting, so the key is stored before the trigger.
    UserSettings::shared().setPresentScreen(ScreenPresentation::screenKey(target));
    QVERIFY(app->commands().trigger(Command::presentOn, CommandSource::test));
    // The X server applies the change later, so the geometry is awaited. The plain checks after it
    // rely on that wait.
    QTRY_COMPARE(window->geometry(), target->geometry());
    QVERIFY(window->isFullScreen());
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->screen(), target);
    // The view fills the screen and its text follows the height rule for that height.
    QTRY_COMPARE(app->contentView()->height(), target->geometry().height());
    QCOMPARE(app->contentView()->effectiveFontSize(),
             effectiveFontSizeFor(UserSettings::shared().currentFontSize(), target->geometry().height()));
    // Both screens are taller than the window, so the height rule must give larger text than
    // before.
    QVERIFY(app->contentView()->effectiveFontSize() > windowedFont);
    // The choice stays stored while presenting; only leaving empties it, as checked after Escape.
    QCOMPARE(UserSettings::shared().presentScreen(), ScreenPresentation::screenKey(target));

    // Escape in ready has nothing else to cancel: back to the window, where and as large as it was.
    QTest::keyClick(app->contentView(), Qt::Key_Escape);
    QTRY_VERIFY(!window->isFullScreen());
    QTRY_COMPARE(window->geometry(), windowed);
    // Full screen must not leave the window without its usual size limit.
    QCOMPARE(window->maximumSize(), TransparentWindow::maximumContentSize);
    QCOMPARE(UserSettings::shared().presentScreen(), QString());
    // The text size depends on the view's height, which follows the window's, so it is awaited
    // too.
    QTRY_COMPARE(app->contentView()->effectiveFontSize(), windowedFont);
}

void TestPresentScreen::sameCommandReturnsAndEscapeFirstStopsPlaying()
{
    auto app = startedApp();
    TransparentWindow* window = app->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect windowed = window->geometry();
    // Nothing remembered: the screen the window is on.
    QVERIFY(app->commands().trigger(Command::presentOn, CommandSource::test));
    QTRY_COMPARE(window->geometry(), window->screen()->geometry());
    QVERIFY(ScreenPresentation::of(window).isPresenting());

    Script script(QStringLiteral("Rehearsal"));
    script.lines = {QStringLiteral("One line."), QStringLiteral("Another line.")};
    RhythmMap map;
    // Two one-second segments make the script playable. The rhythm lasts 2 seconds in all, and
    // Escape is sent right after the start, well before it would end by itself.
    map.segments = {Segment{0, 0, 1, script.lines[0], 1, {}}, Segment{1, 1, 2, script.lines[1], 1, {}}};
    map.totalDuration = 2;
    script.rhythm = map;
    app->contentView()->setCurrentScript(script);
    app->contentView()->playPause();
    // Escape acts differently in each stage, so playback must be confirmed before the key is sent.
    QCOMPARE(app->contentView()->stage().kind, AppStage::Kind::playing);
    // The first Escape stops the playback and stays full-screen; the second leaves it.
    QTest::keyClick(app->contentView(), Qt::Key_Escape);
    QCOMPARE(app->contentView()->stage().kind, AppStage::Kind::ready);
    QVERIFY(ScreenPresentation::of(window).isPresenting());

    // Here the command itself, triggered a second time, leaves full screen. Escape from ready is
    // covered by the test above.
    QVERIFY(app->commands().trigger(Command::presentOn, CommandSource::test));
    QTRY_COMPARE(window->geometry(), windowed);
    QVERIFY(!ScreenPresentation::of(window).isPresenting());
}

void TestPresentScreen::rememberedScreenAtStart_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("presents");
    // Both Xvfb screens are named "screen", so the second one's key carries its position. "HDMI-9"
    // matches neither of them.
    QTest::newRow("connected") << QStringLiteral("screen #2") << true;
    QTest::newRow("gone") << QStringLiteral("HDMI-9") << false;
}

void TestPresentScreen::rememberedScreenAtStart()
{
    QFETCH(QString, remembered);
    QFETCH(bool, presents);
    // Stored before startedApp(), because the launch is what reads it.
    UserSettings::shared().setPresentScreen(remembered);
    auto app = startedApp();
    TransparentWindow* window = app->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (presents) {
        QTRY_COMPARE(window->geometry(), screenAt(1)->geometry());
        QVERIFY(window->isFullScreen());
        QVERIFY(!app->contentView()->noticeLine()->isVisible());
    } else {
        QVERIFY(!window->isFullScreen());
        // With no such screen the window opens at its default place instead of presenting on
        // another one.
        QCOMPARE(window->geometry(), TransparentWindow::defaultContentRect);
        QTRY_VERIFY(app->contentView()->noticeLine()->isVisible());
        NoticeLine* notice = app->contentView()->noticeLine();
        QCOMPARE(notice->text(), QStringLiteral("Screen HDMI-9 is not connected, so the prompter is shown in its window"));
        // It follows a language change while it is up, and stays away once dismissed.
        L10n::shared().setLanguage(Language::zh);
        QCOMPARE(notice->text(), QStringLiteral("找不到屏幕 HDMI-9，提词器先显示在窗口里"));
        L10n::shared().setLanguage(Language::ja);
        QCOMPARE(notice->text(), QStringLiteral("画面 HDMI-9 が見つからないため、ウィンドウで表示しています"));
        app->contentView()->dismissNotice();
        L10n::shared().setLanguage(Language::en);
        // The change to English came after the dismissal, and it must not bring the notice back.
        QVERIFY(!notice->isShowing());
    }
    // Kept either way: a missing screen is used again once it is back.
    QCOMPARE(UserSettings::shared().presentScreen(), remembered);
}

void TestPresentScreen::menuListsTheScreens()
{
    auto app = startedApp();
    TransparentWindow* window = app->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The third menu. value() gives nullptr when there are fewer, which the next line catches.
    QMenu* viewMenu = app->menu()->menus().value(2);
    QVERIFY(viewMenu);
    QMenu* screens = nullptr;
    for (QAction* a : viewMenu->actions()) {
        // The submenu is found by its English title, which works because init() sets the language.
        if (a->menu() && a->text() == QStringLiteral("Present On"))
            screens = a->menu();
    }
    QVERIFY(screens);
    // No menu is really opened here, so the signal that normally comes before it is sent by hand
    // to bring the items up to date.
    emit viewMenu->aboutToShow();
    QStringList titles;
    for (QAction* a : screens->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("screen (1280 × 800)"), QStringLiteral("screen #2 (1024 × 768)")}));

    // The actions are fetched from the submenu at each use, not kept, so a list that was filled
    // again in between does no harm.
    screens->actions()[1]->trigger();
    QTRY_COMPARE(window->geometry(), screenAt(1)->geometry());
    // Sent again after the move, so that the check marks read next reflect the screen now in use.
    emit viewMenu->aboutToShow();
    QVERIFY(screens->actions()[1]->isChecked());
    QVERIFY(!screens->actions()[0]->isChecked());
    // The other screen's item moves the full screen there.
    screens->actions()[0]->trigger();
    QTRY_COMPARE(window->geometry(), screenAt(0)->geometry());
    QCOMPARE(window->screen(), screenAt(0));
    // Its own item again: back to the window.
    emit viewMenu->aboutToShow();
    screens->actions()[0]->trigger();
    QTRY_COMPARE(window->geometry(), TransparentWindow::defaultContentRect);
}

QTEST_MAIN(TestPresentScreen)
#include "tst_presentscreen.moc"
