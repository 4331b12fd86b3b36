/*
 * Builds small rhythm maps by hand, turns them into captions with CaptionWriter and hands the
 * resulting bytes to outside programs. The data functions make maps through segment(), spread()
 * and mapOf(); the tests ask for cues, write SRT and WebVTT files into one temporary directory and
 * run python3, node or ffmpeg on them. What the SRT parser read back is compared with the cues and
 * then measured against the caption rules in checkRules(). Other tests compare exact bytes, cue
 * times and line breaks with no outside program. initTestCase() must run first, since it puts the
 * WebVTT parser where the node script is told to look.
 */
#include "model/CaptionWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Lets a whole RhythmMap be a data column, so that addColumn(), newRow() and QFETCH can carry it.
Q_DECLARE_METATYPE(RhythmMap)

// Captions are checked by outside parsers (python3-srt in strict mode, the W3C validator's WebVTT parser)
// and by ffmpeg's renderer, never by a reader of our own.
namespace {

// The build must define VEDUDED_SOURCE_DIR as a string literal, because it is joined to the
// literal beside it at compile time.
const QString toolsDir = QStringLiteral(VEDUDED_SOURCE_DIR "/tests/tools");

// Words spread evenly over [start, end) with a short pause after each.
QList<Word> spread(const QStringList& words, double start, double end)
{
    // Five words over 1.0 to 2.5 give a step of 0.3: the first word runs from 1.0 to 1.24, the
    // last from 2.2 to 2.44. The last word thus ends before its segment, and checkRules() accepts
    // a cue ending at either time. An empty list gives an empty result, as the loop never runs.
    QList<Word> out;
    const double step = (end - start) / double(words.size());
    for (qsizetype i = 0; i < words.size(); ++i)
        out.append({words.at(i), start + double(i) * step, start + double(i) * step + step * 0.8});
    return out;
}

// Words are optional in two ways: std::nullopt means the segment has none recorded, an empty list
// means they were recorded and none were found. The confidence is a fixed 0.9 that no test here
// looks at.
Segment segment(qint64 index, double start, double end, const QString& text, std::optional<QList<Word>> words)
{
    return Segment{index, start, end, text, 0.9, std::move(words)};
}

// The duration comes from the last segment in list order, not from the latest end. For the "out of
// order" row below it is 2.0 although another segment ends at 6.0, and that later cue is still
// expected whole.
RhythmMap mapOf(QList<Segment> segments)
{
    RhythmMap map;
    map.segments = std::move(segments);
    map.totalDuration = map.segments.isEmpty() ? 0 : map.segments.last().endTime;
    return map;
}

const QString longEnglish = QStringLiteral(
    "Today I want to talk about something that almost everyone underestimates when they start filming "
    "themselves, which is how much a steady rhythm matters to the people watching your videos.");
const QString longChinese = QStringLiteral(
    "大家好，欢迎来到本期视频。今天我想跟你聊一件被严重低估的事情：稳定的节奏，"
    "其实比完美的台词更重要（尤其是对刚开始拍视频的人来说）。");

// The same text as longChinese, cut into 27 words that keep their punctuation. Joined without
// spaces they must give longChinese exactly, since the "cjk" row uses both for one segment.
QStringList chineseWords()
{
    return {QStringLiteral("大家好，"), QStringLiteral("欢迎"), QStringLiteral("来到"), QStringLiteral("本期"),
            QStringLiteral("视频。"), QStringLiteral("今天"), QStringLiteral("我"), QStringLiteral("想"),
            QStringLiteral("跟你"), QStringLiteral("聊"), QStringLiteral("一件"), QStringLiteral("被"),
            QStringLiteral("严重"), QStringLiteral("低估的"), QStringLiteral("事情："), QStringLiteral("稳定的"),
            QStringLiteral("节奏，"), QStringLiteral("其实"), QStringLiteral("比"), QStringLiteral("完美的"),
            QStringLiteral("台词"), QStringLiteral("更重要"), QStringLiteral("（尤其是"), QStringLiteral("对"),
            QStringLiteral("刚开始"), QStringLiteral("拍视频的"), QStringLiteral("人来说）。")};
}

// Runs a program that prints one JSON document per line and returns the documents in order. On a
// failed start, a timeout, a crash or a non-zero exit it fills *error and returns an empty array,
// so callers check the size before they read an element; on success *error is left alone.
QJsonArray runJson(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        return {};
    }
    QJsonArray out;
    // The output ends in a newline, which split() turns into a last empty piece; blank lines are
    // skipped so that the array size equals the number of documents.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // A line that is not JSON becomes an empty object here rather than an error, and shows up
        // later as a wrong cue count or a missing member.
        out.append(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    }
    return out;
}

// True only when every byte was accepted. The QFile closes as the function returns, which flushes
// the data before another process opens the path.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every caption rule over cues as an outside parser read them back: [start, end, text].
void checkRules(const QJsonArray& cues, const RhythmMap& map)
{
    // Times are collected in whole milliseconds, rounded with qRound64, because that is the unit
    // the parsers report; comparing seconds as doubles would miss equal times.
    QSet<qint64> starts, ends;
    QList<QPair<qint64, qint64>> untimedSpans;   // segments without words: any time inside may split them
    for (const Segment& s : map.segments) {
        starts.insert(qRound64(s.startTime * 1000));
        ends.insert(qRound64(s.endTime * 1000));
        if (s.words && !s.words->isEmpty()) {
            for (const Word& w : *s.words) {
                starts.insert(qRound64(w.startTime * 1000));
                ends.insert(qRound64(w.endTime * 1000));
            }
        } else {
            untimedSpans.append({qRound64(s.startTime * 1000), qRound64(s.endTime * 1000)});
        }
    }
    // Both ends count as inside, so a cue that starts or stops exactly at the segment's border
    // passes.
    auto inUntimed = [&](qint64 t) {
        for (const auto& span : untimedSpans) {
            if (t >= span.first && t <= span.second)
                return true;
        }
        return false;
    };

    // Below any valid start, so a first cue at 0 ms passes the order check.
    qint64 previousEnd = -1;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const QJsonArray cue = cues.at(i).toArray();
        const qint64 start = cue.at(0).toInteger();
        const qint64 end = cue.at(1).toInteger();
        const QString text = cue.last().toString();
        // The last cue has no successor and gets -1, which can never equal its end. It therefore
        // has to meet the minimum duration on its own.
        const qint64 nextStart = i + 1 < cues.size() ? cues.at(i + 1).toArray().at(0).toInteger() : -1;
        QVERIFY2(start >= 0 && end > start, qPrintable(text));
        QVERIFY2(start >= previousEnd, "cues overlap or are out of order");
        QVERIFY2(end - start <= CaptionWriter::maxDurationMs, qPrintable(text));
        // A cue may be shorter than the minimum only when it runs right up to the next one, where
        // stretching it further would overlap.
        QVERIFY2(end - start >= CaptionWriter::minDurationMs || end == nextStart, qPrintable(text));
        // The times are the map's: segment and word starts and ends, or an end stretched to the minimum.
        QVERIFY2(starts.contains(start) || inUntimed(start), qPrintable(QString::number(start) + u' ' + text));
        // For the segment from 1.3 to 1.5 s in the "zero-length" row the end is 1300 + 834 = 2134
        // ms. No time in the map matches that, so only the last condition lets it through.
        QVERIFY2(ends.contains(end) || end == nextStart || inUntimed(end)
                     || (end - start == CaptionWriter::minDurationMs),
                 qPrintable(QString::number(end) + u' ' + text));
        previousEnd = end;

        const QStringList lines = text.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() <= CaptionWriter::maxLines, qPrintable(text));
        // The script is judged on the whole cue, not line by line: a purely Latin line inside a
        // Chinese cue is still held to the CJK limit.
        const int limit = CaptionWriter::isCjk(text) ? CaptionWriter::maxCharsCjk : CaptionWriter::maxCharsSpaced;
        for (const QString& line : lines) {
            QVERIFY2(!line.trimmed().isEmpty(), qPrintable(text));
            QVERIFY2(CaptionWriter::graphemeCount(line) <= limit, qPrintable(line));
            // These are single QChars compared with the first and last character of a line. The
            // check for a blank line has to come first, because front() and back() need a
            // non-empty string.
            static const QString closing = QStringLiteral(",.!?:;)]}、。，．！？：；）」』】");
            static const QString opening = QStringLiteral("([{（「『【");
            QVERIFY2(!closing.contains(line.front()), qPrintable(QStringLiteral("starts with closing: ") + line));
            QVERIFY2(!opening.contains(line.back()), qPrintable(QStringLiteral("ends with opening: ") + line));
        }
    }
}

} // namespace

// QtTest calls each private slot in turn and, where a slot of the same name with _data exists,
// runs the test once for each row it adds.
class TestCaptionWriter : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it, along with the caption files
    // inside.
    QTemporaryDir m_dir;
    // Set by initTestCase() and passed to vtt_check.js as the place to load the parser from.
    QString m_nodeModules;

    // Names are reused from row to row, and opening for writing replaces the old content. An empty
    // string means the file could not be written.
    QString writeTemp(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        if (!writeFile(path, bytes))
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The W3C validator's parser from the npm registry, pinned by the lock file, kept in the build tree.
        const QString prefix = QCoreApplication::applicationDirPath() + QStringLiteral("/npm-tools");
        m_nodeModules = prefix + QStringLiteral("/node_modules");
        // Only the presence of parser.js decides whether npm runs; once it is there, later runs
        // start without installing anything.
        if (!QFile::exists(m_nodeModules + QStringLiteral("/webvtt-parser/parser.js"))) {
            QDir().mkpath(prefix);
            // QFile::copy() refuses to overwrite, so copies left by an install that did not finish
            // would make the copies below fail.
            QFile::remove(prefix + QStringLiteral("/package.json"));
            QFile::remove(prefix + QStringLiteral("/package-lock.json"));
            QVERIFY(QFile::copy(toolsDir + QStringLiteral("/package.json"), prefix + QStringLiteral("/package.json")));
            QVERIFY(QFile::copy(toolsDir + QStringLiteral("/package-lock.json"),
                                prefix + QStringLiteral("/package-lock.json")));
            QProcess npm;
            // Puts npm's error output into the same stream, so that readAll() in the failure
            // message shows it.
            npm.setProcessChannelMode(QProcess::MergedChannels);
            npm.start(QStringLiteral("npm"), {QStringLiteral("ci"), QStringLiteral("--no-audit"),
                                              QStringLiteral("--no-fund"), QStringLiteral("--prefix"), prefix});
            QVERIFY2(npm.waitForFinished(240000) && npm.exitCode() == 0,
                     qPrintable(QStringLiteral("npm ci failed (scripts/setup installs npm): ")
                                + QString::fromUtf8(npm.readAll()) + npm.errorString()));
        }
    }

    void strictParsersReadEveryCue_data()
    {
        QTest::addColumn<RhythmMap>("map");
        QTest::addColumn<int>("expectedCues");   // -1: more than one, split by the rules

        const QString hello = QStringLiteral("Hello, this is a take.");
        // 1.5 seconds and one short sentence, so nothing forces a split. The long rows below last
        // 9 seconds or more, and the seven-second cap alone already demands more than one cue.
        QTest::newRow("short") << mapOf({segment(0, 1.0, 2.5, hello, spread(hello.split(u' '), 1.0, 2.5))}) << 1;
        QTest::newRow("long") << mapOf({segment(0, 0.5, 14.0, longEnglish, spread(longEnglish.split(u' '), 0.5, 14.0))})
                              << -1;
        QTest::newRow("long, no words") << mapOf({segment(0, 0, 9.0, longEnglish, std::nullopt)}) << -1;
        QTest::newRow("cjk") << mapOf({segment(0, 2.0, 16.0, longChinese, spread(chineseWords(), 2.0, 16.0))}) << -1;
        // Six seconds stay under the cap, so time does not force this split; the length and the
        // punctuation of the text do. The corner brackets also exercise the rules for line starts
        // and ends.
        QTest::newRow("japanese")
            << mapOf({segment(0, 0, 6.0, QStringLiteral("今日は「リズム」について話します。台本より、話す速さが大切です。"),
                              std::nullopt)})
            << -1;
        const QString mixed =
            QStringLiteral("我们用 Qt 6 和 C++ 写了一个提词器，然后把字幕导出成 SRT 和 WebVTT 两种格式。");
        // Splitting at spaces leaves uneven words: "Qt" and "6" stand alone, while one Chinese run
        // of 16 characters, with a comma in the middle, counts as a single word.
        QTest::newRow("mixed") << mapOf({segment(0, 0.25, 7.75, mixed, spread(mixed.split(u' '), 0.25, 7.75))}) << -1;
        // Empty words must not disturb the first segment. The second has no text of its own but
        // does have words, so it still earns a cue; the third is blank and has none, so it gives
        // nothing.
        QTest::newRow("empty-word")
            << mapOf({segment(0, 0, 1.5, QStringLiteral("One two"),
                              QList<Word>{{QString(), 0, 0}, {QStringLiteral("One"), 0.1, 0.6},
                                          {QStringLiteral(""), 0.6, 0.7}, {QStringLiteral("two"), 0.8, 1.4}}),
                      segment(1, 2.0, 3.0, QString(),
                              QList<Word>{{QStringLiteral("words"), 2.0, 2.4}, {QStringLiteral("only"), 2.5, 3.0}}),
                      segment(2, 3.0, 4.0, QStringLiteral("   "), QList<Word>{})})
            << 2;
        // Segments that start and end at the same time give no cue, which leaves three of the
        // five.
        QTest::newRow("zero-length")
            << mapOf({segment(0, 0, 1.2, QStringLiteral("First line."), std::nullopt),
                      segment(1, 1.2, 1.2, QStringLiteral("Unread line."), std::nullopt),
                      segment(2, 1.3, 1.5, QStringLiteral("Quick."), std::nullopt),   // stretched into the gap
                      segment(3, 3.0, 3.0, QStringLiteral("Unread too."), std::nullopt),
                      segment(4, 3.0, 4.0, QStringLiteral("Last line."), std::nullopt)})
            << 3;
        // The arrow is the separator of both formats' timing lines, and "<" and "&" begin markup
        // in WebVTT. The SRT side must give the text back unchanged.
        QTest::newRow("markup characters")
            << mapOf({segment(0, 0, 2, QStringLiteral("a < b && c > d --> e"), std::nullopt),
                      segment(1, 2, 3, QStringLiteral("<i>not</i> &amp; markup"), std::nullopt)})
            << 2;
    }

    void strictParsersReadEveryCue()
    {
        QFETCH(RhythmMap, map);
        QFETCH(int, expectedCues);
        const QList<CaptionWriter::Cue> cues = CaptionWriter::cues(map);
        if (expectedCues >= 0)
            QCOMPARE(cues.size(), expectedCues);
        else
            QVERIFY2(cues.size() > 1, "a long segment is split");

        const QByteArray srt = CaptionWriter::srt(cues);
        const QByteArray vtt = CaptionWriter::vtt(cues);
        // The SRT file starts with its first number, without a byte order mark in front of it.
        QVERIFY(!srt.startsWith("\xEF\xBB\xBF"));
        QVERIFY(vtt.startsWith("WEBVTT\n\n"));
        const QString srtPath = writeTemp(QStringLiteral("c.srt"), srt);
        const QString vttPath = writeTemp(QStringLiteral("c.vtt"), vtt);

        QString error;
        const QJsonArray srtFiles = runJson(QStringLiteral("/usr/bin/python3"),
                                            {toolsDir + QStringLiteral("/srt_check.py"), srtPath}, &error);
        // One file was passed, so exactly one document must come back. A parser that refused the
        // file ends with a failure and gives none.
        QVERIFY2(srtFiles.size() == 1, qPrintable(error + QString::fromUtf8(srt)));
        QJsonArray fromSrt;
        // The script reports start, end, number and text; the number is checked here and dropped,
        // which leaves the [start, end, text] shape that checkRules() expects.
        for (const QJsonValue& v : srtFiles.at(0).toArray()) {
            const QJsonArray c = v.toArray();
            fromSrt.append(QJsonArray{c.at(0), c.at(1), c.at(3)});
            QCOMPARE(c.at(2).toInt(), int(fromSrt.size()));   // numbered from 1
        }
        // Has to precede the loop, which indexes both lists by the same position.
        QCOMPARE(fromSrt.size(), cues.size());
        for (qsizetype i = 0; i < cues.size(); ++i) {
            QCOMPARE(fromSrt.at(i).toArray().at(0).toInteger(), cues.at(i).startMs);
            QCOMPARE(fromSrt.at(i).toArray().at(1).toInteger(), cues.at(i).endMs);
            QCOMPARE(fromSrt.at(i).toArray().at(2).toString(), cues.at(i).lines.join(u'\n'));
        }
        checkRules(fromSrt, map);
        // A failing QVERIFY2 inside checkRules() returns only from that function, so the test goes
        // on and has to ask. Printing the whole file then shows the cue in its surroundings.
        if (QTest::currentTestFailed())
            qWarning().noquote() << QString::fromUtf8(srt);

        const QJsonArray vttFiles = runJson(QStringLiteral("node"),
                                            {toolsDir + QStringLiteral("/vtt_check.js"), m_nodeModules, vttPath}, &error);
        QVERIFY2(vttFiles.size() == 1, qPrintable(error));
        const QJsonObject parsed = vttFiles.at(0).toObject();
        QVERIFY2(parsed.value(u"errors").toArray().isEmpty(),
                 qPrintable(QJsonDocument(parsed.value(u"errors").toArray()).toJson() + QString::fromUtf8(vtt)));
        const QJsonArray fromVtt = parsed.value(u"cues").toArray();
        QCOMPARE(fromVtt.size(), cues.size());
        // Only the times are compared for WebVTT here; exactFormats() covers how its text is
        // escaped.
        for (qsizetype i = 0; i < cues.size(); ++i) {
            QCOMPARE(fromVtt.at(i).toArray().at(0).toInteger(), cues.at(i).startMs);
            QCOMPARE(fromVtt.at(i).toArray().at(1).toInteger(), cues.at(i).endMs);
        }
    }

    // The exact bytes of both formats for a small map, rounding and the minimum duration included.
    void exactFormats()
    {
        // 0.0004 s rounds to 0 ms and 1.2345 s to 1235 ms. The second segment lasts 500 ms and is
        // stretched to 834, so it ends at 01:01:02.334 instead of 01:01:02.000.
        const RhythmMap map = mapOf({segment(0, 0.0004, 1.2345, QStringLiteral("Fish & chips <3"), std::nullopt),
                                     segment(1, 3661.5, 3662.0, QStringLiteral("Short"), std::nullopt)});
        const QList<CaptionWriter::Cue> cues = CaptionWriter::cues(map);
        QCOMPARE(CaptionWriter::srt(cues),
                 QByteArray("1\n00:00:00,000 --> 00:00:01,235\nFish & chips <3\n\n"
                            "2\n01:01:01,500 --> 01:01:02,334\nShort\n"));
        // Differs from SRT in the header, the absence of numbers, the dot before the milliseconds
        // and the escaped "&" and "<".
        QCOMPARE(CaptionWriter::vtt(cues),
                 QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:01.235\nFish &amp; chips &lt;3\n\n"
                            "01:01:01.500 --> 01:01:02.334\nShort\n"));
        QCOMPARE(CaptionWriter::transcript(map), QByteArray("Fish & chips <3\nShort\n"));
        // Without segments an SRT file has nothing to hold and is empty, while WebVTT still needs
        // its signature line.
        QCOMPARE(CaptionWriter::write(RhythmMap{}, CaptionWriter::Format::srt), QByteArray());
        QCOMPARE(CaptionWriter::write(RhythmMap{}, CaptionWriter::Format::vtt), QByteArray("WEBVTT\n"));
    }

    // Timing rules where segments crowd or misbehave: the minimum never runs over the next cue, overlaps
    // are cut, order follows time, a value that is not a time makes no cue, negative times clamp at zero.
    void timingEdges_data()
    {
        QTest::addColumn<RhythmMap>("map");
        QTest::addColumn<QList<qint64>>("times");   // start, end, start, end, ...

        // The first cue lasts 200 ms and would be stretched to 1834, but the next one starts at
        // 1500 and stops it there.
        QTest::newRow("minimum stops at next cue")
            << mapOf({segment(0, 1.0, 1.2, QStringLiteral("a"), std::nullopt),
                      segment(1, 1.5, 3.0, QStringLiteral("b"), std::nullopt)})
            << QList<qint64>{1000, 1500, 1500, 3000};
        QTest::newRow("overlap cut")
            << mapOf({segment(0, 0, 3.0, QStringLiteral("a"), std::nullopt),
                      segment(1, 2.0, 4.0, QStringLiteral("b"), std::nullopt)})
            << QList<qint64>{0, 2000, 2000, 4000};
        QTest::newRow("out of order")
            << mapOf({segment(0, 5.0, 6.0, QStringLiteral("later"), std::nullopt),
                      segment(1, 1.0, 2.0, QStringLiteral("earlier"), std::nullopt)})
            << QList<qint64>{1000, 2000, 5000, 6000};
        // The first segment keeps its end and loses the part before zero. A NaN start and an
        // infinite end each drop their segment, so one cue of three remains.
        QTest::newRow("negative and NaN")
            << mapOf({segment(0, -2.0, 1.0, QStringLiteral("clamped"), std::nullopt),
                      segment(1, qQNaN(), 2.0, QStringLiteral("no time"), std::nullopt),
                      segment(2, 2.0, qInf(), QStringLiteral("no end"), std::nullopt)})
            << QList<qint64>{0, 1000};
        // A single word offers no place to split, so the end is cut and the remaining five seconds
        // have no caption.
        QTest::newRow("one long word capped at seven seconds")
            << mapOf({segment(0, 0, 12.0, QStringLiteral("Sooooo"), std::nullopt)}) << QList<qint64>{0, 7000};
    }

    void timingEdges()
    {
        QFETCH(RhythmMap, map);
        QFETCH(QList<qint64>, times);
        // Flattened into one list so that a missing or extra cue fails the same comparison as a
        // wrong time.
        QList<qint64> got;
        for (const CaptionWriter::Cue& cue : CaptionWriter::cues(map))
            got << cue.startMs << cue.endMs;
        QCOMPARE(got, times);
    }

    void lineBreaking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QStringList>("lines");

        // The first line is 39 characters long; " dog" would make 43, one over the limit.
        QTest::newRow("english at word boundaries")
            << QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running far away") << 42
            << QStringList{QStringLiteral("The quick brown fox jumps over the lazy"),
                           QStringLiteral("dog and keeps running far away")};
        // The second line stops at five of six: 频 would still fit, but the full stop after it
        // would then open the next line, so both move down together.
        QTest::newRow("chinese punctuation stays with its word")
            << QStringLiteral("大家好，欢迎来到本期视频。今天聊节奏。") << 6
            << QStringList{QStringLiteral("大家好，欢迎"), QStringLiteral("来到本期视"), QStringLiteral("频。今天聊节"),
                           QStringLiteral("奏。")};
        QTest::newRow("opening bracket moves to the next line")
            << QStringLiteral("一二三四五（六七）") << 5
            << QStringList{QStringLiteral("一二三四五"), QStringLiteral("（六七）")};
        // The 26 letters do not fit after "see", so they start a line of their own and are cut
        // into 12, 12 and 2.
        QTest::newRow("unbreakable run cut by graphemes")
            << QStringLiteral("see abcdefghijklmnopqrstuvwxyz") << 12
            << QStringList{QStringLiteral("see"), QStringLiteral("abcdefghijkl"), QStringLiteral("mnopqrstuvwx"),
                           QStringLiteral("yz")};
        // Three family emoji, a space and two letters make exactly 6 clusters. Counted in UTF-16
        // units each family alone is 11, and the line would be broken.
        QTest::newRow("emoji counted as one cluster")
            << QStringLiteral("👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦 ok") << 6 << QStringList{QStringLiteral("👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦 ok")};
    }

    void lineBreaking()
    {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(QStringList, lines);
        const QStringList got = CaptionWriter::breakLines(text, maxChars);
        if (got != lines)
            qWarning().noquote() << got.join(QStringLiteral(" | "));
        QCOMPARE(got, lines);
    }

    // ffmpeg with libass draws the cue with a packaged CJK font: the frame holds the text's pixels, a frame
    // without subtitles does not, and a different text draws differently (so no box of missing glyphs).
    void ffmpegBurnsCjkCue()
    {
        // Returns one frame as raw gray bytes, one per pixel, or an empty array when ffmpeg fails,
        // which the size comparisons below catch. An empty path draws the bare background.
        auto render = [](const QString& srtPath) -> QByteArray {
            QStringList args{QStringLiteral("-v"),    QStringLiteral("error"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=black:s=640x360:d=2:r=10")};
            // Dropping the first second makes the single frame written the one at 1 s, inside the
            // cue that runs from 0.5 s.
            QString filter = QStringLiteral("trim=start=1,format=gray");
            // The subtitles filter goes in front, so the text is drawn before the frame is picked
            // and turned gray. The path is inserted as it stands and must not contain characters
            // that separate ffmpeg filters or options.
            if (!srtPath.isEmpty())
                filter = QStringLiteral("subtitles=filename=%1:force_style='FontName=Noto Sans CJK SC,FontSize=28',")
                             .arg(srtPath)
                    + filter;
            args << QStringLiteral("-vf") << filter << QStringLiteral("-frames:v") << QStringLiteral("1")
                 << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-");
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), args);
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
                qWarning() << ffmpeg.readAllStandardError();
                return {};
            }
            return ffmpeg.readAllStandardOutput();
        };
        // The cast matters where char is signed: a bright pixel would otherwise be negative and
        // never exceed 128.
        auto bright = [](const QByteArray& frame) {
            return std::count_if(frame.begin(), frame.end(), [](char c) { return uchar(c) > 128; });
        };
        auto cueFile = [this](const QString& name, const QString& text) {
            const RhythmMap map = mapOf({segment(0, 0.5, 3.0, text, std::nullopt)});
            return writeTemp(name, CaptionWriter::srt(CaptionWriter::cues(map)));
        };

        const QByteArray plain = render(QString());
        const QByteArray first = render(cueFile(QStringLiteral("a.srt"), QStringLiteral("永远的节奏")));
        const QByteArray second = render(cueFile(QStringLiteral("b.srt"), QStringLiteral("一二三")));
        QCOMPARE(plain.size(), 640 * 360);
        QCOMPARE(first.size(), plain.size());
        // The empty background has no bright pixel, so whatever is counted in the other frames
        // comes from the text.
        QCOMPARE(bright(plain), 0);
        QVERIFY2(bright(first) > 300, qPrintable(QString::number(bright(first))));
        // Subtitles sit in the lower third of the frame.
        QCOMPARE(bright(first.mid(640 * 240)), bright(first));
        QVERIFY(bright(second) > 100);
        QVERIFY2(bright(first) > bright(second) * 1.5, "different texts draw different glyphs");
    }
};

// Creates a QCoreApplication, which applicationDirPath() in initTestCase() needs, and no GUI, so
// no display is required.
QTEST_GUILESS_MAIN(TestCaptionWriter)
#include "tst_captionwriter.moc"
