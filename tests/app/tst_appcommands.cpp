/*
 * Sends commands to a VedudedApp and checks what they leave in the settings, on disk, in the log
 * and in the dialog. recordingApp() replaces the app's outward calls with lambdas that write into
 * a Recorder, so a test runs a command and then compares the Recorder with what it expects.
 * Settings, log and script store are shared by the whole process, so a test sets up the state it
 * depends on before it acts. Log checks take the log's size first and look only at messages after
 * it.
 */
#include "app/AppLauncher.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "platform/PlatformWords.h"
#include "support/LogTail.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Notes what the replaced calls were given. The lambdas hold it by reference, so it has to outlive
// the app: tests declare it first, and the app is destroyed before it.
struct Recorder {
    QList<QUrl> opened;
    int soundSettings = 0;
    int permissionRequests = 0;
    // Stays at -1 if no dialog ran, which keeps that case apart from a dialog that ran before any
    // request (0).
    int permissionRequestsDuringAlert = -1;
    QString alertText, alertInfo;
    QStringList alertButtons;
};

// The faked dialog returns alertResponse at once; the default 1002 is a response that leads to no
// further action. The faked permission request calls done(grant) before it returns, so no answer
// is left pending.
std::unique_ptr<VedudedApp> recordingApp(Recorder& r, int alertResponse = 1002, bool grant = true)
{
    auto app = std::make_unique<VedudedApp>();
    app->openUrl = [&r](const QUrl& url) { r.opened.append(url); };
    app->openSoundSettings = [&r] { ++r.soundSettings; };
    app->microphonePermissionStatus = [] { return QStringLiteral("未询问"); };
    app->requestMicrophonePermission = [&r, grant](std::function<void(bool)> done) {
        ++r.permissionRequests;
        done(grant);
    };
    app->runAlert = [&r, alertResponse](const QString& text, const QString& info, const QStringList& buttons) {
        r.alertText = text;
        r.alertInfo = info;
        r.alertButtons = buttons;
        r.permissionRequestsDuringAlert = r.permissionRequests;
        return alertResponse;
    };
    app->terminate = [] {};
    return app;
}

} // namespace

// Qt Test runs these slots in the order of declaration, initTestCase() first. A slot whose name
// ends in _data fills the table for the test of the same name, which then runs once per row.
class TestAppCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void everyCommandCanBeSentByName_data();
    void everyCommandCanBeSentByName();
    void fontMenuCommandsKeepTheirOwnBounds_data();
    void fontMenuCommandsKeepTheirOwnBounds();
    void fontMenuCommandReachesTheMainView();
    void openLogWritesPlaceholderOnlyWhenMissing_data();
    void openLogWritesPlaceholderOnlyWhenMissing();
    void folderCommandsOpenThenLog();
    void micStatusDialog_data();
    void micStatusDialog();
};

// The alert texts are compared in English, hence the fixed language. The welcome is marked as seen
// so that applicationDidFinishLaunching() builds the main window straight away. If the environment
// check fails, Qt Test runs none of the tests, so none gets to delete a log folder.
void TestAppCommands::initTestCase()
{
    AppLauncher::configureApplication();
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setHasSeenWelcome(true);
}

void TestAppCommands::everyCommandCanBeSentByName_data()
{
    QTest::addColumn<QByteArray>("command");
    for (const char* name : {"applicationDidFinishLaunching", "windowWillClose", "setupMenu", "showAbout",
                             "showPreferences", "showWelcome", "newScript", "editScript", "switchScript",
                             "deleteScript", "startPractice", "playRhythm", "increaseFontMenu", "decreaseFontMenu",
                             "openDataFolder", "openRecordingsFolder", "openLog", "showMicStatus"})
        QTest::newRow(name) << QByteArray(name);
}

// indexOfSlot() wants the full signature, such as showAbout(), and gives -1 for a name that isn't
// a slot without parameters.
void TestAppCommands::everyCommandCanBeSentByName()
{
    QFETCH(QByteArray, command);
    // Menu items and buttons send commands by name; a renamed slot would silently do nothing.
    const QMetaObject& meta = VedudedApp::staticMetaObject;
    QVERIFY2(meta.indexOfSlot(QMetaObject::normalizedSignature(command + "()")) >= 0, command.constData());
}

// Each step is 2 and is limited on one side only: up has a ceiling of 78, down a floor of 14. So
// 77 + 2 = 79 becomes 78 and 10 - 2 = 8 becomes 14, while 200 - 2 = 198 and 10 + 2 = 12 stand. A
// missing, zero, negative or non-numeric value counts as 28, giving 30 or 26.
void TestAppCommands::fontMenuCommandsKeepTheirOwnBounds_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<double>("expected");

    QTest::newRow("77 up") << QVariant(77.0) << true << 78.0;
    QTest::newRow("78 up stays") << QVariant(78.0) << true << 78.0;
    QTest::newRow("60 up passes the keys' bound") << QVariant(60.0) << true << 62.0;
    QTest::newRow("15 down") << QVariant(15.0) << false << 14.0;
    QTest::newRow("14 down stays") << QVariant(14.0) << false << 14.0;
    QTest::newRow("16 down passes the keys' bound") << QVariant(16.0) << false << 14.0;
    QTest::newRow("200 up pulled in") << QVariant(200.0) << true << 78.0;
    QTest::newRow("200 down pulled in") << QVariant(200.0) << false << 198.0;
    QTest::newRow("10 down pulled in") << QVariant(10.0) << false << 14.0;
    QTest::newRow("10 up has no lower bound") << QVariant(10.0) << true << 12.0;
    QTest::newRow("fraction up") << QVariant(27.5) << true << 29.5;
    QTest::newRow("missing up from default") << QVariant() << true << 30.0;
    QTest::newRow("zero down from default") << QVariant(0.0) << false << 26.0;
    QTest::newRow("negative up from default") << QVariant(-40.0) << true << 30.0;
    QTest::newRow("text up from default") << QVariant(QStringLiteral("huge")) << true << 30.0;
    QTest::newRow("max double up") << QVariant(std::numeric_limits<double>::max()) << true << 78.0;
}

void TestAppCommands::fontMenuCommandsKeepTheirOwnBounds()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, increase);
    QFETCH(double, expected);

    if (stored.isValid())
        UserSettings::shared().setValue(QStringLiteral("currentFontSize"), stored);
    else
        UserSettings::shared().remove(QStringLiteral("currentFontSize"));

    Recorder r;
    auto app = recordingApp(r);   // no main window: the setting still moves
    // invokeMethod() returns false if the slot isn't found; with the app in this thread it runs
    // directly, so the setting has moved before the next line.
    QVERIFY(QMetaObject::invokeMethod(app.get(), increase ? "increaseFontMenu" : "decreaseFontMenu"));
    QCOMPARE(UserSettings::shared().currentFontSize(), expected);
}

// Starts at 40, far from both limits, so the step to 42 is sure to change the size and with it the
// HTML of the line.
void TestAppCommands::fontMenuCommandReachesTheMainView()
{
    UserSettings::shared().setCurrentFontSize(40);
    Recorder r;
    auto app = recordingApp(r);
    app->applicationDidFinishLaunching();
    VedudedContentView* view = app->contentView();
    QVERIFY(view);
    const QString before = view->lineText(2).toHtml();
    app->increaseFontMenu();
    QCOMPARE(UserSettings::shared().currentFontSize(), 42.0);
    QVERIFY2(view->lineText(2).toHtml() != before, "the current line was not restyled at the new size");
}

void TestAppCommands::openLogWritesPlaceholderOnlyWhenMissing_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray placeholder = QStringLiteral("(Lumora 还没产生日志)").toUtf8();
    QTest::newRow("missing") << false << QByteArray() << placeholder;
    QTest::newRow("empty file is kept empty") << true << QByteArray() << QByteArray();
    QTest::newRow("existing log unchanged") << true << QByteArray("[x] INFO  a.cpp:1 hello\n")
                                            << QByteArray("[x] INFO  a.cpp:1 hello\n");
    // The length is given because the bytes contain a zero: without it the array would end after
    // the first two of its seven bytes.
    QTest::newRow("non-UTF-8 bytes unchanged") << true << QByteArray("\xff\xfe\x00 bin", 7)
                                               << QByteArray("\xff\xfe\x00 bin", 7);
}

void TestAppCommands::openLogWritesPlaceholderOnlyWhenMissing()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);

    const QString path = LumoraLogger::logPath();
    // Pending messages are written out first, so that they don't end up in the file prepared
    // below.
    LumoraLogger::shared().flush();
    QFile::remove(path);
    if (exists) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        // The log folder itself may not exist yet on a first run.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
    }

    Recorder r;
    auto app = recordingApp(r);
    app->openLog();

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), expected);
    QCOMPARE(r.opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    // A second call never touches what is there.
    app->openLog();
    f.seek(0);
    QCOMPARE(f.readAll(), expected);
    QCOMPARE(r.opened.size(), 2);
}

void TestAppCommands::folderCommandsOpenThenLog()
{
    Recorder r;
    auto app = recordingApp(r);
    const qint64 start = logSize();
    int linesBeforeOpening = -1;
    app->openUrl = [&](const QUrl& url) {
        // Each command's log line comes after the folder was handed over.
        const QString name = r.opened.isEmpty() ? QStringLiteral("openDataFolder") : QStringLiteral("openRecordingsFolder");
        // Nothing has been recorded at the first opening, so it looks for openDataFolder, and the
        // second for openRecordingsFolder. The largest count is kept: 0 means that neither name
        // was in the log when its folder was opened, and -1 that nothing was opened.
        linesBeforeOpening = std::max<int>(linesBeforeOpening, int(logMessagesSince(start).filter(name).size()));
        r.opened.append(url);
    };
    app->openDataFolder();
    app->openRecordingsFolder();

    QCOMPARE(linesBeforeOpening, 0);
    QCOMPARE(r.opened, (QList<QUrl>{ScriptStore::dataDirectoryURL(), ScriptStore::recordingsDirectoryURL()}));
    const QStringList messages = logMessagesSince(start);
    QVERIFY(messages.contains(QStringLiteral("[menu] openDataFolder: ") + ScriptStore::dataDirectoryPath()));
    QVERIFY(messages.contains(QStringLiteral("[menu] openRecordingsFolder: ")
                              + ScriptStore::recordingsDirectoryURL().toLocalFile()));
}

// 1000 asks for the permission once and logs the answer, 1001 opens the sound settings, and other
// values, such as 4711 or -1, do nothing. The same rows hold under both wordings, although the
// first button is labelled Check Again outside macOS.
void TestAppCommands::micStatusDialog_data()
{
    QTest::addColumn<int>("response");
    QTest::addColumn<bool>("grant");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<int>("expectedSettings");
    QTest::addColumn<QString>("expectedLine");   // empty: no [manual] line

    QTest::newRow("request, granted") << 1000 << true << 1 << 0 << "[manual] mic permission request → true";
    QTest::newRow("request, refused") << 1000 << false << 1 << 0 << "[manual] mic permission request → false";
    QTest::newRow("open settings") << 1001 << true << 0 << 1 << QString();
    QTest::newRow("close") << 1002 << true << 0 << 0 << QString();
    QTest::newRow("unknown response") << 4711 << true << 0 << 0 << QString();
    QTest::newRow("negative response") << -1 << true << 0 << 0 << QString();
}

void TestAppCommands::micStatusDialog()
{
    QFETCH(int, response);
    QFETCH(bool, grant);
    QFETCH(int, expectedRequests);
    QFETCH(int, expectedSettings);
    QFETCH(QString, expectedLine);

    Recorder r;
    auto app = recordingApp(r, response, grant);
    const qint64 start = logSize();
    app->showMicStatus();

    QCOMPARE(r.alertText, QStringLiteral("Microphone permission: 未询问"));
    // macOS has a per-application record permission and a privacy pane; elsewhere there is nothing to grant.
    const bool mac = platformWording() == PlatformWording::mac;
    const QString advice = mac ? QStringLiteral("If denied, go to:\nSystem Settings → Privacy & Security → Microphone → "
                                                "enable Lumora Veduded.\n\nIf not asked yet, tap Request Permission below.")
                               : QStringLiteral("If denied, the system offers this program no microphone: connect one, "
                                                "then check in the system’s sound settings that it is the input device "
                                                "and is not muted.\n\nThere is no permission to ask for here: the "
                                                "program records whenever the system offers a microphone.");
    QCOMPARE(r.alertInfo,
             advice + QStringLiteral("\n\n") + ScriptStore::dataDirectoryPath() + u'\n' + LumoraLogger::logPath());
    const QStringList buttons = mac ? QStringList{QStringLiteral("Request Permission"),
                                                  QStringLiteral("Open System Settings"), QStringLiteral("Close")}
                                    : QStringList{QStringLiteral("Check Again"), QStringLiteral("Open Sound Settings"),
                                                  QStringLiteral("Close")};
    QCOMPARE(r.alertButtons, buttons);
    // The first count was copied inside the dialog, the second is read after showMicStatus() has
    // returned, so the request must be waiting in the event loop.
    QCOMPARE(r.permissionRequestsDuringAlert, 0);
    QCOMPARE(r.permissionRequests, 0);   // asked only once the dialog has gone

    // Runs the event loop until the count fits. Where 0 is expected it succeeds at once, so
    // qWait(0) lets a queued request run before the count is compared again.
    QTRY_COMPARE(r.permissionRequests, expectedRequests);
    QTest::qWait(0);
    QCOMPARE(r.permissionRequests, expectedRequests);
    QCOMPARE(r.soundSettings, expectedSettings);
    QVERIFY(r.opened.isEmpty());
    const QStringList manual = logMessagesSince(start).filter(QStringLiteral("[manual]"));
    QCOMPARE(manual, expectedLine.isEmpty() ? QStringList() : QStringList{expectedLine});
}

QTEST_MAIN(TestAppCommands)
#include "tst_appcommands.moc"
