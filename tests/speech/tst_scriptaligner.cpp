/*
 * Tests ScriptAligner, which lays a recognized take over the lines of a script. Takes are built
 * from plain strings with predictable times, and the expected line starts are written as heard
 * words, whose times are then looked up in the take. The main test compares the texts and the line
 * counts, checks that times run forward across words and lines, and checks where skipped lines are
 * placed. Smaller tests cover the splitting of a line into words, takes that match nothing and a
 * recognizer without word times.
 */
#include "speech/ScriptAligner.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// A take as a recognizer reports it: each sentence a segment; words split at spaces or at '|' (for text
// without spaces), 0.4 s each with 0.1 s between them and 0.5 s between sentences.
QList<Segment> take(const QStringList& sentences)
{
    QList<Segment> out;
    // For "hello there friend" the words start at 0.3, 0.8 and 1.3, the sentence ends at 1.7, and
    // the next one starts at 2.3.
    double t = 0.3;
    for (const QString& sentence : sentences) {
        Segment s;
        s.index = out.size();
        // The bar marks a word boundary and is not part of the text: "我们|用" is heard as "我们用" with
        // two words.
        s.text = QString(sentence).remove('|');
        s.startTime = t;
        QList<Word> words;
        for (const QString& w : sentence.split(QRegularExpression("[ |]"), Qt::SkipEmptyParts)) {
            words.append({w, t, t + 0.4});
            t += 0.5;
        }
        // t is already 0.5 past the last word's start, so t - 0.1 is that word's end. This holds
        // for sentences with at least one word.
        s.endTime = t - 0.1;
        s.words = words;
        out.append(s);
        t += 0.5;
    }
    return out;
}

// Start of the n-th (1-based) occurrence of a recognized word.
double startOf(const QList<Segment>& segments, const QString& word, int occurrence = 1)
{
    for (const Segment& s : segments) {
        for (const Word& w : *s.words) {
            // The counter goes down on matching words alone, because && does not evaluate its
            // right side otherwise.
            if (w.text == word && --occurrence == 0)
                return w.startTime;
        }
    }
    return -1;
}

} // namespace

class TestScriptAligner : public QObject {
    Q_OBJECT

private slots:
    void lineWords_data();
    void lineWords();
    void alignsTakeToLines_data();
    void alignsTakeToLines();
    void nothingHeardGivesNoSegments();
    void recognizerWithoutWordTimes();
};

void TestScriptAligner::lineWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("punctuation stays with its word") << "Hello, world!" << QStringList{"Hello,", "world!"};
    QTest::newRow("quotes and inner marks") << "\u201cWell-known\u201d, don't (really)."
                                            << QStringList{"\u201cWell-known\u201d,", "don't", "(really)."};
    QTest::newRow("runs of spaces, tabs, ideographic space") << "  one\t two\u3000three "
                                                             << QStringList{"one", "two", "three"};
    QTest::newRow("lone dash is a word of its own") << "wait \u2014 now" << QStringList{"wait", "\u2014", "now"};
    // An opening bracket joins the character after it; closing marks and the comma join the one
    // before.
    QTest::newRow("Chinese per grapheme, punctuation joins")
        << "「你好」，世界！" << QStringList{"「你", "好」，", "世", "界！"};
    // A change of script ends a word even without a space, as between 用 and Qt, while a Latin run
    // stays whole.
    QTest::newRow("mixed Chinese and Latin") << "我们用Qt 6写程序。" << QStringList{"我", "们", "用", "Qt", "6", "写", "程", "序。"};
    QTest::newRow("Japanese with prolonged mark") << "コーヒーを。" << QStringList{"コ", "ー", "ヒ", "ー", "を。"};
    // An accent written as a separate combining mark and an emoji with a skin tone are several
    // code points but one grapheme, and must not be cut.
    QTest::newRow("emoji and combining marks stay whole") << "caf\u00e9 e\u0301t\u00e9 👍🏽" << QStringList{"caf\u00e9", "e\u0301t\u00e9", "👍🏽"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("spaces only") << " \u3000 " << QStringList{};
}

void TestScriptAligner::lineWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(ScriptAligner::lineWords(line), words);
}

void TestScriptAligner::alignsTakeToLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("heard");        // the take, one recognized sentence each (see take())
    // The length of this list is also the expected number of segments: a line the reading did not
    // reach gives no segment, so "stopped early" lists three starts for five lines.
    QTest::addColumn<QStringList>("lineStarts");   // per line reached: the recognized word it starts at ("" skipped)
    // The four numbers add up to the number of lines, because a line falls into one of these
    // groups.
    QTest::addColumn<QList<int>>("counts");        // matched, interpolated, skipped, unreached
    QTest::addColumn<QStringList>("firstLineWords");   // the words of line 0 as shown (empty: the line's own)

    const QStringList three{"Hello there, friend.", "This is line two.", "And the third one!"};
    QTest::newRow("exact reading") << three << QStringList{"hello there friend", "this is line two", "and the third one"}
                                   << QStringList{"hello", "this", "and"} << QList<int>{3, 0, 0, 0} << QStringList{};
    QTest::newRow("other case and split sentences")
        << three << QStringList{"Hello there", "friend this is", "line two and the", "third one"}
        << QStringList{"Hello", "this", "and"} << QList<int>{3, 0, 0, 0} << QStringList{};
    QTest::newRow("skipped words") << three << QStringList{"hello friend", "this line two", "and the third one"}
                                   << QStringList{"hello", "this", "and"} << QList<int>{1, 2, 0, 0} << QStringList{};
    QTest::newRow("added sentence")
        << three << QStringList{"hello there friend", "sorry let me start over quickly", "this is line two", "and the third one"}
        << QStringList{"hello", "this", "and"} << QList<int>{3, 0, 0, 0} << QStringList{};
    // Words that are close to the script, such as "their" for "there", still count as matched.
    QTest::newRow("misheard words") << three << QStringList{"hello their friends", "this is lime too", "and the bird one"}
                                    << QStringList{"hello", "this", "and"} << QList<int>{3, 0, 0, 0} << QStringList{};
    QTest::newRow("repeated line")
        << three << QStringList{"hello there friend", "this is line two", "this is line two", "and the third one"}
        << QStringList{"hello", "", "and"} << QList<int>{3, 0, 0, 0} << QStringList{};
    const QStringList five{"First line here.", "Second line follows.", "Third comes next.", "Fourth is near the end.",
                           "Fifth closes it."};
    QTest::newRow("skipped line")
        << five << QStringList{"first line here", "second line follows", "fourth is near the end", "fifth closes it"}
        << QStringList{"first", "second", "", "fourth", "fifth"} << QList<int>{4, 0, 1, 0} << QStringList{};
    QTest::newRow("first line skipped") << five
                                        << QStringList{"second line follows", "third comes next", "fourth is near the end",
                                                       "fifth closes it"}
                                        << QStringList{"", "second", "third", "fourth", "fifth"} << QList<int>{4, 0, 1, 0}
                                        << QStringList{};
    QTest::newRow("stopped early") << five << QStringList{"first line here", "second line follows", "third comes"}
                                   << QStringList{"first", "second", "third"} << QList<int>{2, 1, 0, 2} << QStringList{};
    QTest::newRow("stopped early, last word said again later in the script")
        << QStringList{"We breath every than.", "Slowly slowly again practice.", "Alone speech read carries.",
                       "Place rhythm than of the carries."}
        << QStringList{"we breath every um than"} << QStringList{"we"} << QList<int>{1, 0, 0, 3} << QStringList{};
    QTest::newRow("seven sentences over five lines")
        << five
        << QStringList{"first line", "here second", "line follows", "third comes next fourth", "is near", "the end", "fifth closes it"}
        << QStringList{"first", "second", "third", "fourth", "fifth"} << QList<int>{5, 0, 0, 0} << QStringList{};
    // The recognizer's word division is kept where it matches: "我们" remains one word, and "程序"
    // takes over the full stop of the line.
    QTest::newRow("mixed Chinese and Latin")
        << QStringList{"我们用 Qt 6 写程序。", "今天天气很好"} << QStringList{"我们|用|Qt|6|写|程序", "今天|天气|很|好"}
        << QStringList{"我们", "今天"} << QList<int>{2, 0, 0, 0} << QStringList{"我们", "用", "Qt", "6", "写", "程序。"};
    // "成序" does not match "程序", so that part falls back to the line's own single characters, and
    // the line counts as interpolated.
    QTest::newRow("Chinese with a misheard character")
        << QStringList{"我们用 Qt 6 写程序。", "今天天气很好"} << QStringList{"我们|用|Qt|6|写|成序", "今天|天气|很|好"}
        << QStringList{"我们", "今天"} << QList<int>{1, 1, 0, 0} << QStringList{"我们", "用", "Qt", "6", "写", "程", "序。"};
    // Full-width letters match their ordinary forms, so the second line starts at the heard "AI"
    // while its text remains as written.
    QTest::newRow("full-width punctuation and letters")
        << QStringList{"「第一句」，很好！", "ＡＩ　时代来了。", "今日はいい天気です。"}
        << QStringList{"第一句很好", "AI|时代|来了", "今日|は|いい|天気|です"}
        << QStringList{"第一句很好", "AI", "今日"} << QList<int>{3, 0, 0, 0} << QStringList{"「第一句」，很好！"};
}

void TestScriptAligner::alignsTakeToLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, lineStarts);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, firstLineWords);

    const QList<Segment> recognized = take(heard);
    const ScriptAlignment a = ScriptAligner::align(lines, recognized);

    QCOMPARE(a.segments.size(), lineStarts.size());
    QCOMPARE((QList<int>{a.matchedLines, a.interpolatedLines, a.skippedLines, a.unreachedLines}), counts);
    double last = 0;
    for (int i = 0; i < a.segments.size(); ++i) {
        const Segment& s = a.segments[i];
        QCOMPARE(s.index, i);
        QCOMPARE(s.text, lines[i]);
        QVERIFY(s.words);
        // The line's own words, in order: together they are the line without its spaces.
        QString joined;
        for (const Word& w : *s.words)
            joined += w.text;
        QCOMPARE(joined, QStringList(ScriptAligner::lineWords(lines[i])).join(QString()));
        if (i == 0 && !firstLineWords.isEmpty()) {
            QStringList shown;
            for (const Word& w : *s.words)
                shown << w.text;
            QCOMPARE(shown, firstLineWords);
        }
        // last runs on across words and lines, so this compares a line's start with the end of the
        // last word of the line before.
        QVERIFY2(s.startTime >= last - 1e-9, qPrintable(QString("line %1 starts before the one before ends").arg(i)));
        QCOMPARE(s.startTime, s.words->first().startTime);
        QCOMPARE(s.endTime, s.words->last().endTime);
        for (const Word& w : *s.words) {
            QVERIFY2(w.startTime >= last - 1e-9 && w.endTime >= w.startTime,
                     qPrintable(QString("line %1 word %2 runs backwards").arg(i).arg(w.text)));
            last = w.endTime;
        }
        if (lineStarts[i].isEmpty())
            continue;
        const double expected = startOf(recognized, lineStarts[i], i > 0 && lineStarts[i] == lineStarts[i - 1] ? 2 : 1);
        QVERIFY(expected >= 0);
        QVERIFY2(qAbs(s.startTime - expected) < 1e-6,
                 qPrintable(QString("line %1 starts at %2, heard at %3").arg(i).arg(s.startTime).arg(expected)));
    }

    // A skipped line has no length, sits where the reading passed it, and keeps its words.
    for (int i = 0; i < a.segments.size(); ++i) {
        // Leaves the lines that were skipped in the reading. "repeated line" is left out because
        // its empty start marks a line that was read. Comparing with a QByteArray compares the
        // text of the tag, not two pointers.
        if (!lineStarts[i].isEmpty() || heard.count() < 2 || QTest::currentDataTag() == QByteArray("repeated line"))
            continue;
        const Segment& s = a.segments[i];
        QCOMPARE(s.startTime, s.endTime);
        QCOMPARE(s.confidence, 0.0);
        QCOMPARE(s.words->size(), ScriptAligner::lineWords(lines[i]).size());
        // A skipped line sits at the end of the line before it. The first line has none before it
        // and takes the start of the next.
        if (i > 0)
            QCOMPARE(s.startTime, a.segments[i - 1].endTime);
        else
            QCOMPARE(s.startTime, a.segments[1].startTime);
    }
}

void TestScriptAligner::nothingHeardGivesNoSegments()
{
    const QStringList lines{"One line.", "Another line."};
    QCOMPARE(ScriptAligner::align(lines, {}).segments.size(), 0);
    // Words that resemble nothing in the script must not produce a guess: both lines count as
    // unreached, not as skipped.
    const ScriptAlignment unrelated = ScriptAligner::align(lines, take({"xyz qqq", "zzz"}));
    QCOMPARE(unrelated.segments.size(), 0);
    QCOMPARE(unrelated.unreachedLines, 2);
    QCOMPARE(ScriptAligner::align({}, take({"hello"})).segments.size(), 0);
}

// Some recognizers give sentences without word times: the sentence's span is spread over its characters.
void TestScriptAligner::recognizerWithoutWordTimes()
{
    Segment one;
    one.text = QStringLiteral("abcd efgh");
    one.startTime = 1;
    one.endTime = 3;
    // one.words is left unset. Eight letters share the 2 s, 0.25 s each, so "abcd" covers 1 to 2
    // and "efgh" 2 to 3. The space takes no time, otherwise the border would not fall on 2.0.
    const ScriptAlignment a = ScriptAligner::align({"abcd", "efgh"}, {one});
    QCOMPARE(a.segments.size(), 2);
    QCOMPARE(a.segments[0].startTime, 1.0);
    QCOMPARE(a.segments[0].endTime, 2.0);
    QCOMPARE(a.segments[1].startTime, 2.0);
    QCOMPARE(a.segments[1].endTime, 3.0);
}

QTEST_MAIN(TestScriptAligner)
#include "tst_scriptaligner.moc"
