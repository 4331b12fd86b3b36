/*
 * Checks two TextScript predicates one code point at a time, from a table of characters and
 * expected answers. Qt Test calls the _data method first, then runs tellsScriptsApart once for
 * each row. The rows form three groups: both answers true, only unspaced true, and both false.
 */
#include "model/TextScript.h"

#include <QtTest>

class TestTextScript : public QObject {
    Q_OBJECT

private slots:
    void tellsScriptsApart_data()
    {
        // Characters travel as uint, so the literals are cast here and turned back into char32_t
        // before the calls; QFETCH must name the same type as the column.
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("characterWord");
        QTest::addColumn<bool>("unspaced");

        QTest::newRow("Han") << uint(U'中') << true << true;
        // Lies above U+FFFF, so it would need a surrogate pair in a QString; a check limited to 16
        // bits fails here.
        QTest::newRow("Han, extension B") << uint(0x20000) << true << true;
        QTest::newRow("hiragana") << uint(U'あ') << true << true;
        QTest::newRow("katakana") << uint(U'ア') << true << true;
        QTest::newRow("katakana middle dot") << uint(0x30FB) << true << true;
        QTest::newRow("prolonged sound mark") << uint(0x30FC) << true << true;
        QTest::newRow("Hangul") << uint(U'한') << true << true;
        QTest::newRow("Bopomofo") << uint(U'ㄅ') << true << true;
        QTest::newRow("Yi syllable") << uint(0xA188) << true << true;
        QTest::newRow("ideographic full stop") << uint(0x3002) << true << true;
        QTest::newRow("full-width letter") << uint(0xFF21) << true << true;
        QTest::newRow("CJK compatibility form") << uint(0xFE35) << true << true;
        // From here to Myanmar the two answers differ: text runs on without spaces, yet one
        // character is not a word.
        QTest::newRow("Thai") << uint(0x0E01) << false << true;
        QTest::newRow("Thai vowel sign") << uint(0x0E34) << false << true;
        QTest::newRow("Lao") << uint(0x0E81) << false << true;
        QTest::newRow("Khmer") << uint(0x1780) << false << true;
        QTest::newRow("Myanmar") << uint(0x1000) << false << true;
        QTest::newRow("Latin") << uint(U'a') << false << false;
        QTest::newRow("Cyrillic") << uint(0x0434) << false << false;
        QTest::newRow("Arabic") << uint(0x0628) << false << false;
        QTest::newRow("digit") << uint(U'7') << false << false;
        QTest::newRow("space") << uint(U' ') << false << false;
        QTest::newRow("combining acute") << uint(0x0301) << false << false;
        // Code point zero must give false twice.
        QTest::newRow("nothing") << uint(0) << false << false;
    }
    void tellsScriptsApart()
    {
        QFETCH(uint, character);
        QFETCH(bool, characterWord);
        QFETCH(bool, unspaced);
        QCOMPARE(TextScript::isCharacterWord(char32_t(character)), characterWord);
        QCOMPARE(TextScript::isUnspaced(char32_t(character)), unspaced);
    }
};

// Creates no application object, so the tests must not depend on one.
QTEST_APPLESS_MAIN(TestTextScript)
#include "tst_textscript.moc"
