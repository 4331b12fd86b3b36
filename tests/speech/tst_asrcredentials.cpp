// test-needs: keyring
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using Source = ASRCredentials::Source;

namespace {

// Result of one asynchronous call. The called flag tells a callback that never came from one that
// reported a failure.
struct Outcome {
    bool called = false;
    bool ok = false;
    QString error;
};

// secret-tool reads the item the way any other Secret Service client would.
std::optional<QString> secretToolLookup()
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("ai.lumora.veduded"),
                                            QStringLiteral("user"), QStringLiteral("asr.custom.accessToken")});
    // An item that does not exist also ends in a non-zero exit code, so nullopt covers both
    // "nothing stored" and "the tool failed".
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return std::nullopt;
    // The output is taken untrimmed, so blanks or line breaks stored along with a token would show
    // up in the comparison.
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray settingsFileBytes()
{
    // Pending changes are written out first, as the check is about the bytes on disk and not about
    // the values held in memory.
    QSettings().sync();
    QFile f(QSettings().fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder if needed and replaces the whole file. The file is closed when the function
// returns, so the content is complete before the credentials are read.
void writeSibling(const QByteArray& content)
{
    const QString path = ASRCredentials::kestrelnoteConfigPath();
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// siblingFile() and the "valid among other settings" row repeat these two values literally, so
// they have to change together.
const QByteArray validSibling = R"({"asr":{"volcengine":{"app_id":"2468013579","access_token":"sib_TOKEN_0123456789abcdefghijkl"}}})";

} // namespace

class TestASRCredentials : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storeReadAndClear_data();
    void storeReadAndClear();
    void settingsTokenIsReadAndMovedOnStore();
    void storeRejectsBlankValues_data();
    void storeRejectsBlankValues();
    void customSource_data();
    void customSource();
    void siblingFile_data();
    void siblingFile();
    void siblingFileIsAPipe();
    void sourceOrder_data();
    void sourceOrder();
    void readsFromAnotherThread();

private:
    Outcome store(const QString& appID, const QString& token);
    Outcome clear();
};

// Turns the callback interface into a plain call: it starts the store, runs the event loop until
// the callback has come, and hands back what it reported. After ten seconds without an answer the
// test is marked as failed and called is still false.
Outcome TestASRCredentials::store(const QString& appID, const QString& token)
{
    Outcome o;
    ASRCredentials::storeCustom(appID, token, [&o](bool ok, const QString& error) {
        o = {true, ok, error};
    });
    // On failure the QTRY macro executes a bare return, which is not allowed in a function
    // returning Outcome. The void lambda gives it something to return from.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(o.called, 10000); }();
    return o;
}

// Waits in the same way as store(), for the removal of the stored pair.
Outcome TestASRCredentials::clear()
{
    Outcome o;
    ASRCredentials::clearCustom([&o](bool ok, const QString& error) { o = {true, ok, error}; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(o.called, 10000); }();
    return o;
}

void TestASRCredentials::initTestCase()
{
    // These names decide which file a default-constructed QSettings opens, so they must be set
    // before the first use of the settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    QVERIFY2(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QStringLiteral("unix:")),
             "run through scripts/with-test-env keyring");
}

// Runs before each test function and each data row. It removes the three things a case can leave
// behind: the secret item, the settings and the sibling file.
void TestASRCredentials::init()
{
    const Outcome cleared = clear();
    QVERIFY(cleared.called && cleared.ok);
    QSettings().clear();
    QFile::remove(ASRCredentials::kestrelnoteConfigPath());
    // Asks a separate program as well, so the clean start does not rest on the word of the class
    // under test.
    QVERIFY(!secretToolLookup());
}

void TestASRCredentials::storeReadAndClear_data()
{
    QTest::addColumn<QString>("appIDIn");
    QTest::addColumn<QString>("tokenIn");
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QString>("token");
    QTest::newRow("plain") << "1234567890" << "abcDEF_0123456789abcdefghijklmnop" << "1234567890"
                           << "abcDEF_0123456789abcdefghijklmnop";
    // Blanks and line breaks at both ends are dropped on storing: "\t tok_en \r\n" is kept as
    // "tok_en". The next row shows that blanks inside a value stay.
    QTest::newRow("pasted with blanks and line breaks") << "  1234567890\n" << "\t tok_en \r\n" << "1234567890" << "tok_en";
    QTest::newRow("inner blanks kept") << "12 34" << "a b\tc" << "12 34" << "a b\tc";
    QTest::newRow("non-ASCII") << "应用" << "令牌-ü-🎙" << "应用" << "令牌-ü-🎙";
    // These characters have a meaning in an INI-style settings file and must still come back
    // unchanged.
    QTest::newRow("settings syntax in values") << "id=1,2;[x]" << "%40\"quote\"" << "id=1,2;[x]" << "%40\"quote\"";
    QTest::newRow("huge token") << "1" << QString(8192, QLatin1Char('t')) << "1" << QString(8192, QLatin1Char('t'));
}

void TestASRCredentials::storeReadAndClear()
{
    QFETCH(QString, appIDIn);
    QFETCH(QString, tokenIn);
    QFETCH(QString, appID);
    QFETCH(QString, token);

    const Outcome stored = store(appIDIn, tokenIn);
    QVERIFY2(stored.ok, qPrintable(stored.error));
    // The inner parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(ASRCredentials::fromUserDefaults(), (ASRCredentials{appID, token}));
    // Reading through another client shows that the token really sits in the Secret Service under
    // the expected attributes.
    QCOMPARE(secretToolLookup(), token);
    QCOMPARE(UserSettings::shared().value(ASRCredentials::appIDKey()).toString(), appID);
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
    const QByteArray file = settingsFileBytes();
    // Guards the next check: an empty or unreadable file would not contain the token either, so
    // the identifier must be found there first.
    QVERIFY2(file.contains("asr.custom.appID"), "the settings were written");
    QVERIFY2(!file.contains(token.toUtf8()), "the token is in the settings file");

    // Storing again replaces the token.
    QVERIFY(store(appID, QStringLiteral("second")).ok);
    QCOMPARE(secretToolLookup(), QStringLiteral("second"));

    const Outcome cleared = clear();
    QVERIFY2(cleared.ok, qPrintable(cleared.error));
    // After clearing, both halves are gone: the token from the Secret Service and the identifier
    // from the settings.
    QCOMPARE(ASRCredentials::fromUserDefaults(), std::nullopt);
    QVERIFY(!secretToolLookup());
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
    // Clearing what is not there is fine too.
    QVERIFY(clear().ok);
}

void TestASRCredentials::settingsTokenIsReadAndMovedOnStore()
{
    // Both values are put straight into the settings, past storeCustom(). As init() has left no
    // secret item, reading falls back to the token found there.
    UserSettings::shared().setValue(ASRCredentials::appIDKey(), QStringLiteral("1111111111"));
    UserSettings::shared().setValue(ASRCredentials::accessTokenKey(), QStringLiteral("old_cleartext_token"));
    QCOMPARE(ASRCredentials::fromUserDefaults(), (ASRCredentials{"1111111111", "old_cleartext_token"}));

    QVERIFY(store(QStringLiteral("2222222222"), QStringLiteral("new_secret_token")).ok);
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
    // Looks at the file as well as the key, since the old token must be gone from the disk too.
    QVERIFY(!settingsFileBytes().contains("old_cleartext_token"));
    QCOMPARE(ASRCredentials::fromUserDefaults(), (ASRCredentials{"2222222222", "new_secret_token"}));

    // A secret item wins over a token left in the settings by some other means.
    UserSettings::shared().setValue(ASRCredentials::accessTokenKey(), QStringLiteral("stray"));
    QCOMPARE(ASRCredentials::fromUserDefaults()->accessToken, QStringLiteral("new_secret_token"));
}

void TestASRCredentials::storeRejectsBlankValues_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QString>("token");
    QTest::newRow("empty id") << "" << "token";
    QTest::newRow("empty token") << "1234567890" << "";
    // Only blanks, so nothing is left after trimming and the token counts as empty.
    QTest::newRow("blank token") << "1234567890" << " \n\t";
    QTest::newRow("both blank") << "  " << "\r\n";
}

void TestASRCredentials::storeRejectsBlankValues()
{
    QFETCH(QString, appID);
    QFETCH(QString, token);
    // A good pair is stored first. Without it the test could not tell a rejected call that changes
    // nothing from one that wipes what was there.
    QVERIFY(store(QStringLiteral("9999999999"), QStringLiteral("kept_token")).ok);
    const Outcome o = store(appID, token);
    QVERIFY(!o.ok);
    QVERIFY(!o.error.isEmpty());
    // The earlier pair is untouched.
    QCOMPARE(ASRCredentials::fromUserDefaults(), (ASRCredentials{"9999999999", "kept_token"}));
}

void TestASRCredentials::customSource_data()
{
    QTest::addColumn<QVariant>("appID");          // invalid: key missing
    QTest::addColumn<QVariant>("settingsToken");
    QTest::addColumn<QString>("secretToken");     // null: no secret item
    QTest::addColumn<bool>("present");

    // An identifier alone is not a usable pair. The following rows reach the same result with an
    // empty token in the settings and with an empty one in the secret item.
    QTest::newRow("id without any token") << QVariant("1234567890") << QVariant() << QString() << false;
    QTest::newRow("id with empty settings token") << QVariant("1234567890") << QVariant("") << QString() << false;
    // An empty but non-null string: the item is written, with nothing in it. A null string means
    // no item is written at all.
    QTest::newRow("id with empty secret") << QVariant("1234567890") << QVariant() << QString("") << false;
    QTest::newRow("empty id") << QVariant("") << QVariant() << QString("tok") << false;
    // Tokens in both places do not help when the identifier is missing.
    QTest::newRow("no id, token stored") << QVariant() << QVariant("tok") << QString("tok") << false;
    // A list is not accepted as an identifier, even though a token is there.
    QTest::newRow("id is a list") << QVariant(QStringList{"12", "34"}) << QVariant("tok") << QString() << false;
    // Reading does not trim, unlike storing. Only an empty value makes the pair incomplete, so two
    // blanks and " \t" come back as they are.
    QTest::newRow("blanks only, used unchanged") << QVariant("  ") << QVariant(" \t") << QString() << true;
    QTest::newRow("secret token") << QVariant("1234567890") << QVariant() << QString("s3cret") << true;
}

void TestASRCredentials::customSource()
{
    QFETCH(QVariant, appID);
    QFETCH(QVariant, settingsToken);
    QFETCH(QString, secretToken);
    QFETCH(bool, present);

    if (!secretToken.isNull()) {
        // Writes the item through the store and then sets up the settings as the row wants.
        QVERIFY(store(QStringLiteral("x"), QStringLiteral("placeholder")).ok);
        // secret-tool writes the item directly because storeCustom() turns down an empty token,
        // which one of the rows needs.
        QProcess p;
        p.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=asr.custom.accessToken"),
                                                QStringLiteral("server"), QStringLiteral("ai.lumora.veduded"), QStringLiteral("user"),
                                                QStringLiteral("asr.custom.accessToken"), QStringLiteral("type"), QStringLiteral("plaintext")});
        p.write(secretToken.toUtf8());
        // secret-tool reads the secret up to the end of its input, so the channel has to be closed
        // before waiting for it to finish.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000) && p.exitCode() == 0);
        // The substitute text keeps a missing item apart from an empty one, which matters for the
        // row with the empty secret.
        QCOMPARE(secretToolLookup().value_or(QStringLiteral("<none>")), secretToken);
        // Storing the placeholder also saved "x" as the identifier. It is removed so that the row
        // without an identifier really has none.
        UserSettings::shared().remove(ASRCredentials::appIDKey());
    }
    if (appID.isValid())
        UserSettings::shared().setValue(ASRCredentials::appIDKey(), appID);
    if (settingsToken.isValid())
        UserSettings::shared().setValue(ASRCredentials::accessTokenKey(), settingsToken);

    const auto custom = ASRCredentials::fromUserDefaults();
    QCOMPARE(custom.has_value(), present);
    if (present) {
        QCOMPARE(custom->appID, appID.toString());
        // Where a secret item exists it supplies the token; otherwise the token comes from the
        // settings.
        QCOMPARE(custom->accessToken, secretToken.isNull() ? settingsToken.toString() : secretToken);
        QCOMPARE(ASRCredentials::resolve().source, Source::custom);
    } else {
        // init() has removed the sibling file, so an incomplete custom pair leaves only the
        // bundled credentials.
        QCOMPARE(ASRCredentials::resolve().source, Source::bundled);
    }
}

void TestASRCredentials::siblingFile_data()
{
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::addColumn<bool>("present");

    QTest::newRow("missing file") << QByteArray() << false;
    // Empty but not null, so a file of zero bytes is written, unlike in the row above.
    QTest::newRow("empty file") << QByteArray("") << false;
    QTest::newRow("not JSON") << QByteArray("app_id=1\naccess_token=2") << false;
    // Cuts off two of the three closing braces, which leaves the values readable but the document
    // unfinished.
    QTest::newRow("truncated JSON") << validSibling.left(validSibling.size() - 2) << false;
    QTest::newRow("top level array") << QByteArray("[" + validSibling + "]") << false;
    QTest::newRow("no asr") << QByteArray(R"({"volcengine":{"app_id":"1","access_token":"2"}})") << false;
    QTest::newRow("asr not an object") << QByteArray(R"({"asr":"volcengine"})") << false;
    QTest::newRow("no volcengine") << QByteArray(R"({"asr":{"other":{"app_id":"1","access_token":"2"}}})") << false;
    QTest::newRow("empty volcengine") << QByteArray(R"({"asr":{"volcengine":{}}})") << false;
    QTest::newRow("volcengine array") << QByteArray(R"({"asr":{"volcengine":[{"app_id":"1","access_token":"2"}]}})") << false;
    // The digits match those of the valid file, but a JSON number is not accepted in place of a
    // string.
    QTest::newRow("numeric app_id") << QByteArray(R"({"asr":{"volcengine":{"app_id":2468013579,"access_token":"t"}}})") << false;
    QTest::newRow("null token") << QByteArray(R"({"asr":{"volcengine":{"app_id":"1","access_token":null}}})") << false;
    QTest::newRow("missing token") << QByteArray(R"({"asr":{"volcengine":{"app_id":"1"}}})") << false;
    QTest::newRow("empty token") << QByteArray(R"({"asr":{"volcengine":{"app_id":"1","access_token":""}}})") << false;
    QTest::newRow("both empty") << QByteArray(R"({"asr":{"volcengine":{"app_id":"","access_token":""}}})") << false;
    // The keys are compared with their exact case.
    QTest::newRow("other key case") << QByteArray(R"({"ASR":{"Volcengine":{"App_ID":"1","Access_Token":"2"}}})") << false;
    QTest::newRow("valid") << validSibling << true;
    // Neither the order of the keys nor unrelated settings around them may matter.
    QTest::newRow("valid among other settings")
        << QByteArray(R"({"theme":"dark","asr":{"provider":"x","volcengine":{"access_token":"sib_TOKEN_0123456789abcdefghijkl",)"
                      R"("cluster":"c","app_id":"2468013579"}},"z":[1,2]})")
        << true;
}

void TestASRCredentials::siblingFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    // init() has already removed the file, so writing nothing is enough for the missing-file row.
    if (!content.isNull())
        writeSibling(content);
    const auto sibling = ASRCredentials::fromKestrelnote();
    QCOMPARE(sibling.has_value(), present);
    if (present)
        QCOMPARE(*sibling, (ASRCredentials{"2468013579", "sib_TOKEN_0123456789abcdefghijkl"}));
}

// A pipe under the sibling's name would block every resolution if it were opened.
void TestASRCredentials::siblingFileIsAPipe()
{
    const QString path = ASRCredentials::kestrelnoteConfigPath();
    // mkfifo() fails if the name is taken, so a leftover file is removed first.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!ASRCredentials::fromKestrelnote().has_value());
    QVERIFY(QFile::remove(path));
}

// The order checked is custom pair, then sibling file, then bundled credentials. A source is
// passed over unless it holds a complete pair.
void TestASRCredentials::sourceOrder_data()
{
    QTest::addColumn<bool>("customID");
    QTest::addColumn<bool>("customToken");
    QTest::addColumn<bool>("sibling");
    QTest::addColumn<int>("source");

    QTest::newRow("custom and sibling") << true << true << true << int(Source::custom);
    QTest::newRow("custom only") << true << true << false << int(Source::custom);
    // The identifier is there but its token is not, so the custom source is skipped and the
    // sibling file is used.
    QTest::newRow("half custom, sibling") << true << false << true << int(Source::kestrelnote);
    QTest::newRow("sibling only") << false << false << true << int(Source::kestrelnote);
    QTest::newRow("nothing") << false << false << false << int(Source::bundled);
}

void TestASRCredentials::sourceOrder()
{
    QFETCH(bool, customID);
    QFETCH(bool, customToken);
    QFETCH(bool, sibling);
    QFETCH(int, source);

    const ASRCredentials custom{"1357924680", "custom_token"};
    // store() saves both halves, so a row with a token but no identifier would have it removed
    // again below. For the half custom row only the identifier is written, straight into the
    // settings.
    if (customToken)
        QVERIFY(store(custom.appID, custom.accessToken).ok);
    if (!customID)
        UserSettings::shared().remove(ASRCredentials::appIDKey());
    else if (!customToken)
        UserSettings::shared().setValue(ASRCredentials::appIDKey(), custom.appID);
    if (sibling)
        writeSibling(validSibling);

    const ASRCredentials::Resolved resolved = ASRCredentials::resolve();
    QCOMPARE(int(resolved.source), source);
    // Built from the row's expected source, so the values are checked as well as the label. The
    // sibling file can be dereferenced because its rows have written a valid one.
    const ASRCredentials expected = source == int(Source::custom)        ? custom
                                    : source == int(Source::kestrelnote) ? *ASRCredentials::fromKestrelnote()
                                                                         : ASRCredentials::bundled();
    QCOMPARE(resolved.credentials, expected);
    // automatic() must pick the same pair as resolve(), without naming the source.
    QCOMPARE(ASRCredentials::automatic(), expected);
}

void TestASRCredentials::readsFromAnotherThread()
{
    QVERIFY(store(QStringLiteral("5555555555"), QStringLiteral("thread_token")).ok);
    std::optional<ASRCredentials> seen;
    // The result is written by the worker and read here only after the thread has finished, so no
    // lock is needed.
    QThread* worker = QThread::create([&seen] { seen = ASRCredentials::fromUserDefaults(); });
    worker->start();
    // The main thread keeps handling events while the worker reads. Calling wait() instead would
    // block it, and a read that depends on the main event loop could not finish.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    // A QThread may only be deleted once it has stopped, which the check above has established.
    delete worker;
    QCOMPARE(seen, (ASRCredentials{"5555555555", "thread_token"}));
}

// Creates a QCoreApplication, which gives the callbacks an event loop without needing a display.
QTEST_GUILESS_MAIN(TestASRCredentials)
#include "tst_asrcredentials.moc"
