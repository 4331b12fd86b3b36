/*
 * Checks how script text is split into lines, counted, timed and labelled, and how a new script
 * gets its dated title. Each test is a pair: the _data function fills a table, and its partner
 * runs once per row and fetches the columns by name. The interface language and the default locale
 * are process-wide, so the tests that change them set them back afterwards; the statistics labels
 * expect English.
 */
#include "l10n/L10n.h"
#include "windows/ScriptEditorText.h"

#include <QtTest>

// Makes Language known to the meta-type system, through which the test tables store and fetch
// their columns.
Q_DECLARE_METATYPE(Language)

class TestScriptEditorText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void linesFromText_data();
    void linesFromText();
    void statistics_data();
    void statistics();
    void statsTextInEachLanguage_data();
    void statsTextInEachLanguage();
    void newScriptTitle_data();
    void newScriptTitle();
    void newScriptTitleSpeaksTheInterfaceLanguage_data();
    void newScriptTitleSpeaksTheInterfaceLanguage();
};

void TestScriptEditorText::initTestCase()
{
    // A default-constructed QSettings picks its store by these names, so they are set before
    // anything else runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    L10n::shared().setLanguage(Language::en);
}

void TestScriptEditorText::linesFromText_data()
{
    // The type given here must match the type named in QFETCH, or the fetch aborts the test.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // Empty text gives no lines at all, not one empty line.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("only breaks") << QStringLiteral("\n\r\n\r\n") << QStringList();
    QTest::newRow("blank line and trailing feed") << QStringLiteral("a\n\nb\n") << QStringList{"a", "b"};
    QTest::newRow("spaces are a line, untrimmed") << QStringLiteral("  \n a \nb  ")
                                                  << QStringList{"  ", " a ", "b  "};
    QTest::newRow("CRLF") << QStringLiteral("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("lone CR") << QStringLiteral("one\rtwo\r\rthree") << QStringList{"one", "two", "three"};
    // Only CR followed by LF is a pair. Here LF ends "a", CR ends an empty line, and that empty
    // line is dropped.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringList{"a", "b"};
    QTest::newRow("mixed") << QStringLiteral("a\r\n\nb\rc\n") << QStringList{"a", "b", "c"};
    QTest::newRow("tab kept") << QStringLiteral("\t") << QStringList{"\t"};
    QTest::newRow("Chinese punctuation")
        << QStringLiteral("大家好，欢迎来到本期视频。\n今天 —— 聊一件事 · 好")
        << QStringList{"大家好，欢迎来到本期视频。", "今天 —— 聊一件事 · 好"};
    // The family is three emoji held together by zero-width joiners, and the flag is two code
    // points; splitting must leave both sequences whole.
    QTest::newRow("emoji sequences") << QStringLiteral("👨‍👩‍👧\r\n🇯🇵") << QStringList{"👨‍👩‍👧", "🇯🇵"};
    QTest::newRow("huge") << QString(QStringLiteral("x").repeated(100000) + "\n" + QStringLiteral("y"))
                          << QStringList{QStringLiteral("x").repeated(100000), "y"};
}

// The round trip starts from the expected lines, since the original breaks cannot be recovered:
// "a\n\nb\n" gives a and b, which join to "a\nb" and split into a and b again.
void TestScriptEditorText::linesFromText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(ScriptEditorText::linesFromText(text), lines);
    // The text view shows the lines joined by single feeds, and that text gives the same lines back.
    QCOMPARE(ScriptEditorText::linesFromText(ScriptEditorText::textFromLines(lines)), lines);
}

// The expected times follow from four characters a second, with the fraction cut off: 59
// characters are 14.75 seconds and show as 0:14, and 340 are 85 seconds, 1:25.
void TestScriptEditorText::statistics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("characters");
    QTest::addColumn<QString>("label");

    // A plain literal in a QString column is decoded as UTF-8, so the middle dots compare
    // correctly.
    QTest::newRow("empty") << QString() << 0 << 0 << "0 lines · 0 chars · ~0:00";
    // Breaks count as characters although blank lines do not count as lines: a, b and three feeds
    // make 5, on 2 lines.
    QTest::newRow("a, blank, b, feed") << QStringLiteral("a\n\nb\n") << 2 << 5 << "2 lines · 5 chars · ~0:01";
    QTest::newRow("line of spaces counts") << QStringLiteral("   ") << 1 << 3 << "1 lines · 3 chars · ~0:00";
    QTest::newRow("59 chars") << QStringLiteral("x").repeated(59) << 1 << 59 << "1 lines · 59 chars · ~0:14";
    QTest::newRow("340 chars") << QStringLiteral("y").repeated(340) << 1 << 340 << "1 lines · 340 chars · ~1:25";
    QTest::newRow("exact minute") << QStringLiteral("z").repeated(240) << 1 << 240 << "1 lines · 240 chars · ~1:00";
    // 15000 / 4 is 3750 seconds, or 62 minutes 30; minutes run past 59 instead of turning into
    // hours.
    QTest::newRow("hour and more, minutes unpadded")
        << QStringLiteral("w").repeated(15000) << 1 << 15000 << "1 lines · 15000 chars · ~62:30";
    // CRLF is one user-perceived character, like LF.
    QTest::newRow("CRLF counts once") << QStringLiteral("ab\r\ncd") << 2 << 5 << "2 lines · 5 chars · ~0:01";
    QTest::newRow("lone CR") << QStringLiteral("ab\rcd") << 2 << 5 << "2 lines · 5 chars · ~0:01";
    QTest::newRow("Chinese") << QStringLiteral("你好，世界") << 1 << 5 << "1 lines · 5 chars · ~0:01";
    QTest::newRow("family emoji is one") << QStringLiteral("👨‍👩‍👧‍👦") << 1 << 1 << "1 lines · 1 chars · ~0:00";
    // Two flags of two code points each, then a thumb with its skin tone modifier: three
    // characters from six code points.
    QTest::newRow("flags and skin tone") << QStringLiteral("🇯🇵🇨🇳👍🏽") << 1 << 3 << "1 lines · 3 chars · ~0:00";
    QTest::newRow("combining accent") << QStringLiteral("e\u0301e\u0301") << 1 << 2 << "1 lines · 2 chars · ~0:00";
    // A leading consonant, a vowel and a trailing consonant combine into one syllable, so three
    // code points count once.
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8") << 1 << 1 << "1 lines · 1 chars · ~0:00";
}

// QCOMPARE leaves the function on a mismatch, so a wrong count is reported before the label built
// on it.
void TestScriptEditorText::statistics()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(int, characters);
    QFETCH(QString, label);
    QCOMPARE(ScriptEditorText::lineCount(text), lines);
    QCOMPARE(ScriptEditorText::characterCount(text), characters);
    QCOMPARE(ScriptEditorText::statsText(text), label);
}

void TestScriptEditorText::statsTextInEachLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("label");
    // The sample has 3 characters, a feed and 5 more, so 9 in total; 9 / 4 is 2.25 seconds, shown
    // as 0:02.
    QTest::newRow("zh") << Language::zh << QStringLiteral("2 行 · 9 字 · ~0:02");
    QTest::newRow("ja") << Language::ja << QStringLiteral("2 行 · 9 文字 · ~0:02");
    QTest::newRow("en") << Language::en << QStringLiteral("2 lines · 9 chars · ~0:02");
}

void TestScriptEditorText::statsTextInEachLanguage()
{
    QFETCH(Language, language);
    QFETCH(QString, label);
    L10n::shared().setLanguage(language);
    QCOMPARE(ScriptEditorText::statsText(QStringLiteral("第一句\n第二句话。")), label);
    L10n::shared().setLanguage(Language::en);
}

// The language picks the word and the locale picks the date's order and month name, independently:
// German with an English interface gives "Untitled 5. März".
void TestScriptEditorText::newScriptTitle_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("title");
    const QDate date(2025, 3, 5);
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << Language::en << "Untitled Mar 5";
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << Language::en << "Untitled 5 Mar";
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << Language::zh << "未命名 3月5日";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << Language::ja << "無題 3月5日";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << Language::en << "Untitled 5. März";
}

void TestScriptEditorText::newScriptTitle()
{
    QFETCH(QLocale, locale);
    QFETCH(Language, language);
    QFETCH(QString, title);
    L10n::shared().setLanguage(language);
    const QString made = ScriptEditorText::newScriptTitle(QDate(2025, 3, 5), locale);
    // English is restored before the comparison, because a failing QCOMPARE returns at once and
    // would leave the row's language set for later tests.
    L10n::shared().setLanguage(Language::en);
    QCOMPARE(made, title);
    QVERIFY(!made.contains(QLatin1String("2025")));
}

// Without a locale the title follows the interface: a Chinese or Japanese interface on an English or C
// system used to get "未命名 Mar 5".
void TestScriptEditorText::newScriptTitleSpeaksTheInterfaceLanguage_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("C, zh") << QLocale::c() << Language::zh << "未命名 3月5日";
    QTest::newRow("en_US, ja") << QLocale(QLocale::English, QLocale::UnitedStates) << Language::ja << "無題 3月5日";
    // The system locale does not speak the interface language, so the date falls back to English
    // with the month first. Passing the German locale explicitly, as in the table above, keeps "5.
    // März".
    QTest::newRow("de_DE, en") << QLocale(QLocale::German, QLocale::Germany) << Language::en << "Untitled Mar 5";
    // Here the system locale already speaks the interface language, so its own day-first order is
    // kept.
    QTest::newRow("en_GB, en keeps the day first") << QLocale(QLocale::English, QLocale::UnitedKingdom) << Language::en
                                                   << "Untitled 5 Mar";
    QTest::newRow("zh_TW, zh keeps the system's Chinese") << QLocale(QLocale::Chinese, QLocale::Taiwan) << Language::zh
                                                          << "未命名 3月5日";
}

void TestScriptEditorText::newScriptTitleSpeaksTheInterfaceLanguage()
{
    QFETCH(QLocale, system);
    QFETCH(Language, language);
    QFETCH(QString, title);
    // A default-constructed QLocale copies the current default, so it has to be taken before
    // setDefault.
    const QLocale before;
    QLocale::setDefault(system);
    L10n::shared().setLanguage(language);
    // No locale is passed, so the title has to work from the default locale and the interface
    // language set above.
    const QString made = ScriptEditorText::newScriptTitle(QDate(2025, 3, 5));
    L10n::shared().setLanguage(Language::en);
    QLocale::setDefault(before);
    QCOMPARE(made, title);
}

// No widgets are used, so a QCoreApplication without a window system is enough. The moc include
// must follow the class, because Q_OBJECT is used in a .cpp.
QTEST_GUILESS_MAIN(TestScriptEditorText)
#include "tst_scripteditortext.moc"
