/*
 * Checks, from tables of rows, which language a script is taken to be in, which recognizer is
 * chosen for it or why none is, and how the engine setting is stored. Qt Test calls each `_data`
 * slot first and then runs the slot of the same base name once per row. Enums travel through the
 * tables as int, which QFETCH and QCOMPARE handle without registration, and are cast back at the
 * call. The storage test works on the real QSettings store, so the application's identity is set
 * before any row runs.
 */
#include "model/UserSettings.h"
#include "speech/RecognizerChoice.h"

#include <QSettings>
#include <QtTest>

using RecognizerChoice::Engine;
using RecognizerChoice::TakeLanguage;
using Setting = UserSettings::AsrEngine;

class TestRecognizerChoice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void languageOf_data();
    void languageOf();
    void choose_data();
    void choose();
    void settingIsStoredAsText_data();
    void settingIsStoredAsText();
};

void TestRecognizerChoice::initTestCase()
{
    // A default-constructed QSettings finds its store from these names, so they must be set before
    // settingIsStoredAsText() uses one.
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setOrganizationDomain("lumora.ai");
    QCoreApplication::setApplicationName("Veduded");
}

void TestRecognizerChoice::languageOf_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("interfaceLanguage");
    QTest::addColumn<int>("expected");
    // In this row and the next five the interface language differs from the expected one, so code
    // that just fell back to the interface language would fail them.
    QTest::newRow("English") << QStringList{"Hello there.", "Second line"} << int(Language::zh) << int(TakeLanguage::english);
    QTest::newRow("Chinese with Latin words") << QStringList{"我们用 Qt 6 写程序"} << int(Language::en) << int(TakeLanguage::chinese);
    // Only は in the first line is kana and the second line is all Han, yet the whole script counts
    // as Japanese.
    QTest::newRow("Japanese: kana decides over Han") << QStringList{"今日は", "天気"} << int(Language::zh) << int(TakeLanguage::japanese);
    // Every line has to be looked at: stopping at "Intro" would give English, stopping at 漢字 would
    // give Chinese.
    QTest::newRow("Japanese in a later line") << QStringList{"Intro", "漢字", "カタカナ"} << int(Language::en) << int(TakeLanguage::japanese);
    QTest::newRow("full-width Latin is English") << QStringList{"ＡＢＣ"} << int(Language::ja) << int(TakeLanguage::english);
    QTest::newRow("Cyrillic is another language") << QStringList{"Привет"} << int(Language::en) << int(TakeLanguage::other);
    QTest::newRow("empty script: interface zh") << QStringList{} << int(Language::zh) << int(TakeLanguage::chinese);
    QTest::newRow("empty script: interface ja") << QStringList{} << int(Language::ja) << int(TakeLanguage::japanese);
    // Digits and punctuation belong to no language, so this script is treated like an empty one.
    QTest::newRow("digits and punctuation only: interface en") << QStringList{"1, 2, 3!"} << int(Language::en) << int(TakeLanguage::english);
}

void TestRecognizerChoice::languageOf()
{
    QFETCH(QStringList, lines);
    QFETCH(int, interfaceLanguage);
    QFETCH(int, expected);
    QCOMPARE(int(RecognizerChoice::languageOf(lines, Language(interfaceLanguage))), expected);
}

void TestRecognizerChoice::choose_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("engine");    // -1: refused
    QTest::addColumn<int>("refusal");   // L10nKey, when refused

    const int en = int(TakeLanguage::english), zh = int(TakeLanguage::chinese), ja = int(TakeLanguage::japanese),
              other = int(TakeLanguage::other);
    const int cloud = int(Engine::cloud), local = int(Engine::local);
    const int a = int(Setting::automatic), c = int(Setting::cloud), l = int(Setting::local);
    // The trailing 0 is a filler: choose() does not compare the refusal when an engine is
    // expected.
    QTest::newRow("auto, credentials: cloud even for English") << a << true << true << en << cloud << 0;
    QTest::newRow("auto, credentials: cloud for Chinese") << a << true << false << zh << cloud << 0;
    QTest::newRow("auto, none: English on this computer") << a << false << true << en << local << 0;
    // The local recognizer is present in this row and the next two, so the refusal can only come
    // from the language, and each kind of language has its own message.
    QTest::newRow("auto, none: Chinese needs the cloud") << a << false << true << zh << -1 << int(L10nKey::asrChineseNeedsCloud);
    QTest::newRow("auto, none: Japanese needs the cloud") << a << false << true << ja << -1 << int(L10nKey::asrJapaneseNeedsCloud);
    QTest::newRow("auto, none: other language") << a << false << true << other << -1 << int(L10nKey::asrLanguageNeedsCloud);
    // With the automatic setting a missing model gives asrNoRecognizer; the explicit local setting
    // below gives asrLocalUnavailable.
    QTest::newRow("auto, none, no model: English") << a << false << false << en << -1 << int(L10nKey::asrNoRecognizer);
    QTest::newRow("cloud with credentials") << c << true << true << en << cloud << 0;
    // An explicit choice is never swapped for the other engine: local would work here, and in the
    // "local, Chinese" row credentials exist, but both are refused.
    QTest::newRow("cloud without credentials") << c << false << true << en << -1 << int(L10nKey::asrCloudNeedsCredentials);
    QTest::newRow("local, English, credentials too") << l << true << true << en << local << 0;
    QTest::newRow("local, Chinese") << l << true << true << zh << -1 << int(L10nKey::asrLocalEnglishOnly);
    QTest::newRow("local, no model") << l << true << false << en << -1 << int(L10nKey::asrLocalUnavailable);
}

void TestRecognizerChoice::choose()
{
    QFETCH(int, setting);
    QFETCH(bool, credentials);
    QFETCH(bool, local);
    QFETCH(int, language);
    QFETCH(int, engine);
    QFETCH(int, refusal);
    const RecognizerChoice::Decision d =
        RecognizerChoice::choose(Setting(setting), credentials, local, TakeLanguage(language));
    QCOMPARE(int(d.language), language);
    if (engine < 0) {
        // Exactly one of engine and refusal is set. QVERIFY leaves the function on failure, so the
        // dereference below is reached only when there is a value.
        QVERIFY(!d.engine);
        QVERIFY(d.refusal);
        QCOMPARE(int(*d.refusal), refusal);
    } else {
        QVERIFY(d.engine);
        QCOMPARE(int(*d.engine), engine);
        QVERIFY(!d.refusal);
    }
}

void TestRecognizerChoice::settingIsStoredAsText_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("expected");
    QTest::newRow("auto") << "auto" << int(Setting::automatic);
    QTest::newRow("cloud") << "cloud" << int(Setting::cloud);
    QTest::newRow("local, other case and spaces") << " Local " << int(Setting::local);
    QTest::newRow("unknown reads as auto") << "whisper" << int(Setting::automatic);
    // A null QString stands for "no key at all"; the test removes the key for it instead of
    // storing an empty text.
    QTest::newRow("missing reads as auto") << QString() << int(Setting::automatic);
}

void TestRecognizerChoice::settingIsStoredAsText()
{
    QFETCH(QString, raw);
    QFETCH(int, expected);
    // Earlier rows leave a value behind, so the key has to be removed for the missing case to be
    // real.
    if (raw.isNull())
        QSettings().remove(UserSettings::asrEngineKey());
    else
        QSettings().setValue(UserSettings::asrEngineKey(), raw);
    // The value was written through a separate QSettings object, so the getter has to see that
    // change.
    QCOMPARE(int(UserSettings::shared().asrEngine()), expected);
    // Written back as the same text the setting is documented with.
    UserSettings::shared().setAsrEngine(Setting(expected));
    QSettings().sync();
    // Indexed by the enum value, so automatic, cloud and local must stay 0, 1 and 2. For "whisper"
    // the expected value is automatic, and words[0] requires that "auto" has replaced it in the
    // store.
    const QString words[] = {"auto", "cloud", "local"};
    QCOMPARE(QSettings().value(UserSettings::asrEngineKey()).toString(), words[expected]);
}

QTEST_MAIN(TestRecognizerChoice)
#include "tst_recognizerchoice.moc"
