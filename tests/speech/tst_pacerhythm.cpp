/*
 * Checks a rhythm generator that turns script lines into timed segments and words at a pace given
 * in words and characters per minute. Tables of lines feed the test slots, which split them with
 * wordsOf, time them with generate, and hold the result against counts and gaps worked out here by
 * separate code. The pace-change slot builds two maps of the same lines, carries times from one to
 * the other with equivalentTime, and asks wordAt which word is showing there. Nothing is shared
 * between slots but the constant sample lines, so they do not depend on running order.
 */
#include "speech/PaceRhythm.h"

#include <QtTest>
#include <cmath>

using namespace PaceRhythm;
using namespace Qt::StringLiterals;

namespace {

// Words and characters as a reader counts them, independent of the generator: runs between spaces for
// spaced writing, every Han, kana or full-width letter for Chinese and Japanese.
struct Counts {
    int words = 0;
    int characters = 0;
};

// U+30FC, the long-vowel mark of kana, belongs to Unicode's Common script, so the script tests
// miss it and it is named on its own. Punctuation is excluded because it takes no share of the
// character pace.
bool isCjkCharacter(uint c)
{
    const QChar::Script script = QChar::script(c);
    return (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
            c == 0x30FC) && !QChar::isPunct(c);
}

// Walks code points rather than UTF-16 units, so a Han character stored as a surrogate pair counts
// once. For 用iPhone 15拍。 it finds two words (iPhone, 15) and two characters (用, 拍).
Counts countByHand(const QStringList& lines)
{
    Counts counts;
    for (const QString& line : lines) {
        // Starts afresh on each line, so the last word of one line and the first of the next are
        // not taken for one run.
        bool inWord = false;
        for (const uint c : line.toUcs4()) {
            if (isCjkCharacter(c)) {
                ++counts.characters;
                // A Chinese or Japanese character ends a spaced run, so Latin letters directly
                // after it count as a new word.
                inWord = false;
            } else if (QChar::isSpace(c)) {
                inWord = false;
            } else if (!QChar::isPunct(c) && !inWord) {
                // Counted at the first character of a run that is not punctuation. Punctuation
                // neither starts nor ends a run, so a hyphenated word stays one and a lone dash
                // counts as nothing.
                ++counts.words;
                inWord = true;
            }
        }
    }
    return counts;
}

// The word the player shows at t: the one containing t, else the last one that has ended (as it does).
int wordAt(const RhythmMap& map, int segment, double t)
{
    // The segment index must be valid and the segment must carry words; the optional is read
    // without a check.
    const QList<Word>& words = *map.segments[segment].words;
    // Stays -1 when t lies before the first word, which matches no word index in a comparison.
    int ended = -1;
    for (int i = 0; i < words.size(); ++i) {
        // The end is exclusive: where two words touch, the shared instant belongs to the later
        // one.
        if (words[i].startTime <= t && t < words[i].endTime)
            return i;
        if (words[i].endTime <= t)
            ended = i;
    }
    return ended;
}

// Twenty words by hand count (8 + 9 + 3), so 8 s at 150 words per minute.
const QStringList kEnglish{QStringLiteral("Good morning, everyone. Thank you for coming today."),
                           QStringLiteral("We will look at three results, then take questions."),
                           QStringLiteral("First, the numbers.")};
// Thirty-two characters without punctuation (13 + 14 + 5), so 8 s at 240 characters per minute and
// 4.8 s at 400.
const QStringList kChinese{QStringLiteral("大家好，欢迎来到今天的发布会。"), QStringLiteral("我们先看三个结果，然后回答问题。"),
                           QStringLiteral("首先是数字。")};
const QStringList kJapanese{QStringLiteral("皆さん、おはようございます。"), QStringLiteral("今日は三つの結果をご紹介します。")};
// Five spaced words and eleven characters: 5 × 0.4 s + 11 × 0.25 s = 4.75 s at 150 words and 240
// characters per minute.
const QStringList kMixed{QStringLiteral("今天我们用 iPhone 15 Pro 拍摄。"), QStringLiteral("Next: 结果在 GitHub 上。")};

} // namespace

class TestPaceRhythm : public QObject {
    Q_OBJECT

private slots:
    void wordsOfLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("spaced, punctuation stays with its word")
            << u"Hello, world. How are you?"_s << QStringList{"Hello,", "world.", "How", "are", "you?"};
        QTest::newRow("opening quote joins the next word")
            << u"He said \"stop\" (twice)."_s << QStringList{"He", "said", "\"stop\"", "(twice)."};
        QTest::newRow("Chinese: one character each, punctuation after")
            << u"你好，世界。"_s << QStringList{"你", "好，", "世", "界。"};
        // An opening bracket goes with the character after it, a closing one with the character
        // before it, and a small kana still stands as an entry of its own.
        QTest::newRow("Japanese kana and kanji, brackets")
            << u"「はい」と言った。"_s << QStringList{"「は", "い」", "と", "言", "っ", "た。"};
        QTest::newRow("mixed: spaced runs inside Chinese")
            << u"用iPhone 15拍。"_s << QStringList{"用", "iPhone", "15", "拍。"};
        QTest::newRow("extra spaces and tabs") << u"  a \t  b  "_s << QStringList{"a", "b"};
        QTest::newRow("empty") << QString() << QStringList{};
        // With no word to attach to, the marks form one entry of their own, although countByHand
        // would count no word here.
        QTest::newRow("punctuation only") << u"…!"_s << QStringList{"…!"};
        QTest::newRow("combining mark stays with its letter") << u"cafe\u0301 ok"_s << QStringList{u"cafe\u0301"_s, "ok"};
        QTest::newRow("Yi: one syllable each") << u"ꆈꌠ。"_s << QStringList{u"ꆈ"_s, u"ꌠ。"_s};
        // Thai runs its words together too, but a word is several characters: it is never cut into them.
        QTest::newRow("Thai words stay whole") << u"สวัสดี ครับ"_s << QStringList{u"สวัสดี"_s, u"ครับ"_s};
    }
    void wordsOfLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(wordsOf(line), words);
        // Joined back (spaces only between spaced words) nothing is lost but spaces.
        QString joined = wordsOf(line).join(QString());
        QString stripped = line;
        stripped.remove(QRegularExpression(QStringLiteral("\\s")));
        // Joining without separators also catches a mark that was dropped or attached to both
        // neighbours.
        QCOMPARE(joined, stripped);
    }

    void totalsAtThePace_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("cpm");
        QTest::newRow("English 150 wpm") << kEnglish << 150.0 << 240.0;
        QTest::newRow("English 90 wpm") << kEnglish << 90.0 << 240.0;
        QTest::newRow("English 300 wpm") << kEnglish << 300.0 << 240.0;
        QTest::newRow("Chinese 240 cpm") << kChinese << 150.0 << 240.0;
        QTest::newRow("Chinese 400 cpm") << kChinese << 150.0 << 400.0;
        QTest::newRow("Japanese 240 cpm") << kJapanese << 150.0 << 240.0;
        QTest::newRow("mixed") << kMixed << 150.0 << 240.0;
        // Nine words with a pause after nearly each one. The total must still be 9 × 0.4 = 3.6 s,
        // so pauses have to be taken out of the words' time, not added on top.
        QTest::newRow("punctuation everywhere")
            << QStringList{u"Yes. No. Maybe. Why? Because! Right, left, up, down."_s} << 150.0 << 240.0;
        // Four words at 120 per minute give 2 s; the blank lines may not stretch that beyond the
        // tolerance.
        QTest::newRow("blank lines among text") << QStringList{u"One two three."_s, QString(), u"   "_s, u"Four."_s}
                                                << 120.0 << 240.0;
    }
    void totalsAtThePace()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, wpm);
        QFETCH(double, cpm);
        const RhythmMap map = generate(lines, {wpm, cpm});
        const Counts counts = countByHand(lines);
        const double expected = counts.words * 60.0 / wpm + counts.characters * 60.0 / cpm;
        // A row needs at least one countable word, or the relative tolerance below would shrink to
        // zero.
        QVERIFY(expected > 0);
        QVERIFY2(std::abs(map.totalDuration - expected) <= 0.02 * expected,
                 qPrintable(QStringLiteral("%1 s, expected %2 s").arg(map.totalDuration).arg(expected)));

        // Monotonic: segments and words in order, none overlapping, all inside the total.
        QCOMPARE(map.segments.size(), lines.size());
        // Runs on through words and segments alike, so a word that began before the previous line
        // had ended would fail.
        double last = 0;
        for (int i = 0; i < map.segments.size(); ++i) {
            const Segment& s = map.segments[i];
            QCOMPARE(s.index, qint64(i));
            QCOMPARE(s.text, lines[i]);
            // Must come before the words are read; blank lines too have to carry a list, even if
            // an empty one.
            QVERIFY(s.words.has_value());
            QCOMPARE(s.words->size(), wordsOf(lines[i]).size());
            QVERIFY(s.startTime >= last);
            for (const Word& w : *s.words) {
                QVERIFY(w.startTime >= last);
                QVERIFY2(w.endTime > w.startTime, qPrintable(w.text));
                last = w.endTime;
            }
            QVERIFY(s.endTime >= s.startTime);
            QVERIFY(s.endTime >= last);
            last = s.endTime;
        }
        // The small allowance absorbs rounding from adding up many durations.
        QVERIFY(last <= map.totalDuration + 1e-9);
    }

    void timeFollowsLengthAndPunctuation()
    {
        const QString line = QStringLiteral("a bb cccc, dddddddd. ee ff gg hh");
        // The second line is there so that the pause at the end of the first can be measured up to
        // the next segment's start.
        const RhythmMap map = generate({line, QStringLiteral("next one here")}, {150, 240});
        const QList<Word>& w = *map.segments[0].words;
        QCOMPARE(w.size(), 8);
        auto length = [&](int i) { return w[i].endTime - w[i].startTime; };
        // Proportional to the letters (punctuation not counted): 1 : 2 : 4 : 8 : 2.
        QCOMPARE(length(1) / length(0), 2.0);
        QCOMPARE(length(2) / length(0), 4.0);
        QCOMPARE(length(3) / length(0), 8.0);
        QCOMPARE(length(4) / length(1), 1.0);
        // No pause between plain words; a short one after the comma, a longer one after the full stop,
        // the longest at the end of the line.
        auto gapAfter = [&](int i) { return w[i + 1].startTime - w[i].endTime; };
        // QCOMPARE on doubles works with a relative tolerance, so against 0.0 only an exact zero
        // passes: the next word has to start at the very value where this one ends.
        QCOMPARE(gapAfter(0), 0.0);
        QCOMPARE(gapAfter(1), 0.0);
        // The average time per word, pauses included: 11 words at 150 per minute last 4.4 s, so a
        // unit is 0.4 s. The pause constants are multiples of it.
        const double unit = map.totalDuration / 11;   // eleven words in all
        QVERIFY(std::abs(gapAfter(2) - commaPauseUnits * unit) < 1e-9);
        QVERIFY(std::abs(gapAfter(3) - sentencePauseUnits * unit) < 1e-9);
        const double lineEnd = map.segments[1].startTime - w.last().endTime;
        QVERIFY(std::abs(lineEnd - lineEndPauseUnits * unit) < 1e-9);
        QVERIFY(gapAfter(2) < gapAfter(3) && gapAfter(3) < lineEnd);

        // Chinese characters take one share each; the full stop pauses, the ideographic comma less.
        const RhythmMap zh = generate({QStringLiteral("我们、你们。他们")}, {150, 240});
        const QList<Word>& z = *zh.segments[0].words;
        QCOMPARE(z.size(), 6);
        for (int i = 1; i < z.size(); ++i)
            QVERIFY(std::abs((z[i].endTime - z[i].startTime) - (z[0].endTime - z[0].startTime)) < 1e-9);
        // Index 1 carries the ideographic comma and index 3 the full stop, so these two lines
        // measure the gaps after them.
        QVERIFY(z[2].startTime - z[1].endTime > 0);
        QVERIFY(z[4].startTime - z[3].endTime > z[2].startTime - z[1].endTime);
    }

    void hostileInput_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("wpm");
        QTest::newRow("no lines") << QStringList{} << 150.0;
        QTest::newRow("only blank lines") << QStringList{QString(), u" "_s} << 150.0;
        QTest::newRow("zero pace") << kEnglish << 0.0;
        QTest::newRow("NaN pace") << kEnglish << std::nan("");
        QTest::newRow("negative pace") << kEnglish << -40.0;
        QTest::newRow("one long word") << QStringList{QString(5000, u'x')} << 150.0;
    }
    void hostileInput()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, wpm);
        // The same value goes in as both paces, so a bad number reaches the character rate as well
        // as the word rate.
        const RhythmMap map = generate(lines, {wpm, wpm});
        QCOMPARE(map.segments.size(), lines.size());
        QVERIFY(std::isfinite(map.totalDuration));
        QVERIFY(map.totalDuration >= 0);
        for (const Segment& s : map.segments) {
            QVERIFY(std::isfinite(s.startTime) && std::isfinite(s.endTime));
            for (const Word& w : *s.words)
                QVERIFY(std::isfinite(w.startTime) && w.endTime > w.startTime);
        }
        // A script with no lines at all is exempt: it has nothing to play and may last zero
        // seconds.
        if (!lines.isEmpty())
            QVERIFY(map.totalDuration > 0);   // even blank lines take their pause, so playback can end
    }

    void unitOfScripts_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("unit");
        QTest::newRow("English") << kEnglish << int(Unit::words);
        QTest::newRow("Chinese") << kChinese << int(Unit::characters);
        QTest::newRow("Japanese") << kJapanese << int(Unit::characters);
        // Eleven characters outweigh five spaced words; in the next row six words outweigh two
        // characters.
        QTest::newRow("mostly Chinese") << kMixed << int(Unit::characters);
        QTest::newRow("mostly English") << QStringList{u"The launch of 新品 went well today."_s} << int(Unit::words);
        // Without text there is nothing to weigh, and the answer falls back to words.
        QTest::newRow("empty") << QStringList{} << int(Unit::words);
    }
    void unitOfScripts()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, unit);
        QCOMPARE(int(unitOf(lines)), unit);
    }

    // A pace change mid-line: the same word, at the same share of it, in the map at the new pace.
    void paceChangeKeepsTheWord_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("newWpm");
        QTest::addColumn<double>("newCpm");
        QTest::newRow("English faster") << kEnglish << 200.0 << 240.0;
        QTest::newRow("English slower") << kEnglish << 80.0 << 240.0;
        QTest::newRow("Chinese faster") << kChinese << 150.0 << 320.0;
        // Only the five words shrink, from 0.4 s to 0.2 s, so the total goes from 4.75 s to 3.75 s
        // unevenly. Scaling the time by the ratio of the totals would land on a wrong word here.
        QTest::newRow("mixed, only words faster") << kMixed << 300.0 << 240.0;
    }
    void paceChangeKeepsTheWord()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, newWpm);
        QFETCH(double, newCpm);
        const RhythmMap before = generate(lines, {150, 240});
        const RhythmMap after = generate(lines, {newWpm, newCpm});
        for (int s = 0; s < before.segments.size(); ++s) {
            const QList<Word>& words = *before.segments[s].words;
            for (int k = 0; k < words.size(); ++k) {
                // Early in the word, late in it, and in the pause after it.
                const double next = k + 1 < words.size() ? words[k + 1].startTime
                                    : s + 1 < before.segments.size() ? before.segments[s + 1].startTime
                                                                     : before.totalDuration;
                // The late sample stops a microsecond short of the end, because the end itself
                // already belongs to the next word when no pause follows.
                QList<double> times{words[k].startTime + 0.1 * (words[k].endTime - words[k].startTime),
                                    words[k].endTime - 1e-6};
                // Skipped when the words touch: the midpoint would then be the next word's start.
                if (next > words[k].endTime)
                    times << (words[k].endTime + next) / 2;
                for (const double t : times) {
                    const double mapped = equivalentTime(before, t, after);
                    QVERIFY2(mapped >= after.segments[s].startTime, qPrintable(words[k].text));
                    // Holds for the pause samples too, since wordAt reports the last ended word
                    // there; the mapped time must stay in the matching pause and not run on into
                    // word k + 1.
                    QCOMPARE(wordAt(after, s, mapped), k);
                }
            }
        }
        // Another exact comparison: the start of playback must map to the start, with no rounding
        // residue.
        QCOMPARE(equivalentTime(before, 0, after), 0.0);
    }
};

// The functions under test need no application object or event loop, so none is created.
QTEST_APPLESS_MAIN(TestPaceRhythm)
#include "tst_pacerhythm.moc"
