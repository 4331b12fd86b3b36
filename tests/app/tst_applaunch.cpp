/*
 * Starts a VedudedApp inside the test process and follows the launch: what it logs and in which
 * order, which windows appear, and what happens after the main window or the app has gone.
 * quietApp() supplies an app whose outward calls are faked, and tests replace further ones before
 * calling applicationDidFinishLaunching(). If the welcome has been seen, the main window exists
 * when that call returns; otherwise it waits for the completion given to presentWelcome. Settings,
 * credentials and the welcome window are shared, so init() and cleanup() reset them around every
 * test.
 */
#include "app/AppLauncher.h"
#include "app/MainMenu.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"
#include "windows/ToolbarMiniButton.h"
#include "windows/WelcomeWindow.h"
#include "support/LogTail.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {


// Index of the first message at or after from that starts with prefix, or -1.
qsizetype indexOfPrefix(const QStringList& messages, const QString& prefix, qsizetype from = 0)
{
    for (qsizetype i = from; i < messages.size(); ++i) {
        if (messages[i].startsWith(prefix))
            return i;
    }
    return -1;
}

// Grants the permission within the call and swallows URLs and termination. terminations may be
// null; if given, the app keeps the pointer, so the counter must outlive the app.
std::unique_ptr<VedudedApp> quietApp(int* terminations = nullptr)
{
    auto app = std::make_unique<VedudedApp>();
    app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app->openUrl = [](const QUrl&) {};
    app->terminate = [terminations] {
        if (terminations)
            ++*terminations;
    };
    return app;
}

// Sees every top-level window of the process, hidden ones too, so tests that count windows compare
// with a number taken before their own launch.
QList<TransparentWindow*> mainWindows()
{
    QList<TransparentWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<TransparentWindow*>(w))
            found.append(t);
    }
    return found;
}

// Makes the folder first, since opening a QFile doesn't create it. cleanup() removes the file
// again.
void writeKestrelnote(const QByteArray& json)
{
    const QString path = ASRCredentials::kestrelnoteConfigPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

} // namespace

// Qt Test calls init() before and cleanup() after each test, and around every single row of a test
// with a _data table.
class TestAppLaunch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void laterLaunchLogsInOrderAndShowsWindow_data();
    void laterLaunchLogsInOrderAndShowsWindow();
    void permissionAnswerIsLoggedAfterLaunchReturns();
    void firstLaunchWaitsForWelcome();
    void realWelcomeIsTheOnlyWindowOnFirstLaunch();
    void welcomeCompletionAfterAppIsGoneDoesNothing();
    void closingMainWindowEndsProgram();
    void captureSettingAtCreation_data();
    void captureSettingAtCreation();
    void captureTogglePersistsIntoNextRun();
    void preferencesHandlerAppliesOpacityAndCapture();
};

void TestAppLaunch::initTestCase()
{
    AppLauncher::configureApplication();
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));   // never touch a real home
    L10n::shared().setLanguage(Language::en);
}

// The usual case is a later launch with default opacity and capture setting; tests of the first
// launch set the welcome flag back to false themselves.
void TestAppLaunch::init()
{
    UserSettings::shared().setHasSeenWelcome(true);
    UserSettings::shared().remove(QStringLiteral("allowScreenCapture"));
    UserSettings::shared().remove(QStringLiteral("opacity"));
}

void TestAppLaunch::cleanup()
{
    // Left open, the window would be reused by the next WelcomeWindow::present(), which then drops
    // the completion it is given. Closing counts as Skip and so runs the pending completion, whose
    // app has been destroyed with the test's locals.
    if (WelcomeWindow* w = WelcomeWindow::current())
        w->close();
    QFile::remove(ASRCredentials::kestrelnoteConfigPath());
    UserSettings::shared().remove(QStringLiteral("asr.custom.appID"));
    UserSettings::shared().remove(QStringLiteral("asr.custom.accessToken"));
}

void TestAppLaunch::laterLaunchLogsInOrderAndShowsWindow_data()
{
    QTest::addColumn<QByteArray>("kestrelnote");
    QTest::addColumn<QString>("customAppID");
    QTest::addColumn<QString>("customToken");
    QTest::addColumn<QString>("expectedCredentials");
    QTest::addColumn<QString>("secret");

    QTest::newRow("sibling file") << QByteArray(R"({"asr":{"volcengine":{"app_id":"7788990011","access_token":"kn_SECRET_token_42"}}})")
                                  << QString() << QString() << "ASR credentials: kestrelnote (app_id: 7788990011)"
                                  << "kn_SECRET_token_42";
    QTest::newRow("custom wins over sibling")
        << QByteArray(R"({"asr":{"volcengine":{"app_id":"1111111111","access_token":"kn_other"}}})")
        << "应用-42" << "custom_SECRET_ü_token" << "ASR credentials: custom (app_id: 应用-42)" << "custom_SECRET_ü_token";
    // A numeric app_id rules the file out although the token is present, so the bundled
    // credentials are used. The expected text stops before their id, as only the prefix is
    // compared.
    QTest::newRow("sibling app_id as number is refused")
        << QByteArray(R"({"asr":{"volcengine":{"app_id":7788990011,"access_token":"kn_SECRET_x"}}})") << QString()
        << QString() << "ASR credentials: bundled (app_id: " << "kn_SECRET_x";
}

void TestAppLaunch::laterLaunchLogsInOrderAndShowsWindow()
{
    QFETCH(QByteArray, kestrelnote);
    QFETCH(QString, customAppID);
    QFETCH(QString, customToken);
    QFETCH(QString, expectedCredentials);
    QFETCH(QString, secret);

    writeKestrelnote(kestrelnote);
    if (!customAppID.isEmpty()) {
        UserSettings::shared().setValue(QStringLiteral("asr.custom.appID"), customAppID);
        UserSettings::shared().setValue(QStringLiteral("asr.custom.accessToken"), customToken);
    }

    LogTail log;
    auto app = quietApp();
    app->applicationDidFinishLaunching();

    QVERIFY(app->window());
    QVERIFY(app->contentView());
    QVERIFY(app->window()->isVisible());
    QCOMPARE(app->window()->contentView(), app->contentView());
    QVERIFY(app->menu());

    const QString dataDir = QStringLiteral("Data dir: ") + ScriptStore::dataDirectoryPath();
    const QString rule(45, QChar(0x2500));
    const QStringList expected = {
        QStringLiteral("App launched · build ai.lumora.veduded"),
        QStringLiteral("Mic permission: "),
        dataDir,
        QStringLiteral("[window] capture protection wanted: on"),
        rule,
        QStringLiteral("Lumora Veduded v1.0.0"),
        rule,
        dataDir,
        expectedCredentials,
    };
    const QStringList messages = log.messages();
    qsizetype at = 0;
    // Each search starts after the previous hit: other messages may lie in between, but the order
    // is fixed. That also makes the repeated entries count: if the first rule is found at index 4,
    // the second has to be at 6 or later, behind the version line.
    for (const QString& prefix : expected) {
        const qsizetype found = indexOfPrefix(messages, prefix, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing in order: ") + prefix + u'\n' + messages.join(u'\n')));
        at = found + 1;
    }
    QVERIFY2(!log.text().contains(secret), "the access token reached the log");
}

void TestAppLaunch::permissionAnswerIsLoggedAfterLaunchReturns()
{
    LogTail log;
    auto app = quietApp();
    int asked = 0;
    app->requestMicrophonePermission = [&asked](std::function<void(bool)> done) {
        ++asked;
        done(false);
    };
    app->applicationDidFinishLaunching();
    QCOMPARE(asked, 0);   // queued, not run inside the launch
    QVERIFY(!log.text().contains(QStringLiteral("Mic permission after request")));

    // Runs the event loop until the queued request has been made. The fake answers within the same
    // call, so the log line is there once asked is 1.
    QTRY_COMPARE(asked, 1);
    const QStringList messages = log.messages();
    const qsizetype answer = indexOfPrefix(messages, QStringLiteral("Mic permission after request: denied"));
    QVERIFY(answer >= 0);
    QVERIFY(answer > indexOfPrefix(messages, QStringLiteral("ASR credentials: ")));
}

// The faked welcome only stores the completion, which lets the test look at the app between the
// launch and the end of the welcome.
void TestAppLaunch::firstLaunchWaitsForWelcome()
{
    UserSettings::shared().setHasSeenWelcome(false);
    const auto before = mainWindows().size();
    auto app = quietApp();
    std::function<void()> completion;
    int presented = 0;
    app->presentWelcome = [&](std::function<void()> done) {
        ++presented;
        completion = std::move(done);
    };
    app->applicationDidFinishLaunching();

    QCOMPARE(presented, 1);
    QVERIFY(!app->window());
    QVERIFY(!app->contentView());
    QVERIFY(!app->menu());
    QCOMPARE(mainWindows().size(), before);

    // Commands that forward to the main view are no-ops until it exists.
    const auto scripts = ScriptStore::shared().scripts().size();
    // invokeMethod() returning true shows only that the slot was found and called; the unchanged
    // number of scripts shows that none was added or deleted.
    for (const char* command : {"newScript", "editScript", "switchScript", "deleteScript", "startPractice", "playRhythm"})
        QVERIFY(QMetaObject::invokeMethod(app.get(), command));
    QCOMPARE(ScriptStore::shared().scripts().size(), scripts);

    QVERIFY(completion);
    completion();
    QVERIFY(app->window());
    QVERIFY(app->window()->isVisible());
    QVERIFY(app->menu());
    QCOMPARE(app->menu()->menus().size(), 3);

    // The main window is shown once per launch, however often the completion runs.
    completion();
    QCOMPARE(mainWindows().size(), before + 1);
}

// presentWelcome isn't replaced here, so the launch opens a real WelcomeWindow. It is still open
// at the end and is closed by cleanup().
void TestAppLaunch::realWelcomeIsTheOnlyWindowOnFirstLaunch()
{
    UserSettings::shared().setHasSeenWelcome(false);
    const auto before = mainWindows().size();
    auto app = quietApp();
    app->applicationDidFinishLaunching();
    QVERIFY(WelcomeWindow::current());
    QVERIFY(WelcomeWindow::current()->isVisible());
    QCOMPARE(mainWindows().size(), before);
    QVERIFY(!app->window());
}

// The inner block destroys the app while the completion lives on outside it, so the completion has
// to notice that its app has gone before it touches it.
void TestAppLaunch::welcomeCompletionAfterAppIsGoneDoesNothing()
{
    UserSettings::shared().setHasSeenWelcome(false);
    const auto before = mainWindows().size();
    std::function<void()> completion;
    {
        auto app = quietApp();
        app->presentWelcome = [&](std::function<void()> done) { completion = std::move(done); };
        app->applicationDidFinishLaunching();
    }
    QVERIFY(completion);
    completion();
    QCOMPARE(mainWindows().size(), before);
}

void TestAppLaunch::closingMainWindowEndsProgram()
{
    int terminations = 0;
    auto app = quietApp(&terminations);
    app->applicationDidFinishLaunching();
    QCOMPARE(terminations, 0);
    QVERIFY(app->window()->close());
    QCOMPARE(terminations, 1);
}

// The setting allows capture while the log line speaks of protection, so the two are opposite:
// true gives off, and false or an absent key gives on.
void TestAppLaunch::captureSettingAtCreation_data()
{
    QTest::addColumn<QVariant>("stored");   // invalid: key missing
    QTest::addColumn<QString>("expectedLine");

    const QString hidden = QStringLiteral("[window] capture protection wanted: on");
    const QString visible = QStringLiteral("[window] capture protection wanted: off");
    QTest::newRow("missing") << QVariant() << hidden;
    QTest::newRow("false") << QVariant(false) << hidden;
    QTest::newRow("true") << QVariant(true) << visible;
}

void TestAppLaunch::captureSettingAtCreation()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expectedLine);
    if (stored.isValid())
        UserSettings::shared().setValue(QStringLiteral("allowScreenCapture"), stored);

    LogTail log;
    auto app = quietApp();
    app->applicationDidFinishLaunching();
    const QStringList messages = log.messages();
    QCOMPARE(messages.count(expectedLine), 1);
    // The first message with this prefix has to be the expected one, so the opposite state was not
    // logged before it.
    QCOMPARE(indexOfPrefix(messages, QStringLiteral("[window] capture protection wanted: ")), messages.indexOf(expectedLine));
}

void TestAppLaunch::captureTogglePersistsIntoNextRun()
{
    UserSettings::shared().setAllowScreenCapture(false);
    {
        auto app = quietApp();
        app->applicationDidFinishLaunching();
        app->contentView()->toolCaptureTapped();
    }
    // The value is in the settings file itself, not only in this process.
    QSettings fresh(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumora"), QStringLiteral("Veduded"));
    QCOMPARE(fresh.value(QStringLiteral("allowScreenCapture")).toBool(), true);

    // Opened after the first app has gone, so that only the second launch can supply the line.
    LogTail log;
    auto next = quietApp();
    next->applicationDidFinishLaunching();
    QVERIFY(log.messages().contains(QStringLiteral("[window] capture protection wanted: off")));
}

void TestAppLaunch::preferencesHandlerAppliesOpacityAndCapture()
{
    auto app = quietApp();
    auto early = app->preferencesChangeHandler();
    {
        // Before the main window exists the handler still logs and touches nothing else.
        LogTail log;
        UserSettings::shared().setAllowScreenCapture(true);
        early();
        QVERIFY(log.messages().contains(QStringLiteral("[settings] capture protection wanted → off")));
    }

    app->applicationDidFinishLaunching();
    // init() removed the stored value, so this is the default. In steps of 1/255 the nearest to
    // 0.92 is 235/255, about 0.9216, well within the tolerance of 0.01.
    QVERIFY(qAbs(app->window()->windowOpacity() - 0.92) < 0.01);   // stored in 1/255 steps
    auto handler = app->preferencesChangeHandler();

    LogTail log;
    UserSettings::shared().setOpacity(0.4);
    UserSettings::shared().setAllowScreenCapture(false);
    handler();
    QVERIFY(qAbs(app->window()->windowOpacity() - 0.4) < 0.01);
    QVERIFY(log.messages().contains(QStringLiteral("[settings] capture protection wanted → on")));
    // The toolbar's capture button follows a change made in the preferences.
    const QString protectedTip = app->contentView()->toolButton(3)->toolTip();
    // The tip has to change when capture is allowed and return to the very same text afterwards,
    // so the button follows the setting in both directions.
    UserSettings::shared().setAllowScreenCapture(true);
    handler();
    QVERIFY(app->contentView()->toolButton(3)->toolTip() != protectedTip);
    UserSettings::shared().setAllowScreenCapture(false);
    handler();
    QCOMPARE(app->contentView()->toolButton(3)->toolTip(), protectedTip);

    app.reset();
    handler();   // holds the app weakly: nothing left to touch, no crash
}

// QTEST_MAIN supplies main(); the .moc include after it is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(TestAppLaunch)
#include "tst_applaunch.moc"
