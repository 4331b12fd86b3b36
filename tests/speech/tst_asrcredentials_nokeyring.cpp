/*
 * Checks how credentials are stored, read and cleared when the Secret Service cannot be reached. A
 * failed store must report a readable error and leave neither half of the pair behind, so that
 * resolving ends at the bundled credentials. A pair already in the settings can still be read, and
 * clearing removes it even though the clear itself reports failure. The settings are emptied only
 * once, before the first test, so each test has to leave them without a pair.
 */
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

// No session bus here, so no Secret Service: the token must never end up in the settings instead.
class TestASRCredentialsNoKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
        QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
        QSettings().clear();
    }

    void storeReportsFailureAndKeepsNothingInTheClear()
    {
        bool called = false;
        // Starts as true, so the later check passes only if the callback has really reported a
        // failure.
        bool ok = true;
        QString error;
        ASRCredentials::storeCustom(QStringLiteral("1234567890"), QStringLiteral("never_in_clear_text"),
                                    [&](bool o, const QString& e) {
                                        called = true;
                                        ok = o;
                                        error = e;
                                    });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
        QVERIFY(!ok);
        // No bus at all is no Secret Service either: plain words, not the bus's text.
        QCOMPARE(error, L(L10nKey::secretServiceMissing));
        // An error text may be shown or logged, so it must not carry the token.
        QVERIFY(!error.contains(QStringLiteral("never_in_clear_text")));

        // The file on disk is checked as well as the key, which would catch the token being
        // written under some other name.
        QSettings().sync();
        QFile file(QSettings().fileName());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QVERIFY(!bytes.contains("never_in_clear_text"));
        QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
        // No half pair: the identifier is kept back with the token.
        QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
        QCOMPARE(ASRCredentials::fromUserDefaults(), std::nullopt);
        // Bundled is the last choice, so this also needs an environment without a sibling file.
        QCOMPARE(ASRCredentials::resolve().source, ASRCredentials::Source::bundled);
    }

    void settingsTokenStillReadWithoutSecretService()
    {
        // Written directly to the settings, because storeCustom() cannot succeed here.
        UserSettings::shared().setValue(ASRCredentials::appIDKey(), QStringLiteral("1234567890"));
        UserSettings::shared().setValue(ASRCredentials::accessTokenKey(), QStringLiteral("left_by_an_old_version"));
        QCOMPARE(ASRCredentials::fromUserDefaults(), (ASRCredentials{"1234567890", "left_by_an_old_version"}));

        bool called = false;
        bool ok = true;
        ASRCredentials::clearCustom([&](bool o, const QString&) {
            called = true;
            ok = o;
        });
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
        QVERIFY(!ok);   // the secret store could not be reached
        // Failing to reach the secret store does not stop the settings from being cleaned: both
        // keys go, and nothing can be read afterwards.
        QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
        QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
        QCOMPARE(ASRCredentials::fromUserDefaults(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestASRCredentialsNoKeyring)
#include "tst_asrcredentials_nokeyring.moc"
