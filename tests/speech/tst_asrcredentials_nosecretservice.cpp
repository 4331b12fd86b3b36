/*
 * Checks the message for a desktop whose session bus works but offers no Secret Service. The setup
 * writes a bus configuration into a temporary folder, starts a dbus-daemon with it, and points
 * this process at the address the daemon prints. The tests then try to store a pair in three
 * languages, expecting a failure with that language's catalog text and no trace of either value in
 * the settings. The address must be in the environment before the first use of the session bus,
 * since Qt keeps that connection for the whole process.
 */
#include "l10n/L10n.h"
#include "l10n/L10nCatalog.h"
#include "model/UserSettings.h"
#include "platform/SecretService.h"
#include "speech/ASRCredentials.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Needed for using the enum as a column type in the test table.
Q_DECLARE_METATYPE(Language)

// A private session bus of our own with nothing on it and nothing it could start (no service folders), as on
// a desktop without gnome-keyring or KWallet: saving credentials must say so in plain words.
class TestASRCredentialsNoSecretService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
        QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
        QVERIFY(m_dir.isValid());
        QFile config(m_dir.filePath(QStringLiteral("session.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // No <servicedir>: the bus can start nothing.
        const QString text = QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=%1</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n").arg(m_dir.path());
        config.write(text.toUtf8());
        // Closing flushes the text to disk, so the daemon finds a complete configuration.
        config.close();
        // With --nofork the daemon stays a direct child, which cleanupTestCase() can kill. The 1
        // is the file descriptor for the address: standard output, where it is read below.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted(5000));
        // The daemon prints its address once it is listening, so a full line also means that the
        // bus can be reached.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY2(address.startsWith("unix:"), address.constData());
        // Before anything in this process has opened the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Confirms the premise of the tests: the bus is there, but no Secret Service is on it and
        // none can be started.
        QVERIFY(!secretServiceAvailable());
    }

    void cleanupTestCase()
    {
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    void storeSaysWhatIsMissing_data()
    {
        QTest::addColumn<Language>("language");
        QTest::newRow("zh") << Language::zh;
        QTest::newRow("en") << Language::en;
        QTest::newRow("ja") << Language::ja;
    }

    void storeSaysWhatIsMissing()
    {
        QFETCH(Language, language);
        // The language is shared by the whole process, so it is set for each row before the store
        // creates its message.
        L10n::shared().setLanguage(language);
        bool called = false;
        bool ok = true;
        QString error;
        ASRCredentials::storeCustom(QStringLiteral("1234567890"), QStringLiteral("tok_never_in_clear_text"),
                                    [&](bool o, const QString& e) {
                                        called = true;
                                        ok = o;
                                        error = e;
                                    });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
        QVERIFY(!ok);
        // Compared with the catalog entry for the row's language, so a message left in another
        // language fails.
        QCOMPARE(error, L10nCatalog::shared()[language].value(L10nKey::secretServiceMissing));
        // Whatever the language, the text has to name something the user can install, and the next
        // check keeps D-Bus names out of it.
        QVERIFY(error.contains(QStringLiteral("gnome-keyring")));
        QVERIFY(!error.contains(QStringLiteral("org.freedesktop")));
        QVERIFY(!error.contains(QStringLiteral("tok_never_in_clear_text")));
        QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
        // The identifier is not saved either, so no half pair is left behind.
        QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
    }

private:
    // Members are destroyed in reverse order, so the process goes before the folder that holds its
    // socket and configuration.
    QTemporaryDir m_dir;
    QProcess m_bus;
};

QTEST_MAIN(TestASRCredentialsNoSecretService)
#include "tst_asrcredentials_nosecretservice.moc"
