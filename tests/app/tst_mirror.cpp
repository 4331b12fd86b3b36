#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/MirrorHost.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/SpeedBadge.h"
#include "windows/ToolbarMiniButton.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

Script sampleScript()
{
    Script script(QStringLiteral("Mirror check"));
    script.lines = {QStringLiteral("The first line is short."), QStringLiteral("大家好，欢迎来到本期视频。"),
                    QStringLiteral("A third line, a little longer than the others."),
                    QStringLiteral("皆さん、こんにちは。"), QStringLiteral("The last one.")};
    return script;
}

// A main window as the app makes it, with its own command set so clicks and keys can be counted.
struct Rig {
    CommandSet commands;
    QStringList sent;
    TransparentWindow window;
    VedudedContentView* view = new VedudedContentView();

    Rig()
    {
        for (const QString& name : {Command::newScript, Command::showPreferences, Command::nextLine,
                                    Command::previousLine, Command::switchScript})
            commands.add(name, [this, name] { sent << name; });
        view->setCommandSet(&commands);
        view->presentPreferences = [] {};
        window.setContentView(view);
        view->setCurrentScript(sampleScript());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QImage picture()
    {
        QCoreApplication::processEvents();
        return window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

// Share of pixels whose channels differ by more than tolerance.
double differingShare(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = pa[x], q = pb[x];
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++differing;
        }
    }
    return double(differing) / double(a.width() * a.height());
}

QPoint flipped(const QPoint& p, const QSize& size, bool horizontal, bool vertical)
{
    return {horizontal ? size.width() - 1 - p.x() : p.x(), vertical ? size.height() - 1 - p.y() : p.y()};
}

} // namespace

class TestMirror : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void mirroredPictureIsTheFlippedOne_data();
    void mirroredPictureIsTheFlippedOne();
    void smallRepaintsKeepTheScreenWhole_data();
    void smallRepaintsKeepTheScreenWhole();
    void theWindowSystemShowsWhatAWholeRepaintShows_data();
    void theWindowSystemShowsWhatAWholeRepaintShows();
    void clicksLandOnTheMirroredButtons_data();
    void clicksLandOnTheMirroredButtons();
    void keysStillReachTheView();
    void backgroundPressesStillReachTheWindow();
    void unmirroringGivesTheSameViewBack();
    void settingIsReadAtStartAndOnChange();
};

void TestMirror::initTestCase()
{
    AppLauncher::configureApplication();
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));
    L10n::shared().setLanguage(Language::en);
}

void TestMirror::init()
{
    UserSettings::shared().setHasSeenWelcome(true);
    UserSettings::shared().remove(QStringLiteral("mirrorHorizontal"));
    UserSettings::shared().remove(QStringLiteral("mirrorVertical"));
}

void TestMirror::mirroredPictureIsTheFlippedOne_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("left to right") << true << false;
    QTest::newRow("upside down") << false << true;
    QTest::newRow("both") << true << true;
}

void TestMirror::mirroredPictureIsTheFlippedOne()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    Rig rig;
    const QImage plain = rig.picture();
    rig.window.setMirrored(horizontal, vertical);
    QVERIFY(rig.window.mirrorHost());
    const QImage mirrored = rig.picture();
    QCOMPARE(mirrored.size(), plain.size());

    // Lines, word run, bars, buttons and the primary button's shadow all land on the flipped pixels;
    // a shade of rounding is allowed at antialiased edges.
    const QImage expected = plain.mirrored(horizontal, vertical);
    const double share = differingShare(mirrored, expected, 2);
    QVERIFY2(share < 0.0005, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100, 0, 'f', 3)));
    // And the picture did change: the text is not symmetric.
    QVERIFY(differingShare(mirrored, plain, 48) > 0.01);
}

void TestMirror::smallRepaintsKeepTheScreenWhole_data()
{
    mirroredPictureIsTheFlippedOne_data();
}

// While words advance, the mirror repaints only the pieces that changed and keeps the rest of its flipped
// picture; the speed badge shows and hides over the glass. What the window shows must stay what a whole
// new drawing of it gives. This screen keeps no alpha (as an X server without 32-bit visuals): each repaint
// lands on the last frame, not on a cleared one.
void TestMirror::smallRepaintsKeepTheScreenWhole()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    Rig rig;
    rig.window.setMirrored(horizontal, vertical);
    rig.picture();
    QVERIFY(rig.view->canPlayAtPace());
    rig.view->playAtPace();
    QTRY_VERIFY(rig.view->isPacePlaying());
    QTest::qWait(1500);   // several words at the default pace, each a small repaint
    rig.view->playPause();
    auto* badge = rig.view->findChild<SpeedBadge*>();
    QVERIFY(badge);
    QTRY_VERIFY_WITH_TIMEOUT(!badge->isVisible(), 5000);

    // The window over black, as the screen shows it; antialiased pixels may round a few steps apart from
    // a drawing composed over black afterwards, and a frame left showing differs by far more.
    const auto differing = [&rig] {
        QCoreApplication::processEvents();
        const QImage shown = rig.window.screen()->grabWindow(rig.window.winId()).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        QImage picture = rig.picture();
        picture.setDevicePixelRatio(1);   // composed pixel for pixel, at any scale factor
        QPainter(&drawn).drawImage(0, 0, picture);
        return differingShare(shown, drawn, 12);
    };
    // A frame of an animation may fall between the two pictures; a frame left over never goes away.
    double share = differing();
    for (QDeadlineTimer wait(10000); share >= 0.0005 && !wait.hasExpired(); share = differing())
        QTest::qWait(50);
    QVERIFY2(share < 0.0005, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100, 0, 'f', 3)));
}

void TestMirror::theWindowSystemShowsWhatAWholeRepaintShows_data()
{
    mirroredPictureIsTheFlippedOne_data();
}

// The window sends a repaint's pieces to the screen itself; the mirror sends their flipped counterparts
// (elsewhere in the window) after it. On a real display server, once the words have advanced and all has
// come to rest, the screen shows what it shows after the whole window is painted again.
void TestMirror::theWindowSystemShowsWhatAWholeRepaintShows()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    Rig rig;
    rig.window.setMirrored(horizontal, vertical);
    rig.picture();
    rig.view->playAtPace();
    QTRY_VERIFY(rig.view->isPacePlaying());
    QTest::qWait(1500);   // several words at the default pace, each a small repaint
    rig.view->playPause();

    const auto shown = [&rig] {
        QCoreApplication::processEvents();
        return rig.window.screen()->grabWindow(rig.window.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // At rest: no fade or badge still moving.
    QImage before = shown();
    for (QDeadlineTimer wait(10000); !wait.hasExpired();) {
        QTest::qWait(150);
        const QImage next = shown();
        if (next == before)
            break;
        before = next;
    }
    rig.window.repaint();
    const QImage after = shown();
    const double share = differingShare(before, after, 2);
    QVERIFY2(share < 0.0005, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100, 0, 'f', 3)));
}

void TestMirror::clicksLandOnTheMirroredButtons_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("command");
    QTest::newRow("left to right, new") << true << false << 0 << Command::newScript;
    QTest::newRow("left to right, preferences") << true << false << 4 << Command::showPreferences;
    QTest::newRow("upside down, switch") << false << true << 2 << Command::switchScript;
    QTest::newRow("both, preferences") << true << true << 4 << Command::showPreferences;
}

void TestMirror::clicksLandOnTheMirroredButtons()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    QFETCH(int, button);
    QFETCH(QString, command);
    Rig rig;
    ToolbarMiniButton* target = rig.view->toolButton(button);
    QVERIFY(target && target->isVisible());
    const QPoint where = target->mapTo(rig.view, target->rect().center());
    rig.window.setMirrored(horizontal, vertical);
    MirrorHost* host = rig.window.mirrorHost();
    QVERIFY(host);
    QCoreApplication::processEvents();

    // The pointer as the window system gives it, through the window.
    QWindow* shown = rig.window.windowHandle();
    // Where the button was drawn before: now other pixels of the panel, not the button.
    QTest::mouseClick(shown, Qt::LeftButton, {}, where);
    QVERIFY2(!rig.sent.contains(command), qPrintable(rig.sent.join(u' ')));
    // Where it is seen now.
    QTest::mouseClick(shown, Qt::LeftButton, {}, flipped(where, host->size(), horizontal, vertical));
    QCOMPARE(rig.sent.count(command), 1);
}

void TestMirror::keysStillReachTheView()
{
    Rig rig;
    rig.window.activateWindow();
    rig.window.setMirrored(true, false);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Down);
    QTest::keyClick(focus, Qt::Key_Up);
    QCOMPARE(rig.sent, (QStringList{Command::nextLine, Command::previousLine}));
}

namespace {

// Counts the presses a widget itself receives.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

} // namespace

void TestMirror::backgroundPressesStillReachTheWindow()
{
    // The window drags itself from presses no child takes, and opens the menus from right-clicks.
    Rig rig;
    rig.window.setMirrored(true, false);
    QCoreApplication::processEvents();
    PressCounter counter;
    rig.window.installEventFilter(&counter);
    int menus = 0;
    rig.window.onContextMenu = [&menus](const QPoint&) { ++menus; };
    QWindow* shown = rig.window.windowHandle();
    const QPoint empty(rig.window.width() / 2, rig.window.height() * 3 / 8);   // between the lines
    QTest::mousePress(shown, Qt::LeftButton, {}, empty);
    QTest::mouseRelease(shown, Qt::LeftButton, {}, empty);
    QCOMPARE(counter.presses, 1);
    QTest::mouseClick(shown, Qt::RightButton, {}, empty);
    QCOMPARE(menus, 1);
    QVERIFY(rig.sent.isEmpty());
}

void TestMirror::unmirroringGivesTheSameViewBack()
{
    Rig rig;
    const QImage plain = rig.picture();
    rig.window.setMirrored(true, true);
    rig.picture();
    rig.window.setMirrored(false, false);
    QVERIFY(!rig.window.mirrorHost());
    QCOMPARE(rig.view->parentWidget(), &rig.window);
    QCOMPARE(rig.window.contentView(), rig.view);
    QCOMPARE(rig.view->size(), rig.window.size());
    QCOMPARE(rig.picture(), plain);
}

void TestMirror::settingIsReadAtStartAndOnChange()
{
    UserSettings::shared().setMirrorVertical(true);
    auto app = std::make_unique<VedudedApp>();
    app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app->terminate = [] {};
    app->applicationDidFinishLaunching();
    QVERIFY(app->window());
    MirrorHost* host = app->window()->mirrorHost();
    QVERIFY(host);
    QVERIFY(host->mirroredVertically() && !host->mirroredHorizontally());
    QCOMPARE(host->panel(), app->contentView());
    QCOMPARE(host->geometry(), app->contentView()->geometry());
    // Mirrored, the panel still fills the window, with the mirror over it.
    QCOMPARE(app->contentView()->geometry(), QRect(QPoint(0, 0), app->window()->size()));

    // The command flips the setting and the window at once.
    QVERIFY(app->commands().trigger(Command::mirrorHorizontal, CommandSource::test));
    QVERIFY(UserSettings::shared().mirrorHorizontal());
    QVERIFY(app->window()->mirrorHost()->mirroredHorizontally());
    QVERIFY(app->commands().trigger(Command::mirrorVertical, CommandSource::test));
    QVERIFY(app->commands().trigger(Command::mirrorHorizontal, CommandSource::test));
    QVERIFY(!app->window()->mirrorHost());

    // A change written elsewhere (the preferences page) is read when its handler runs.
    UserSettings::shared().setMirrorHorizontal(true);
    app->preferencesChangeHandler()();
    QVERIFY(app->window()->mirrorHost() && app->window()->mirrorHost()->mirroredHorizontally());
    QVERIFY(!UserSettings::shared().mirrorVertical());

    // The menu's shortcut works while the keyboard is inside the mirror.
    app->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app->window()));
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(UserSettings::shared().mirrorVertical());
    QVERIFY(app->window()->mirrorHost()->mirroredVertically());
}

QTEST_MAIN(TestMirror)
#include "tst_mirror.moc"
