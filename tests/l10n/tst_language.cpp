/*
 * Checks that languages convert to their raw strings and back, that other strings are refused, and
 * that the display names are exact.
 */
#include "l10n/Language.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Readable failure messages: found by argument-dependent lookup from QCOMPARE.
char* toString(Language language)
{
    // Qt Test frees the copy with delete[].
    return qstrdup(qPrintable(languageRawValue(language)));
}

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void rawValuesRoundTrip();
    void fromRawValueRejects_data();
    void fromRawValueRejects();
    void displayNames();
};

void TestLanguage::rawValuesRoundTrip()
{
    // The order is part of the check, both here and in the raw strings collected below.
    const QList<Language> expectedOrder{Language::Auto, Language::zh, Language::en, Language::ja};
    QCOMPARE(allLanguages(), expectedOrder);

    QStringList raws;
    for (Language language : allLanguages()) {
        raws << languageRawValue(language);
        QCOMPARE(languageFromRawValue(languageRawValue(language)), std::optional<Language>(language));
    }
    QCOMPARE(raws, (QStringList{u"auto"_s, u"zh"_s, u"en"_s, u"ja"_s}));
}

// Matching is exact: no case folding, trimming or cutting of a region, so "ja-JP" does not become
// ja.
void TestLanguage::fromRawValueRejects_data()
{
    QTest::addColumn<QString>("raw");
    QTest::newRow("empty") << QString();
    QTest::newRow("upper case") << u"ZH"_s;
    QTest::newRow("capitalised auto") << u"Auto"_s;
    QTest::newRow("padded") << u" en"_s;
    QTest::newRow("region tag") << u"ja-JP"_s;
    QTest::newRow("unknown language") << u"fr"_s;
    QTest::newRow("display name") << u"日本語"_s;
    QTest::newRow("huge") << QString(100000, u'z');
}

void TestLanguage::fromRawValueRejects()
{
    QFETCH(QString, raw);
    // Refusal is an empty optional, not a default language such as Auto.
    QVERIFY(!languageFromRawValue(raw).has_value());
}

void TestLanguage::displayNames()
{
    // Escapes keep the similar Chinese U+52A8 and Japanese U+52D5 apart.
    QCOMPARE(languageDisplayName(Language::Auto), u"Auto / \u81EA\u52A8 / \u81EA\u52D5"_s);
    QCOMPARE(languageDisplayName(Language::zh), u"\u7B80\u4F53\u4E2D\u6587"_s);
    QCOMPARE(languageDisplayName(Language::en), u"English"_s);
    QCOMPARE(languageDisplayName(Language::ja), u"\u65E5\u672C\u8A9E"_s);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
