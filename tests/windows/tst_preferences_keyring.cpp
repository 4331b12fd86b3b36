// test-needs: keyring
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"
#include "windows/PreferencesContent.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

// Saving through the preferences window into a real, unlocked gnome-keyring.
namespace {

// Asks the keyring through the separate secret-tool program, so the check doesn't rely on the code
// under test reading back its own write. Output comes back untrimmed, which lets a stray space or
// line break in the stored token fail the comparison. A nonzero exit, as when no entry matches,
// gives nullopt.
std::optional<QString> secretToolLookup()
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                            QStringLiteral("ai.lumora.veduded"), QStringLiteral("user"),
                                            QStringLiteral("asr.custom.accessToken")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray settingsFileBytes()
{
    // Pending changes may still be only in memory; sync() writes them out so the bytes read below
    // are current.
    QSettings().sync();
    QFile f(QSettings().fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString siblingPath() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kestrelnote/config.json"); }

} // namespace

// Qt Test runs the private slots as tests, with init() before each data row as well as each plain
// test. save() sits outside that section so it isn't run as a test itself.
class TestPreferencesKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void saveStoresTrimmedPair_data();
    void saveStoresTrimmedPair();
    void emptyTokenClearsTheSavedPair();

private:
    void save(PreferencesContent* c);
};

void TestPreferencesKeyring::initTestCase()
{
    // These names decide which file a default-constructed QSettings uses, so they must be set
    // before the clear() below.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    QVERIFY2(!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QStringLiteral("disabled")),
             "needs a session bus with a Secret Service");
    QSettings().clear();
}

void TestPreferencesKeyring::init()
{
    bool done = false;
    // Clearing reports back through a callback, so the event loop has to run until done is set;
    // otherwise a row could start with the previous row's pair still stored.
    ASRCredentials::clearCustom([&](bool, const QString&) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QFile::remove(siblingPath());
}

void TestPreferencesKeyring::save(PreferencesContent* c)
{
    // The button doubles as the completion signal: the click must disable it before returning, and
    // it is enabled again once the save has finished.
    QTest::mouseClick(c->asrSaveButton, Qt::LeftButton);
    QVERIFY(!c->asrSaveButton->isEnabled());   // no second save while the first is on its way
    QTRY_VERIFY_WITH_TIMEOUT(c->asrSaveButton->isEnabled(), 10000);
}

void TestPreferencesKeyring::saveStoresTrimmedPair_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("storedID");
    QTest::addColumn<QString>("storedToken");
    QTest::addColumn<QString>("label");

    // The label shows at most the first eight characters of the stored ID, so 1234567890 becomes
    // 12345678….
    QTest::newRow("as typed") << "1234567890" << "abcDEF_0123456789abcdefghijklmno" << "1234567890"
                              << "abcDEF_0123456789abcdefghijklmno"
                              << "Current credential source: Custom (app_id: 12345678…)";
    QTest::newRow("spaces and a pasted line break") << "  1234567890 " << "tok_en\n" << "1234567890" << "tok_en"
                                                    << "Current credential source: Custom (app_id: 12345678…)";
    // Only the ends are trimmed: the space inside "a b" must survive. An ID shorter than eight
    // characters appears whole, still followed by the ellipsis.
    QTest::newRow("tabs and CRLF") << "\t9876\r\n" << "\r\n  a b  \t" << "9876" << "a b"
                                   << "Current credential source: Custom (app_id: 9876…)";
    QTest::newRow("ideographic spaces, non-ASCII") << "\u3000应用标识\u3000" << "\u3000令牌🔑\u3000" << "应用标识"
                                                    << "令牌🔑" << "Current credential source: Custom (app_id: 应用标识…)";
    QTest::newRow("huge token") << "1" << QString(20000, QLatin1Char('x')) << "1" << QString(20000, QLatin1Char('x'))
                                << "Current credential source: Custom (app_id: 1…)";
}

void TestPreferencesKeyring::saveStoresTrimmedPair()
{
    QFETCH(QString, appID);
    QFETCH(QString, token);
    QFETCH(QString, storedID);
    QFETCH(QString, storedToken);
    int changes = 0;
    // Counts calls to the window's callback; a credential save must leave it at zero.
    auto c = std::make_unique<PreferencesContent>([&] { ++changes; });
    c->asrAppIdField->setText(appID);
    c->asrTokenField->setText(token);
    save(c.get());

    QVERIFY2(c->asrErrorLabel->isHidden(), qPrintable(c->asrErrorLabel->text()));
    QCOMPARE(UserSettings::shared().value(ASRCredentials::appIDKey()).toString(), storedID);
    QCOMPARE(secretToolLookup(), std::optional<QString>(storedToken));
    // The token belongs in the keyring alone, so neither its settings key nor its text in the
    // settings file may exist.
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
    QVERIFY(!settingsFileBytes().contains(storedToken.toUtf8()));
    QTEST(c->asrSourceLabel->text(), "label");
    QCOMPARE(c->asrStatusIcon->text(), QStringLiteral("● Ready"));
    QCOMPARE(changes, 0);

    // A window opened later shows the saved pair, the token hidden.
    auto reopened = std::make_unique<PreferencesContent>([] {});
    // Nothing waits here, so the constructor must have filled both fields by the time it returns.
    QCOMPARE(reopened->asrAppIdField->text(), storedID);
    QCOMPARE(reopened->asrTokenField->text(), storedToken);
    QCOMPARE(reopened->asrTokenField->echoMode(), QLineEdit::Password);
    QCOMPARE(reopened->asrTokenField->displayText().contains(storedToken.left(3)), false);
}

void TestPreferencesKeyring::emptyTokenClearsTheSavedPair()
{
    // Opening a file for writing doesn't create missing directories.
    QDir().mkpath(QFileInfo(siblingPath()).path());
    QFile sibling(siblingPath());
    QVERIFY(sibling.open(QIODevice::WriteOnly));
    sibling.write(R"({"asr":{"volcengine":{"app_id":"2468013579","access_token":"sib_token"}}})");
    // Closing flushes the JSON to disk before the window below looks for it.
    sibling.close();

    auto c = std::make_unique<PreferencesContent>([] {});
    QVERIFY(c->asrSourceLabel->text().contains(QStringLiteral("Kestrelnote")));
    c->asrAppIdField->setText(QStringLiteral("1234567890"));
    c->asrTokenField->setText(QStringLiteral("kept_in_keyring"));
    save(c.get());
    QCOMPARE(secretToolLookup(), std::optional<QString>(QStringLiteral("kept_in_keyring")));
    // A saved custom pair takes precedence over the sibling file, which is still present.
    QVERIFY(c->asrSourceLabel->text().contains(QStringLiteral("Custom")));

    // The App ID stays in its field, but without a token both stored values go.
    c->asrTokenField->setText(QStringLiteral("  "));
    save(c.get());
    QVERIFY2(c->asrErrorLabel->isHidden(), qPrintable(c->asrErrorLabel->text()));
    QCOMPARE(secretToolLookup(), std::nullopt);
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
    // With the custom pair gone the source falls back to the sibling file, whose ID 2468013579 is
    // cut to 24680135, and the status stays ready.
    QCOMPARE(c->asrSourceLabel->text(), QStringLiteral("Current credential source: Kestrelnote (app_id: 24680135…)"));
    QCOMPARE(c->asrStatusIcon->text(), QStringLiteral("● Ready"));
}

QTEST_MAIN(TestPreferencesKeyring)
#include "tst_preferences_keyring.moc"
