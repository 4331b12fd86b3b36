/*
 * Checks how a Script is built, compared, written as JSON and read back. Most tests start from
 * fullScript(), change one thing and look at what toJson() or fromJson() makes of it. For files
 * that must be refused, withMember() and without() edit the valid JSON at a dotted path, so a row
 * differs from a good file in one member; foreignFile() supplies files laid out by another writer.
 * Failure is reported by value throughout: toJson() gives an empty byte array and fromJson() an
 * empty optional. The tests share no state, so their order does not matter.
 */
#include "model/Script.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

// Needed for the columns that hold a whole Script, in the round trip and unencodable rows.
Q_DECLARE_METATYPE(Script)

// Failed comparisons show the file form, which names every field.
char* toString(const Script& script)
{
    // QtTest frees the returned text with delete[], which matches the allocation made by
    // qstrdup(). A script that cannot be encoded shows as an empty string.
    return qstrdup(script.toJson().constData());
}

namespace {

// Reads an optional fraction and offset and returns the instant in UTC:
// 2001-02-03T12:05:06.789+08:00 becomes 04:05:06.789Z.
QDateTime utc(const char* text)
{
    QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    // Catches a mistyped literal in a test, in builds that keep assertions.
    Q_ASSERT(when.isValid());
    return when.toUTC();
}

// Every field holds something other than its default, so a field the file form drops fails the round trip.
Script fullScript()
{
    // The text covers what JSON encoders tend to get wrong: quotes, backslashes, a tab, the U+2028
    // line separator, an empty line and an emoji outside the basic plane.
    Script script(QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")),
                  QStringLiteral("Lumora · 第一稿 — “试讲” 🎬"),
                  {QStringLiteral("大家好，欢迎来到本期视频。"), QStringLiteral("今天我想跟你聊一件被严重低估的事 ——"),
                   QString(), QStringLiteral("a \"quoted\" \\ back/slash\ttab\u2028"),
                   QStringLiteral("日本語のテキスト「かぎ」")});
    // All three dates differ, so a reader or writer that mixes them up is noticed.
    script.createdAt = utc("2001-02-03T04:05:06Z");
    script.updatedAt = utc("2024-12-31T23:59:59Z");
    RhythmMap map;
    map.audioFilename = QStringLiteral("4C1B0E6A-3F39-4C2B-9E0D-2B1C5A7D9E11.wav");
    map.totalDuration = 12.345;
    map.createdAt = utc("2024-06-01T08:00:00Z");
    // The three segments cover the states of words: filled, absent and present but empty. The
    // second index is the largest 64-bit integer, which a double cannot hold, so it survives only
    // if indexes are handled as integers. The first word starts at 0.125, before its segment at
    // 0.25, and must be kept as it is.
    map.segments = {
        Segment{7, 0.25, 1.5, QStringLiteral("大家好"), 0.987,
                QList<Word>{{QStringLiteral("大"), 0.125, 0.5}, {QStringLiteral("家"), 0.5, 1.0},
                            {QStringLiteral("好"), 1.0, 1.5}}},
        Segment{9223372036854775807LL, 1.5, 3.25, QStringLiteral("no words"), 1, std::nullopt},
        Segment{-1, 3.25, 4.0, QStringLiteral("empty words"), 0.5, QList<Word>{}},
    };
    script.rhythm = map;
    return script;
}

QByteArray fullJson()
{
    return fullScript().toJson();
}

// Sets (or with an undefined value removes) the member at a dotted path such as "rhythm.segments.0.text".
QJsonValue edited(const QJsonValue& node, QStringList path, const QJsonValue& value)
{
    // Takes one step of the path per call, so the path must not be empty. For
    // "rhythm.segments.0.text" the calls see an object, an object, an array and an object, and
    // each returns a changed copy that its caller stores.
    const QString head = path.takeFirst();
    // The node itself decides how the step is read: "0" is an index in an array and a member name
    // in an object. An index has to exist already.
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = head.toInt();
        array[index] = path.isEmpty() ? value : edited(array.at(index), path, value);
        return array;
    }
    QJsonObject object = node.toObject();
    if (path.isEmpty()) {
        // Removal is handled only here, so a path passed to without() must end in an object
        // member, not in an array element.
        if (value.isUndefined())
            object.remove(head);
        else
            object.insert(head, value);
    } else {
        // A parent that does not exist reads as an empty object and is created on the way.
        object.insert(head, edited(object.value(head), path, value));
    }
    return object;
}

QByteArray withMember(const QString& dottedPath, const QJsonValue& value)
{
    // Decodes and encodes with Qt's own JSON classes rather than with Script, so values that a
    // Script could not hold can be written too.
    const QJsonValue root = QJsonDocument::fromJson(fullJson()).object();
    return QJsonDocument(edited(root, dottedPath.split(u'.'), value).toObject()).toJson();
}

QByteArray without(const QString& dottedPath)
{
    // Undefined is the marker for removal, which keeps it apart from setting the member to null;
    // rejects_data() uses both.
    return withMember(dottedPath, QJsonValue(QJsonValue::Undefined));
}

// A small valid file in the shape another JSON writer might produce; `date` and `id` are spliced in raw.
QByteArray foreignFile(const QByteArray& id, const QByteArray& date)
{
    // The fixed title "t" is how readsOtherWriters() recognises rows made here.
    return "{\"id\":\"" + id + "\",\"title\":\"t\",\"lines\":[],\"createdAt\":\"2020-01-01T00:00:00Z\","
           "\"updatedAt\":\"" + date + "\"}";
}

} // namespace

class TestScript : public QObject {
    Q_OBJECT

private slots:
    void construction()
    {
        // The two clock readings bracket both constructors, so the dates can be checked without
        // knowing the exact time.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Script a(QStringLiteral("标题"));
        const Script b;
        const QDateTime after = QDateTime::currentDateTimeUtc();

        QCOMPARE(a.title, QStringLiteral("标题"));
        QVERIFY(a.lines.isEmpty());
        QVERIFY(!a.rhythm);
        // Random is UUID version 4. Two scripts made one after the other must still have different
        // ids.
        QCOMPARE(a.id.version(), QUuid::Random);
        QVERIFY(a.id != b.id);
        for (const QDateTime& when : {a.createdAt, a.updatedAt}) {
            QVERIFY(when >= before);
            QVERIFY(when <= after);
        }
    }

    void demo()
    {
        const Script demo = Script::demo();
        QCOMPARE(demo.title, QStringLiteral("Lumora · 示例稿件"));
        QCOMPARE(demo.lines.size(), 11);
        QCOMPARE(demo.lines.first(), QStringLiteral("大家好，欢迎来到本期视频。"));
        QCOMPARE(demo.lines.at(1), QStringLiteral("今天我想跟你聊一件被严重低估的事 ——"));
        QCOMPARE(demo.lines.last(), QStringLiteral("结尾不是结束，而是把观众推向下一个动作。"));
        QVERIFY(!demo.rhythm);
        QVERIFY(!demo.hasRhythm());
        // Each call makes a new script with its own id, so two demos never count as the same
        // document.
        QVERIFY(Script::demo().id != demo.id);
    }

    void hasRhythm_data()
    {
        QTest::addColumn<int>("segments");   // -1: no map at all
        QTest::addColumn<bool>("expected");
        QTest::newRow("no map") << -1 << false;
        // A map that is present but has no segments counts as no rhythm, so testing the optional
        // alone is not enough.
        QTest::newRow("map without segments") << 0 << false;
        QTest::newRow("one segment") << 1 << true;
        QTest::newRow("many segments") << 500 << true;
    }

    void hasRhythm()
    {
        QFETCH(int, segments);
        QFETCH(bool, expected);
        Script script(QStringLiteral("x"));
        if (segments >= 0) {
            // An empty map is put in place first, since the loop reaches through the optional and,
            // for 0 segments, does not run at all.
            script.rhythm = RhythmMap{};
            for (int i = 0; i < segments; ++i)
                script.rhythm->segments.append(Segment{i, 0, 1, QStringLiteral("s"), 1, std::nullopt});
        }
        QCOMPARE(script.hasRhythm(), expected);
    }

    void equality()
    {
        const Script base = fullScript();

        // Dates are compared as instants, so another offset changes nothing.
        Script shifted = base;
        shifted.createdAt = base.createdAt.toOffsetFromUtc(8 * 3600);   // same instant, other offset
        QCOMPARE(shifted, base);

        // Segment 1 has no words in fullScript(). An absent list and an empty one are different
        // values, and the file form keeps them apart as well.
        Script emptyWords = base;
        emptyWords.rhythm->segments[1].words = QList<Word>{};           // absent became empty
        QVERIFY(emptyWords != base);

        Script noAudio = base;
        noAudio.rhythm->audioFilename.reset();
        QVERIFY(noAudio != base);

        // A billionth of a second is enough to differ: times are compared exactly, with no
        // tolerance.
        Script later = base;
        later.rhythm->segments[0].words->last().endTime += 1e-9;
        QVERIFY(later != base);
    }

    void roundTrip_data()
    {
        QTest::addColumn<Script>("script");

        QTest::newRow("every field set") << fullScript();

        // The rhythm is absent altogether here, while the "map without segments or audio" row
        // keeps the map and empties it. Reading back must not turn one into the other.
        Script bare = fullScript();
        bare.rhythm.reset();
        bare.lines.clear();
        bare.title.clear();
        QTest::newRow("no rhythm, no lines, empty title") << bare;

        Script emptyMap = fullScript();
        emptyMap.rhythm->segments.clear();
        emptyMap.rhythm->audioFilename.reset();
        QTest::newRow("map without segments or audio") << emptyMap;

        Script numbers = fullScript();
        // The largest finite double, and below it the smallest positive one; both must come back
        // without overflowing or becoming zero.
        numbers.rhythm->totalDuration = 1.7976931348623157e308;
        numbers.rhythm->segments[0].startTime = 4.9e-324;
        // The sum is 0.30000000000000004 and needs all 17 significant digits to return as the same
        // double.
        numbers.rhythm->segments[0].endTime = 0.1 + 0.2;
        numbers.rhythm->segments[0].confidence = 12.0;                      // written as an integer
        // The smallest 64-bit integer, spelled as a subtraction because its positive part alone
        // does not fit the type.
        numbers.rhythm->segments[1].index = -9223372036854775807LL - 1;
        numbers.rhythm->segments[2].startTime = -3.5;
        QTest::newRow("extreme numbers") << numbers;

        // The first and last years that four digits can write, from year 1 on, and one second
        // before the Unix epoch, which is -1 when counted in seconds.
        Script bounds = fullScript();
        bounds.createdAt = utc("0001-01-01T00:00:00Z");
        bounds.updatedAt = utc("9999-12-31T23:59:59Z");
        bounds.rhythm->createdAt = utc("1969-12-31T23:59:59Z");
        QTest::newRow("dates at the edges") << bounds;

        Script huge = fullScript();
        huge.lines.clear();
        // Each line holds 200 characters of three UTF-8 bytes, so the file exceeds 1.8 million
        // bytes.
        for (int i = 0; i < 3000; ++i)
            huge.lines.append(QStringLiteral("第%1行 · %2").arg(i).arg(QString(200, QChar(u'字'))));
        QTest::newRow("huge") << huge;

        // The first two control characters must be escaped in JSON. The last line contains a real
        // backslash followed by u0041; it has to return as those six characters and not as "A".
        Script controls = fullScript();
        controls.lines = {QStringLiteral("\u0001\u001f\u007f"), QStringLiteral("🎬🎤\U0010FFFD"),
                          QStringLiteral("</script>\\u0041")};
        QTest::newRow("control and non-BMP characters") << controls;
    }

    void roundTrip()
    {
        QFETCH(Script, script);
        const QByteArray json = script.toJson();
        // An empty result would mean that encoding failed, and is caught before decoding can blur
        // the reason.
        QVERIFY(!json.isEmpty());
        const std::optional<Script> decoded = Script::fromJson(json);
        QVERIFY(decoded);
        QCOMPARE(*decoded, script);
        // Writing the decoded script again must give the same bytes, so loading and saving a file
        // without a change leaves it as it was.
        QCOMPARE(decoded->toJson(), json);
    }

    // The file form other tools and older files depend on: sorted members, indentation, raw UTF-8,
    // upper-case id, whole-second UTC dates, optionals left out when absent, empty lists kept.
    void writtenForm()
    {
        Script script = fullScript();
        script.lines = {QStringLiteral("好的内容 — Lumora · 示例")};
        // Leaves the segment without words and the one with an empty list, so the expected text
        // shows "words" missing in one and kept in the other.
        script.rhythm->segments.removeFirst();
        script.rhythm->segments[0].index = 3;
        // Eight hours come off to reach UTC and the milliseconds are dropped, giving 04:05:06Z
        // below.
        script.createdAt = utc("2001-02-03T12:05:06.789+08:00");

        // Whole doubles appear without a fraction: confidence 1 and endTime 4. An empty list still
        // takes two lines, and the file ends with a newline.
        const QByteArray expected = R"({
    "createdAt": "2001-02-03T04:05:06Z",
    "id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
    "lines": [
        "好的内容 — Lumora · 示例"
    ],
    "rhythm": {
        "audioFilename": "4C1B0E6A-3F39-4C2B-9E0D-2B1C5A7D9E11.wav",
        "createdAt": "2024-06-01T08:00:00Z",
        "segments": [
            {
                "confidence": 1,
                "endTime": 3.25,
                "index": 3,
                "startTime": 1.5,
                "text": "no words"
            },
            {
                "confidence": 0.5,
                "endTime": 4,
                "index": -1,
                "startTime": 3.25,
                "text": "empty words",
                "words": [
                ]
            }
        ],
        "totalDuration": 12.345
    },
    "title": "Lumora · 第一稿 — “试讲” 🎬",
    "updatedAt": "2024-12-31T23:59:59Z"
}
)";
        QCOMPARE(QString::fromUtf8(script.toJson()), QString::fromUtf8(expected));

        script.rhythm.reset();
        const QByteArray bare = script.toJson();
        // Both searches cover the whole text, so the title and the lines of this script must
        // contain neither word.
        QVERIFY(!bare.contains("rhythm"));
        QVERIFY(!bare.contains("null"));
    }

    void subSecondsDropped()
    {
        Script script = fullScript();
        // The fraction is cut, not rounded: 09.999 seconds must be read back as 09, where rounding
        // would give 10.
        script.updatedAt = utc("2024-05-06T07:08:09.999Z");
        script.rhythm->createdAt = utc("2024-05-06T07:08:09.001Z");
        const std::optional<Script> decoded = Script::fromJson(script.toJson());
        QVERIFY(decoded);
        // The comparison sees milliseconds, so a script that still carries them differs from its
        // own saved copy.
        QVERIFY(*decoded != script);
        QCOMPARE(decoded->updatedAt, utc("2024-05-06T07:08:09Z"));
        QCOMPARE(decoded->rhythm->createdAt, utc("2024-05-06T07:08:09Z"));
        QCOMPARE(decoded->createdAt, script.createdAt);
    }

    void unencodable_data()
    {
        QTest::addColumn<Script>("script");
        // JSON has no way to write NaN or infinity. The rows place the bad value at different
        // depths, in a segment, a word, the script and the map, and one is enough to refuse the
        // whole script.
        Script nan = fullScript();
        nan.rhythm->segments[0].confidence = std::nan("");
        QTest::newRow("NaN confidence") << nan;
        Script inf = fullScript();
        inf.rhythm->segments[0].words->first().endTime = HUGE_VAL;
        QTest::newRow("infinite word time") << inf;
        Script invalidDate = fullScript();
        invalidDate.updatedAt = QDateTime();
        QTest::newRow("invalid date") << invalidDate;
        // A valid QDateTime, but its year does not fit the four digits of the file form.
        Script fiveDigitYear = fullScript();
        fiveDigitYear.rhythm->createdAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("year 10000") << fiveDigitYear;
    }

    void unencodable()
    {
        QFETCH(Script, script);
        QVERIFY(script.toJson().isEmpty());
    }

    void readsOtherWriters_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("updatedAt");

        const QDateTime noon = utc("2024-03-04T12:00:00Z");
        QTest::newRow("escaped slashes and spaced separators")
            << QByteArray("{ \"id\" : \"0f8fad5b-d9cb-469f-a165-70867728950e\" , \"title\" : \"a\\/b \\u4e2d\" ,\r\n"
                          " \"lines\" : [ \"x\\/y\" ] , \"createdAt\" : \"2020-01-01T00:00:00Z\" ,"
                          " \"updatedAt\" : \"2024-03-04T12:00:00Z\" }")
            << noon;
        // 20:00 at +08:00 and, in the next row, 07:30 at -04:30 are both 12:00 UTC. The ids vary
        // in case and must still give the same value.
        QTest::newRow("offset east") << foreignFile("0F8FAD5B-D9CB-469F-A165-70867728950E", "2024-03-04T20:00:00+08:00")
                                     << noon;
        QTest::newRow("offset west") << foreignFile("0f8fad5b-D9CB-469f-A165-70867728950E", "2024-03-04T07:30:00-04:30")
                                     << noon;
        QTest::newRow("lower-case t and z") << foreignFile("0F8FAD5B-D9CB-469F-A165-70867728950E", "2024-03-04t12:00:00z")
                                            << noon;
        // Second 60 is accepted and becomes the first instant of the next day.
        QTest::newRow("leap second") << foreignFile("0F8FAD5B-D9CB-469F-A165-70867728950E", "2016-12-31T23:59:60Z")
                                     << utc("2017-01-01T00:00:00Z");
        QTest::newRow("leap day") << foreignFile("0F8FAD5B-D9CB-469F-A165-70867728950E", "2024-02-29T12:00:00Z")
                                  << utc("2024-02-29T12:00:00Z");
    }

    void readsOtherWriters()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, updatedAt);
        const std::optional<Script> script = Script::fromJson(json);
        QVERIFY(script);
        QCOMPARE(script->id, QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
        QCOMPARE(script->updatedAt, updatedAt);
        // Only the hand-written first row has another title; it also checks that its escapes were
        // decoded.
        if (script->title != QStringLiteral("t")) {
            QCOMPARE(script->title, QStringLiteral("a/b 中"));
            QCOMPARE(script->lines, QStringList{QStringLiteral("x/y")});
        }
    }

    void lenientMembers()
    {
        // Later versions may add members; null optionals mean absent; integers and whole doubles are numbers.
        QByteArray json = withMember(QStringLiteral("futureFlag"), true);
        json = QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
        QJsonObject root = QJsonDocument::fromJson(json).object();
        // Qt's JSON values are copies, so every changed child has to be put back into its parent:
        // segments into rhythm, and rhythm into root.
        QJsonObject rhythm = root.value(u"rhythm").toObject();
        rhythm.insert(u"audioFilename", QJsonValue::Null);
        rhythm.insert(u"extra", QJsonArray{1, 2});
        QJsonArray segments = rhythm.value(u"segments").toArray();
        QJsonObject first = segments.at(0).toObject();
        first.insert(u"index", 7.0);
        first.insert(u"speaker", QStringLiteral("甲"));
        segments[0] = first;
        QJsonObject second = segments.at(1).toObject();
        // This segment has no words in fullScript(), so null has to read the same as a missing
        // member for the comparison to hold.
        second.insert(u"words", QJsonValue::Null);
        segments[1] = second;
        rhythm.insert(u"segments", segments);
        root.insert(u"rhythm", rhythm);

        const std::optional<Script> decoded = Script::fromJson(QJsonDocument(root).toJson());
        QVERIFY(decoded);
        // The audio file name is the only expected difference. The unknown members futureFlag,
        // extra and speaker leave no trace.
        Script expected = fullScript();
        expected.rhythm->audioFilename.reset();
        QCOMPARE(*decoded, expected);

        root.insert(u"rhythm", QJsonValue::Null);
        const std::optional<Script> noRhythm = Script::fromJson(QJsonDocument(root).toJson());
        QVERIFY(noRhythm);
        QVERIFY(!noRhythm->rhythm);
    }

    void rejects_data()
    {
        QTest::addColumn<QByteArray>("json");

        // Every required member, missing and null, at every level.
        const QStringList required = {
            "id", "title", "lines", "createdAt", "updatedAt",
            "rhythm.segments", "rhythm.totalDuration", "rhythm.createdAt",
            "rhythm.segments.1.index", "rhythm.segments.1.startTime", "rhythm.segments.1.endTime",
            "rhythm.segments.1.text", "rhythm.segments.1.confidence",
            "rhythm.segments.0.words.2.text", "rhythm.segments.0.words.2.startTime",
            "rhythm.segments.0.words.2.endTime",
        };
        // Sixteen paths give 32 rows. The optional members rhythm, audioFilename and words are not
        // in the list, because they may be missing or null.
        for (const QString& path : required) {
            QTest::addRow("missing %s", qPrintable(path)) << without(path);
            QTest::addRow("null %s", qPrintable(path)) << withMember(path, QJsonValue::Null);
        }

        // The value is a QJsonValue, so rows of every JSON type fit into one table. Nothing is
        // converted: digits in a string are no number, a bool is no number, and an empty string is
        // no missing list. An index must be whole and fit 64 bits; 1e20 is beyond the limit of
        // about 9.2e18.
        const struct {
            const char* name;
            const char* path;
            QJsonValue value;
        } mistyped[] = {
            {"id as number", "id", 1},
            {"title as number", "title", 5},
            {"title as array", "title", QJsonArray{QStringLiteral("t")}},
            {"lines as string", "lines", QStringLiteral("one line")},
            {"line as number", "lines.1", 2},
            {"line as null", "lines.0", QJsonValue::Null},
            {"rhythm as array", "rhythm", QJsonArray{}},
            {"rhythm as string", "rhythm", QStringLiteral("{}")},
            {"segments as object", "rhythm.segments", QJsonObject{}},
            {"segment as string", "rhythm.segments.0", QStringLiteral("s")},
            {"totalDuration as text", "rhythm.totalDuration", QStringLiteral("12.3")},
            {"totalDuration as bool", "rhythm.totalDuration", true},
            {"audioFilename as number", "rhythm.audioFilename", 3},
            {"index with a fraction", "rhythm.segments.0.index", 1.5},
            {"index as text", "rhythm.segments.0.index", QStringLiteral("1")},
            {"index beyond 64 bits", "rhythm.segments.0.index", 1e20},
            {"confidence as text", "rhythm.segments.0.confidence", QStringLiteral("high")},
            {"words as object", "rhythm.segments.0.words", QJsonObject{}},
            {"words as empty string", "rhythm.segments.0.words", QString()},
            {"word as array", "rhythm.segments.0.words.0", QJsonArray{}},
            {"word text as number", "rhythm.segments.0.words.1.text", 8},
            {"word time as bool", "rhythm.segments.0.words.1.startTime", false},
        };
        for (const auto& row : mistyped)
            QTest::newRow(row.name) << withMember(QString::fromLatin1(row.path), row.value);

        // Only the 36-character form with hyphens is an id in a file. The form in braces is
        // refused although QUuid itself reads it, as fullScript() does; so are 35 or 37
        // characters, space around the id, and a full-width digit.
        const char* badIds[] = {
            "",
            "{0F8FAD5B-D9CB-469F-A165-70867728950E}",
            "0F8FAD5BD9CB469FA16570867728950E",
            "0F8FAD5B-D9CB-469F-A165-70867728950",
            "0F8FAD5B-D9CB-469F-A165-70867728950EE",
            "0F8FAD5G-D9CB-469F-A165-70867728950E",
            " 0F8FAD5B-D9CB-469F-A165-70867728950E",
            "0F8FAD5B-D9CB-469F-A165-70867728950E\n",
            "0F8FAD5B_D9CB_469F_A165_70867728950E",
            "../../../../etc/passwd",
            "０F8FAD5B-D9CB-469F-A165-70867728950E",
        };
        // The bad text goes into the row name, so a failure shows which one was accepted.
        for (const char* id : badIds)
            QTest::addRow("id \"%s\"", id) << withMember(QStringLiteral("id"), QString::fromUtf8(id));

        // A date needs a four-digit year, seconds without a fraction, a T, and either Z or an
        // offset with a colon; the day must exist as well. Second 60 is allowed but 61 is not. An
        // offset can also push the instant out of range: 9999-12-31T23:59:59 at -00:30 is already
        // in year 10000, and 0001-01-01T00:00:00 at +00:01 falls before year 1.
        const char* badDates[] = {
            "2024-03-04T12:00:00.000Z",
            "2024-03-04T12:00:00.5+08:00",
            "2024-03-04T12:00:00,5Z",
            "2024-03-04T12:00:00",
            "2024-03-04T12:00Z",
            "2024-03-04",
            "2024-03-04 12:00:00Z",
            "2024-03-04T12:00:00+0800",
            "2024-03-04T12:00:00+08",
            "2024-03-04T12:00:00 Z",
            "2024-03-04T12:00:00Z\n",
            "+2024-03-04T12:00:00Z",
            "24-03-04T12:00:00Z",
            "2024-3-4T12:00:00Z",
            "2023-02-29T12:00:00Z",
            "2024-13-01T12:00:00Z",
            "2024-00-10T12:00:00Z",
            "2024-03-04T24:00:00Z",
            "2024-03-04T12:60:00Z",
            "2024-03-04T12:00:61Z",
            "2024-03-04T12:00:00+24:00",
            "0000-01-01T00:00:00Z",
            // Valid text whose instant falls outside the years the file form can write back.
            "9999-12-31T23:59:59-00:30",
            "9999-12-31T23:59:60Z",
            "0001-01-01T00:00:00+00:01",
            "２０２４-03-04T12:00:00Z",
            "1709553600",
            "",
        };
        for (const char* date : badDates) {
            QTest::addRow("updatedAt \"%s\"", date) << withMember(QStringLiteral("updatedAt"), QString::fromUtf8(date));
        }
        // The map's own date follows the same rule as the two dates of the script.
        QTest::newRow("map date with fraction")
            << withMember(QStringLiteral("rhythm.createdAt"), QStringLiteral("2024-06-01T08:00:00.250Z"));
        QTest::newRow("date as number") << withMember(QStringLiteral("createdAt"), 1709553600);

        // From here on the file as a whole is damaged, rather than one member.
        const QByteArray valid = fullJson();
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("whitespace only") << QByteArray(" \n");
        // Half of a valid file, as an interrupted write would leave it.
        QTest::newRow("torn file") << valid.left(valid.size() / 2);
        QTest::newRow("top-level array") << QByteArray("[" + valid + "]");
        QTest::newRow("top-level string") << QByteArray("\"script\"");
        QTest::newRow("trailing garbage") << QByteArray(valid + "}");
        // The bytes FF and FE never occur in UTF-8. The replacement matches only if toJson()
        // writes one space after the colon; otherwise the row would hold a valid file and the test
        // would fail.
        QTest::newRow("invalid UTF-8") << QByteArray(valid).replace("\"title\": \"Lumora", "\"title\": \"\xff\xfe");
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02{}", 5);
    }

    void rejects()
    {
        QFETCH(QByteArray, json);
        QVERIFY(Script::fromJson(fullJson()));   // the base the rows are made from is itself valid
        QVERIFY(!Script::fromJson(json));
    }
};

// Runs with a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
