// test-needs: xvfb
#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/GlobalShortcutControl.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "platform/GlobalShortcuts.h"
#include "support/LogTail.h"
#include "windows/PreferencesContent.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Builds a script whose segments run back to back, 20 seconds each, so segment i lasts from 20·i
// to 20·i + 20. With 4 lines the segments are 0–20, 20–40, 40–60 and 60–80, the total is 80 and
// the last valid index is 3.
Script rhythmScript(int lines)
{
    Script s(QStringLiteral("Shortcut take"));
    RhythmMap map;
    for (int i = 0; i < lines; ++i) {
        s.lines << QStringLiteral("line %1").arg(i);
        Segment seg;
        seg.index = i;
        seg.startTime = 20.0 * i;
        seg.endTime = 20.0 * i + 20;
        seg.text = s.lines.last();
        map.segments.append(seg);
    }
    map.totalDuration = 20.0 * lines;
    s.rhythm = map;
    return s;
}

// Blocks for up to 15 seconds and returns trimmed standard output. Exit code and standard error
// are ignored, so a program that can't start or prints nothing yields an empty string, which
// callers detect by comparing the result.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(15000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// A second X client: a small window that takes the focus and, when asked, grabs one key first.
int holdFocus(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("focus-holder"));
    window.resize(200, 100);
    window.show();
    // Declared after the QApplication so that the grab is destroyed first, while the X connection
    // still exists.
    std::unique_ptr<GlobalShortcuts> grab;
    if (argc >= 3) {
        grab = std::make_unique<GlobalShortcuts>();
        grab->setBindings({{QStringLiteral("held"), QKeySequence::fromString(QString::fromLatin1(argv[2])), {}}});
    }
    // Queued so the line is printed once the event loop runs. The number is the grab's state, or
    // -1 when no key was requested. The flush matters because stdout is a pipe here and would
    // otherwise sit in the buffer while the parent waits.
    QTimer::singleShot(0, [&] {
        fprintf(stdout, "ready %d\n", grab ? int(grab->state(QStringLiteral("held"))) : -1);
        fflush(stdout);
    });
    return app.exec();
}

// Each test runs the app in this process and a second copy of this binary as another X client that
// owns the focus. xdotool then presses keys at the X server, and the tests watch the content
// view's index or stage to see whether the app received them through its global grabs. The stored
// settings outlive a single test, so cleanup() has to undo what a test changed.
class TestGlobalShortcuts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void defaultKeysDriveATakeFromAnotherProgram();
    void keyHeldByAnotherProgramIsReported();
    void clearedAndPedalKeys();

private:
    std::unique_ptr<VedudedApp> launch();
    void startFocusHolder(const QString& grabKeys = {});
    void key(const QString& keys);

    QProcess m_holder;
};

void TestGlobalShortcuts::initTestCase()
{
    AppLauncher::configureApplication();
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));
    // Key grabs and xdotool both work through an X server, so another Qt platform would make the
    // tests meaningless.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setHasSeenWelcome(true);
}

// Runs after each test, even a failed one. The holder must be gone before m_holder can be started
// again, and its exit frees any key it grabbed. Removing the stored shortcuts keeps a cleared or
// changed nextLine from leaking into the next launch.
void TestGlobalShortcuts::cleanup()
{
    if (m_holder.state() != QProcess::NotRunning) {
        m_holder.kill();
        m_holder.waitForFinished(5000);
    }
    for (const QString& c : UserSettings::globalShortcutCommands())
        UserSettings::shared().remove(QStringLiteral("shortcut.") + c);
    UserSettings::shared().setPedalKeysGlobal(false);
}

std::unique_ptr<VedudedApp> TestGlobalShortcuts::launch()
{
    auto app = std::make_unique<VedudedApp>();
    // The hooks are replaced before launching finishes, so a permission request is granted at
    // once, no browser opens and a quit request can't end the test process.
    app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app->openUrl = [](const QUrl&) {};
    app->terminate = [] {};
    app->applicationDidFinishLaunching();
    app->contentView()->setCurrentScript(rhythmScript(4));
    return app;
}

// Returns only once the helper has printed its ready line and its window has the focus. The line
// is left unread, so a test that wants the grab state can read it from m_holder afterwards.
void TestGlobalShortcuts::startFocusHolder(const QString& grabKeys)
{
    QStringList args{QStringLiteral("--hold-focus")};
    if (!grabKeys.isEmpty())
        args << grabKeys;
    m_holder.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(m_holder.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_holder.canReadLine(), 15000);
    const QString id = run(QStringLiteral("xdotool"), {"search", "--sync", "--name", "focus-holder"}).split(u'\n').first();
    QVERIFY(!id.isEmpty());
    run(QStringLiteral("xdotool"), {"windowfocus", "--sync", id});
    // The focus is the other client's: our own window would take plain keys itself.
    QCOMPARE(run(QStringLiteral("xdotool"), {"getwindowfocus"}), id);
}

void TestGlobalShortcuts::key(const QString& keys)
{
    // Without a window argument xdotool injects the press through the X test extension, so the
    // server handles it like a real key and passive grabs fire.
    run(QStringLiteral("xdotool"), {"key", keys});
}

void TestGlobalShortcuts::defaultKeysDriveATakeFromAnotherProgram()
{
    auto app = launch();
    startFocusHolder();
    GlobalShortcuts& engine = app->globalShortcuts()->engine();
    QCOMPARE(engine.backendName(), QStringLiteral("x11"));
    for (const QString& c : UserSettings::globalShortcutCommands())
        QCOMPARE(int(engine.state(c)), int(GlobalShortcuts::State::active));
    VedudedContentView* view = app->contentView();
    QSignalSpy sent(&app->commands(), &CommandSet::triggered);
    LogTail log;

    key(QStringLiteral("ctrl+alt+Down"));
    QTRY_COMPARE(view->currentIndex(), 1);
    key(QStringLiteral("ctrl+alt+Down"));
    QTRY_COMPARE(view->currentIndex(), 2);
    key(QStringLiteral("ctrl+alt+Up"));
    QTRY_COMPARE(view->currentIndex(), 1);
    key(QStringLiteral("ctrl+alt+space"));   // ready with a rhythm map: plays it
    QTRY_COMPARE(view->stage().kind, AppStage::Kind::playing);
    key(QStringLiteral("ctrl+alt+Escape"));
    QTRY_COMPARE(view->stage().kind, AppStage::Kind::ready);
    // Num Lock and Caps Lock on do not lose the keys.
    const int before = view->currentIndex();
    // X reports lock keys as extra modifier bits, and a grab matches only its exact modifiers, so
    // the shortcut must also be grabbed with those bits. Both locks are pressed again afterwards
    // to restore their state.
    key(QStringLiteral("Num_Lock"));
    key(QStringLiteral("Caps_Lock"));
    key(QStringLiteral("ctrl+alt+Down"));
    key(QStringLiteral("Num_Lock"));
    key(QStringLiteral("Caps_Lock"));
    // The index stops at 3, the last of the four lines; from 1 the press gives 2.
    QTRY_COMPARE(view->currentIndex(), std::min(before + 1, 3));
    QVERIFY(sent.size() >= 5);
    for (const QList<QVariant>& s : std::as_const(sent))
        QCOMPARE(s.at(1).value<CommandSource>(), CommandSource::hotkey);
    QTRY_VERIFY(log.text().contains(QStringLiteral("[hotkey] nextLine")));
    QVERIFY(log.text().contains(QStringLiteral("[hotkey] cancel")));
    // The other program still has the focus: nothing went through our window.
    QCOMPARE(run(QStringLiteral("xdotool"), {"getwindowfocus", "getwindowname"}), QStringLiteral("focus-holder"));

    // Released on exit: another client can take the same key afterwards.
    app.reset();
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-focus"), QStringLiteral("Ctrl+Alt+Down")});
    QVERIFY(second.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(second.canReadLine(), 15000);
    QCOMPARE(QString::fromUtf8(second.readLine()).trimmed(),
             QStringLiteral("ready %1").arg(int(GlobalShortcuts::State::active)));
    second.kill();
    second.waitForFinished(5000);
}

void TestGlobalShortcuts::keyHeldByAnotherProgramIsReported()
{
    // The holder starts before the app here, so its grab is in place when the app tries the same
    // key.
    startFocusHolder(QStringLiteral("Ctrl+Alt+Down"));
    QCOMPARE(QString::fromUtf8(m_holder.readLine()).trimmed(),
             QStringLiteral("ready %1").arg(int(GlobalShortcuts::State::active)));
    LogTail log;
    auto app = launch();
    GlobalShortcuts& engine = app->globalShortcuts()->engine();
    QCOMPARE(int(engine.state(QStringLiteral("nextLine"))), int(GlobalShortcuts::State::taken));
    QCOMPARE(int(engine.state(QStringLiteral("previousLine"))), int(GlobalShortcuts::State::active));
    QTRY_VERIFY(log.text().contains(QStringLiteral("Ctrl+Alt+Down is held by another program")));

    PreferencesContent prefs(app->preferencesChangeHandler());
    QCOMPARE(prefs.shortcutStateLabels.size(), 4);
    QVERIFY2(prefs.shortcutStateLabels[2]->text().contains(L(L10nKey::ctlStateTaken)),
             qPrintable(prefs.shortcutStateLabels[2]->text()));
    QVERIFY(prefs.shortcutStateLabels[1]->text().contains(L(L10nKey::ctlStateActive)));

    // Choosing another key in the row grabs it at once.
    prefs.shortcutEdits[2]->setKeySequence(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    // Row 2 is nextLine. The state is checked right after this call without waiting, so saving and
    // regrabbing must both finish inside it.
    prefs.shortcutEdited(2);
    QCOMPARE(UserSettings::shared().globalShortcut(QStringLiteral("nextLine")), QStringLiteral("Ctrl+Alt+N"));
    QCOMPARE(int(engine.state(QStringLiteral("nextLine"))), int(GlobalShortcuts::State::active));
    QVERIFY(prefs.shortcutStateLabels[2]->text().contains(L(L10nKey::ctlStateActive)));
    key(QStringLiteral("ctrl+alt+n"));
    QTRY_COMPARE(app->contentView()->currentIndex(), 1);
}

void TestGlobalShortcuts::clearedAndPedalKeys()
{
    // Both settings are stored before launch() so that the app starts with them.
    UserSettings::shared().setGlobalShortcut(QStringLiteral("nextLine"), QString());
    UserSettings::shared().setPedalKeysGlobal(true);
    auto app = launch();
    startFocusHolder();
    GlobalShortcuts& engine = app->globalShortcuts()->engine();
    QCOMPARE(int(engine.state(QStringLiteral("nextLine"))), int(GlobalShortcuts::State::cleared));
    VedudedContentView* view = app->contentView();
    key(QStringLiteral("ctrl+alt+Down"));   // cleared: nothing happens
    key(QStringLiteral("Next"));            // bare Page Down from a pedal
    QTRY_COMPARE(view->currentIndex(), 1);
    // QTRY_COMPARE stops at the first match, so a late second step would go unseen. Had the
    // cleared Ctrl+Alt+Down also counted, the index would reach 2 during this wait.
    QTest::qWait(200);
    QCOMPARE(view->currentIndex(), 1);
    key(QStringLiteral("Prior"));
    QTRY_COMPARE(view->currentIndex(), 0);

    // Turned off: Page Down is the other program's again.
    UserSettings::shared().setPedalKeysGlobal(false);
    // Runs the handler that the preferences use, so the running app applies the changed setting.
    app->preferencesChangeHandler()();
    key(QStringLiteral("Next"));
    // An absent reaction can't be polled for, so the test waits a fixed time and then expects the
    // index still at 0.
    QTest::qWait(300);
    QCOMPARE(view->currentIndex(), 0);
}

int main(int argc, char** argv)
{
    // Checked before anything else because the helper creates its own QApplication, of which a
    // process may have only one, and QTest would reject the unknown option.
    if (argc >= 2 && qstrcmp(argv[1], "--hold-focus") == 0)
        return holdFocus(argc, argv);
    QApplication app(argc, argv);
    TestGlobalShortcuts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalshortcuts.moc"
