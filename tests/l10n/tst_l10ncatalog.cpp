/*
 * Checks the stored texts against the key enumeration, the three languages and the fallback rules
 * of lookup(). The sweeps walk allKeys() over L10nCatalog::shared() and prove that texts exist and
 * carry matching placeholders. The table tests pin exact characters: Qt Test runs a slot once for
 * each row that its _data() twin has filled in. The fallback test builds small catalogues of its
 * own, so it does not depend on the shipped wording. A new key with a placeholder also has to be
 * entered in the expected set of placeholdersAgreeAcrossLanguages().
 */
#include "l10n/L10nCatalog.h"
#include "l10n/L10nKey.h"
#include "platform/PlatformWords.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

// Readable failure messages: found by argument-dependent lookup from QCOMPARE.
char* toString(Language language)
{
    // Qt Test frees the returned text with delete[], so it needs a copy made by qstrdup(); the
    // buffer behind qPrintable() is gone once this statement ends.
    return qstrdup(qPrintable(languageRawValue(language)));
}

char* toString(L10nKey key)
{
    return qstrdup(qPrintable(l10nKeyRawValue(key)));
}

namespace {

// The order counts, because everyLanguageHoldsEveryKey() compares the whole list with the
// catalogue's keys(). Auto is left out: the shared catalogue must hold no map for it.
const QList<Language> kCatalogLanguages{Language::zh, Language::en, Language::ja};

QList<L10nKey> allKeys()
{
    QList<L10nKey> keys;
    // Relies on the enumerators running from 0 to kL10nKeyCount - 1 without gaps.
    // keyRawValuesAreTheCaseNames() compares the result with the names in the header.
    for (int i = 0; i < kL10nKeyCount; ++i)
        keys << static_cast<L10nKey>(i);
    return keys;
}

// The format directives of a text, in order; "%%" counts as one.
QStringList directives(const QString& text)
{
    QStringList found;
    // Matches a percent sign and the one character after it, without overlap: "%d of %%" gives
    // "%d" and "%%", and "%%d" gives only "%%". A percent sign at the very end of a text or before
    // a line break is not found.
    static const QRegularExpression directive(u"%."_s);
    for (auto it = directive.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

class TestL10nCatalog : public QObject {
    Q_OBJECT
private slots:
    void keyRawValuesAreTheCaseNames();
    void everyLanguageHoldsEveryKey();
    void placeholdersAgreeAcrossLanguages();
    void exactTexts_data();
    void exactTexts();
    void sameTextInEveryLanguage_data();
    void sameTextInEveryLanguage();
    void lookupFallback_data();
    void lookupFallback();
};

// Takes the case names from the header's text and expects the raw values of keys 0, 1, 2 and so on
// to be the same names in the same order.
void TestL10nCatalog::keyRawValuesAreTheCaseNames()
{
    // Read the enumeration from its header so that a reordered or renamed case cannot slip past.
    QFile header(QStringLiteral(VEDUDED_SOURCE_DIR "/src/l10n/L10nKey.h"));
    QVERIFY2(header.open(QIODevice::ReadOnly), qPrintable(header.errorString()));
    const QString source = QString::fromUtf8(header.readAll());
    // The header must spell the opening exactly like this, with one space before the brace;
    // otherwise begin is -1 and the check below fails. The first "};" after it ends the
    // enumeration.
    const qsizetype begin = source.indexOf(u"enum class L10nKey {"_s);
    const qsizetype end = source.indexOf(u"};"_s, begin);
    QVERIFY(begin >= 0 && end > begin);
    QStringList caseNames;
    // Counts one case per line, indented and followed directly by a comma. "    btnPause," yields
    // btnPause, whereas a case with "= 5", a last case without a comma or a second case on the
    // same line is missed, and the size comparison then fails.
    static const QRegularExpression caseLine(u"^\\s+(\\w+),"_s, QRegularExpression::MultilineOption);
    for (auto it = caseLine.globalMatch(source.mid(begin, end - begin)); it.hasNext();)
        caseNames << it.next().captured(1);

    // A fixed lower bound that does not depend on kL10nKeyCount, so a count and an enumeration
    // that shrink together still fail.
    QVERIFY(caseNames.size() >= 123);
    QCOMPARE(caseNames.size(), kL10nKeyCount);
    QStringList rawValues;
    for (L10nKey key : allKeys())
        rawValues << l10nKeyRawValue(key);
    QCOMPARE(rawValues, caseNames);
    QCOMPARE(l10nKeyRawValue(L10nKey::btnPause), u"btnPause"_s);
    QCOMPARE(l10nKeyRawValue(L10nKey::prefsOpenLog), u"prefsOpenLog"_s);
    // One past the last key and one before the first: values outside the enumeration must give an
    // empty name.
    QCOMPARE(l10nKeyRawValue(static_cast<L10nKey>(kL10nKeyCount)), QString());
    QCOMPARE(l10nKeyRawValue(static_cast<L10nKey>(-1)), QString());
}

void TestL10nCatalog::everyLanguageHoldsEveryKey()
{
    const L10nCatalog::Map& catalog = L10nCatalog::shared();
    QCOMPARE(catalog.keys(), kCatalogLanguages);
    // Both calls must return the same object, not a catalogue built anew each time.
    QVERIFY(&catalog == &L10nCatalog::shared());

    for (Language language : kCatalogLanguages) {
        const L10nCatalog::Texts& texts = catalog[language];
        // Together with contains() for each key below, the equal size rules out entries that
        // belong to no enumerator.
        QCOMPARE(texts.size(), kL10nKeyCount);
        for (L10nKey key : allKeys()) {
            // Names the failing pair, for example "btnPause ja", since the loop would otherwise
            // hide where it stopped.
            const QString context = l10nKeyRawValue(key) + u' ' + languageRawValue(language);
            QVERIFY2(texts.contains(key), qPrintable(context));
            const QString text = texts.value(key);
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(context));
            // Spaces count only inside a text, as between the items of a hint; none may stand at
            // either end.
            QVERIFY2(text == text.trimmed(), qPrintable(context));
            // A transcription that kept the two characters of "\n" instead of a line break.
            QVERIFY2(!text.contains(u'\\'), qPrintable(context));
            // The ASCII double quote is barred in all three languages; the Chinese micStatusDenied
            // uses corner brackets instead.
            QVERIFY2(!text.contains(u'"'), qPrintable(context));
            // For a key the language holds, lookup() must return its own text and not the English
            // one.
            QCOMPARE(L10nCatalog::lookup(catalog, language, key), text);
        }
    }
}

// English sets the pattern. The other languages need the same directives in the same order, so "%d
// ... %@" against an English "%@ ... %d" fails even though both hold the same two.
void TestL10nCatalog::placeholdersAgreeAcrossLanguages()
{
    const L10nCatalog::Map& catalog = L10nCatalog::shared();
    QSet<QString> withPlaceholders;
    for (L10nKey key : allKeys()) {
        const QStringList english = directives(catalog[Language::en].value(key));
        for (Language language : {Language::zh, Language::ja})
            QVERIFY2(directives(catalog[language].value(key)) == english,
                     qPrintable(l10nKeyRawValue(key) + u' ' + languageRawValue(language)));
        // Also catches a percent sign that was not doubled: "5% more" yields "% ", which is none
        // of the three allowed forms.
        for (const QString& directive : english)
            QVERIFY2(directive == u"%@"_s || directive == u"%d"_s || directive == u"%%"_s, qPrintable(directive));
        if (!english.isEmpty())
            withPlaceholders << l10nKeyRawValue(key);
    }
    // Compared as a whole set, so a key that gains its first directive or loses its last one fails
    // until this list follows. A key whose only directive is "%%" belongs here too.
    QSet<QString> expected{u"btnAligning"_s, u"menuAbout"_s, u"menuQuit"_s, u"micStatusTitle"_s,
                           u"deleteScriptInfo"_s};
    expected << u"scriptDraftTitle"_s;
    // >>> captions
    expected.unite(QSet<QString>{u"exportFailed"_s, u"importFilterScripts"_s, u"importUnreadable"_s,
                                 u"importTooLarge"_s, u"importBrokenArchive"_s, u"importBrokenXml"_s,
                                 u"importInvalidText"_s, u"importBinary"_s, u"importNoText"_s,
                                 u"importBrokenTimes"_s, u"cliUnknownCommand"_s, u"cliBadFormat"_s,
                                 u"cliUnknownId"_s, u"cliUnknownTitle"_s, u"cliAmbiguousTitle"_s,
                                 u"cliNoRhythm"_s, u"cliWriteFailed"_s, u"cliImported"_s, u"cliStoreFailed"_s});
    // <<< captions
    // >>> capture
    expected.unite(QSet<QString>{u"welcomePrivacyCloudDesc"_s, u"welcomePrivacyLocalDesc"_s, u"aboutPrivacyCloud"_s,
                                 u"aboutPrivacyLocal"_s, u"prefsAsrAudioGoesTo"_s, u"prefsAsrAudioStaysLocal"_s,
                                 u"prefsCaptureStatusFailed"_s});
    // <<< capture
    // >>> control
    expected << u"ctlStateActiveAs"_s << u"ctlRemoteUseAddress"_s << u"ctlRemoteListenFailed"_s
             << u"ctlRemoteSecretFailed"_s << u"ctlRemoteAddressForPhones"_s;
    // <<< control
    // >>> presentation
    expected << u"hintReadyResumeRhythm"_s << u"topLineOfTotal"_s;
    // <<< presentation
    // >>> rig
    expected << u"paceWordsValue"_s << u"paceCharactersValue"_s << u"takeSpeedValue"_s << u"prefsCountdownSeconds"_s;
    expected << u"menuPresentScreen"_s << u"noticePresentScreenGone"_s;
    // <<< rig
    // >>> errors
    expected << u"asrServiceRefused"_s;
    // <<< errors
    // >>> robustness
    expected << u"scriptNotSaved"_s << u"scriptsNotSaved"_s;
    // <<< robustness
    QCOMPARE(withPlaceholders, expected);
}

void TestL10nCatalog::exactTexts_data()
{
    // The column types and names have to match the QFETCH lines of exactTexts(), or Qt Test aborts
    // on the mismatch.
    QTest::addColumn<Language>("language");
    QTest::addColumn<L10nKey>("key");
    QTest::addColumn<QString>("expected");

    // Escapes mark the characters that look alike on screen.
    QTest::newRow("two spaces before the key hint")
        << Language::zh << L10nKey::tooltipPrevLine << u"\u4E0A\u4E00\u53E5  \u2191"_s;
    QTest::newRow("four spaces between hint items")
        << Language::en << L10nKey::hintPlaying << u"Space pause    \u2191\u2193 prev/next    Esc stop"_s;
    QTest::newRow("command glyph hint") << Language::ja << L10nKey::hintReadyWithScript
                                        << u"\u2318E 原稿を編集    \u2318O 原稿を切替    \u2318, 環境設定"_s;
    // Ranges take U+2013 in English and U+301C in Japanese; a plain hyphen or the similar
    // full-width tilde does not pass.
    QTest::newRow("en dash") << Language::en << L10nKey::hintAligning << u"Usually 5\u201310 seconds"_s;
    QTest::newRow("wave dash") << Language::ja << L10nKey::hintAligning << u"通常 5\u301C10 秒"_s;
    // Chinese texts mix ASCII and full-width punctuation: this one has an ASCII colon, the next
    // row U+FF1A. Evening them out across the catalogue would break one of the two.
    QTest::newRow("ASCII colon and middle dot")
        << Language::zh << L10nKey::hintReadyEmpty << u"提示:30 秒到 2 分钟最准 \u00B7 安静环境效果最好"_s;
    QTest::newRow("full-width colon") << Language::zh << L10nKey::tooltipCaptureProtect << u"录屏保护\uFF1A已隐藏"_s;
    QTest::newRow("ASCII comma in Chinese")
        << Language::zh << L10nKey::promptSayItOut << u"说一段话,AI 帮你整理成带节奏的稿子"_s;
    QTest::newRow("doubled em dash")
        << Language::zh << L10nKey::prefsAllowCaptureHint << u"默认关闭\u2014\u2014你录视频时这个窗口不会出现在画面里"_s;
    QTest::newRow("em dash in English") << Language::en << L10nKey::alertEmptyScript
                                        << u"Script is empty \u2014 nothing to play"_s;
    QTest::newRow("blank line") << Language::en << L10nKey::errorMicDenied
                                << u"Microphone access denied.\n\nGo to System Settings \u2192 Privacy & Security "
                                   u"\u2192 Microphone \u2192 enable Lumora Veduded, then restart."_s;
    // Outside macOS the row takes the text without the privacy pane (no per-application permission there).
    QTest::newRow("line break and corner brackets")
        << Language::zh << L10nKey::micStatusDenied
        << (platformWording() == PlatformWording::mac
                ? u"如果显示\u300C已拒绝\u300D，需要去：\n系统设置 \u2192 隐私与安全 \u2192 麦克风 \u2192 勾选\u300CLumora Veduded\u300D。"_s
                : u"如果显示\u300C已拒绝\u300D，说明系统没有向本程序提供麦克风：请接上麦克风，再到系统的声音设置里确认它是输入设备且没有静音。"_s);
    QTest::newRow("full-width parentheses") << Language::ja << L10nKey::prefsAsrSectionTitle
                                            << u"音声認識\uFF08ASR\uFF09設定"_s;
    QTest::newRow("ASCII parentheses") << Language::zh << L10nKey::dialogContent << u"内容(每行一句话)"_s;
    QTest::newRow("ellipsis") << Language::en << L10nKey::menuPreferences << u"Preferences\u2026"_s;
    // The directive is still unfilled, because the test reads the stored text and nothing is
    // substituted.
    QTest::newRow("placeholder after text") << Language::ja << L10nKey::menuQuit << u"%@ を終了"_s;
    QTest::newRow("menuFile names the script menu") << Language::en << L10nKey::menuFile << u"Script"_s;
    // prefsAccentAmber has to read "Violet", so a text cannot be worked out from the name of its
    // key.
    QTest::newRow("accent key names differ from colours") << Language::en << L10nKey::prefsAccentAmber
                                                           << u"Violet"_s;
    QTest::newRow("last key") << Language::ja << L10nKey::prefsOpenLog << u"ログファイルを開く"_s;
}

void TestL10nCatalog::exactTexts()
{
    QFETCH(Language, language);
    QFETCH(L10nKey, key);
    QFETCH(QString, expected);
    // Reads the language's own map instead of calling lookup(), whose English fallback could hide
    // a missing translation.
    QCOMPARE(L10nCatalog::shared()[language].value(key), expected);
}

void TestL10nCatalog::sameTextInEveryLanguage_data()
{
    QTest::addColumn<L10nKey>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("appName") << L10nKey::appName << u"Lumora"_s;
    QTest::newRow("stageReady") << L10nKey::stageReady << u"READY"_s;
    QTest::newRow("stageRecording") << L10nKey::stageRecording << u"RECORDING"_s;
    QTest::newRow("stagePlaying") << L10nKey::stagePlaying << u"PLAYING"_s;
    QTest::newRow("stageAligning") << L10nKey::stageAligning << u"ALIGNING"_s;
    QTest::newRow("aboutTitle") << L10nKey::aboutTitle << u"Lumora \u00B7 Veduded"_s;
    QTest::newRow("aboutCopyright") << L10nKey::aboutCopyright << u"\u00A9 2026 Lumora"_s;
}

void TestL10nCatalog::sameTextInEveryLanguage()
{
    QFETCH(L10nKey, key);
    QFETCH(QString, expected);
    // The languages are looped over here rather than given as a column, so a row ends at the first
    // language that differs.
    for (Language language : kCatalogLanguages)
        QCOMPARE(L10nCatalog::shared()[language].value(key), expected);
}

void TestL10nCatalog::lookupFallback_data()
{
    QTest::addColumn<L10nCatalog::Map>("catalog");
    QTest::addColumn<Language>("language");
    QTest::addColumn<L10nKey>("key");
    QTest::addColumn<QString>("expected");

    // Japanese lacks appName, Chinese is absent, prefsOpenLog is nowhere.
    L10nCatalog::Map partial;
    partial[Language::en] = {{L10nKey::appName, u"App"_s}, {L10nKey::btnPause, u"Pause"_s}};
    partial[Language::ja] = {{L10nKey::btnPause, u"一時停止"_s}};
    L10nCatalog::Map noEnglish;
    noEnglish[Language::ja] = {{L10nKey::btnPause, u"一時停止"_s}};

    QTest::newRow("own text") << partial << Language::ja << L10nKey::btnPause << u"一時停止"_s;
    QTest::newRow("missing key falls back to English") << partial << Language::ja << L10nKey::appName << u"App"_s;
    QTest::newRow("missing language falls back to English")
        << partial << Language::zh << L10nKey::btnPause << u"Pause"_s;
    QTest::newRow("auto has no map") << partial << Language::Auto << L10nKey::btnPause << u"Pause"_s;
    // When neither the language nor English has the key, the result is its raw name in square
    // brackets.
    QTest::newRow("missing everywhere") << partial << Language::ja << L10nKey::prefsOpenLog << u"[prefsOpenLog]"_s;
    QTest::newRow("no English map") << noEnglish << Language::ja << L10nKey::appName << u"[appName]"_s;
    QTest::newRow("empty catalog") << L10nCatalog::Map() << Language::en << L10nKey::btnAligning
                                   << u"[btnAligning]"_s;
    // Presence decides, not content: the key has an entry, so its empty text is returned and not
    // "[btnPause]".
    QTest::newRow("empty text is still a text")
        << L10nCatalog::Map{{Language::en, {{L10nKey::btnPause, QString()}}}} << Language::en << L10nKey::btnPause
        << QString();
}

void TestL10nCatalog::lookupFallback()
{
    QFETCH(L10nCatalog::Map, catalog);
    QFETCH(Language, language);
    QFETCH(L10nKey, key);
    QFETCH(QString, expected);
    // lookup() works on the catalogue passed to it, which is what lets the rows leave out keys and
    // whole languages.
    QCOMPARE(L10nCatalog::lookup(catalog, language, key), expected);
}

// Runs under a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestL10nCatalog)
#include "tst_l10ncatalog.moc"
