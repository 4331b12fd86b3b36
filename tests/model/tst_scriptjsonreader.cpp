/*
 * Checks a JSON script reader by giving it and a QJsonDocument-based decoder the same bytes and
 * comparing what they return. Small builders produce a valid file with chosen spots replaced, and
 * verifyAgree runs both decoders and the listing variant on the result. The table rows also state
 * whether the input must be accepted, so two decoders that are wrong in the same way still fail.
 * The other tests cover leading U+FEFF characters, damaged input and files produced by
 * Script::toJson.
 */
#include "model/ScriptJsonReader.h"

#include <QTest>

// The one-pass reader against the QJsonDocument decoder it replaced: on every input here both give no
// script, or the same script down to the sign of each zero, but for one documented difference: a leading
// U+FEFF in a string value is kept by the reader and dropped by QJsonDocument.
namespace {

// A small file with one segment and one word; each @NAME@ is a spot a row fills in (empty by default).
QByteArray file(std::initializer_list<std::pair<const char*, QByteArray>> fills = {})
{
    // The position of each spot decides which duplicate wins. TOP follows title and lines but
    // precedes rhythm, SEGMENT precedes the template's own words, and RHYTHM follows segments. A
    // fill at TOP, SEGMENT or RHYTHM has to bring its own leading comma.
    QByteArray text = "{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"title\":@TITLE@,\"lines\":@LINES@,"
                      "\"createdAt\":\"2020-01-01T00:00:00Z\",\"updatedAt\":\"2020-01-02T00:00:00Z\"@TOP@,"
                      "\"rhythm\":{\"segments\":[{\"index\":@INDEX@,\"startTime\":0.5,\"endTime\":1.25,\"text\":\"大家\","
                      "\"confidence\":0.93@SEGMENT@,\"words\":[{\"text\":\"大\",\"startTime\":@TIME@,\"endTime\":1}]}],"
                      "\"totalDuration\":1.25,\"createdAt\":\"2020-01-01T00:00:00Z\"@RHYTHM@}}";
    QMap<QByteArray, QByteArray> values{{"TITLE", "\"t\""}, {"LINES", "[\"a\",\"b\"]"}, {"INDEX", "7"},
                                        {"TIME", "0.5"}};
    for (const auto& [name, value] : fills)
        values[name] = value;
    // TOP, SEGMENT and RHYTHM have no default, so without a fill they are replaced by nothing. A
    // fill under a name missing from this list has no effect.
    for (const char* name : {"TITLE", "LINES", "TOP", "INDEX", "SEGMENT", "TIME", "RHYTHM"})
        text.replace("@" + QByteArray(name) + "@", values.value(name));
    return text;
}

// The raw bytes go in as they are, so the caller supplies the quotes, or leaves them out to test a
// value that isn't a string.
QByteArray title(const QByteArray& raw)
{
    return file({{"TITLE", raw}});
}

// nested(2) gives [[1]], which is two levels.
QByteArray nested(int depth, const QByteArray& inner = "1")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// A failed check returns from this helper only. The calling test carries on, and the failure is
// still recorded.
void verifyAgree(const QByteArray& json)
{
    const std::optional<Script> read = ScriptJsonReader::read(json);
    const std::optional<Script> reference = ScriptJsonReader::readWithQJsonDocument(json);
    // The reader's result goes first and the reference second, because the tolerated U+FEFF
    // difference runs one way only.
    if (!ScriptJsonReader::agreesWithQJsonDocument(read, reference)) {
        // Percent-encoding keeps invalid bytes visible in the message, and the cut at 200 bytes
        // keeps the huge inputs out of the log.
        QFAIL(qPrintable(QStringLiteral("the decoders disagree on %1: reader %2, reference %3")
                             .arg(QString::fromLatin1(json.left(200).toPercentEncoding(" {}[]\":,")),
                                  QLatin1StringView(read ? read->toJson().left(200) : "nothing"),
                                  QLatin1StringView(reference ? reference->toJson().left(200) : "nothing"))));
    }
    // The listing takes and refuses the same files and differs only in leaving the map out.
    ScriptJsonReader::MapInFile map = ScriptJsonReader::MapInFile::none;
    std::optional<Script> listed = ScriptJsonReader::readListing(json, &map);
    // Leaving the map out must not mean leaving it unchecked: a file refused because of its rhythm
    // has to be refused here too.
    QCOMPARE(listed.has_value(), read.has_value());
    if (!read)
        return;
    QVERIFY(!listed->rhythm);
    // A map without segments is reported apart from no map at all, although the listed script has
    // no rhythm in either case.
    const ScriptJsonReader::MapInFile expected = !read->rhythm ? ScriptJsonReader::MapInFile::none
        : read->rhythm->segments.isEmpty()                     ? ScriptJsonReader::MapInFile::empty
                                                               : ScriptJsonReader::MapInFile::withSegments;
    QCOMPARE(int(map), int(expected));
    // With the map put back, the strict comparison covers all the remaining fields at once.
    listed->rhythm = read->rhythm;
    QVERIFY(ScriptJsonReader::identical(listed, read));
}

} // namespace

// The tests hand over bytes built in memory, so no fixture files or setup are needed.
class TestScriptJsonReader : public QObject {
    Q_OBJECT

private slots:
    // Each row holds the input and whether it must yield a script. Refusals cover both malformed
    // JSON and valid JSON that is not a script.
    void agreesWithQJsonDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("plain") << file() << true;
        QByteArray spaced = file();
        // The colon is left out because the dates contain it, and whitespace added there would
        // change their strings.
        for (const char* token : {",", "{", "[", "}", "]"})
            spaced.replace(token, QByteArray(" \t\r\n") + token + " \n\t\r");
        QTest::newRow("every kind of whitespace everywhere") << QByteArray(" \r\n" + spaced + "\t\n") << true;
        // JSON allows only space, tab, line feed and carriage return between tokens.
        QTest::newRow("form feed is not whitespace") << QByteArray(file() + "\f") << false;
        // One mark is accepted, and only as the very first bytes, as the next two rows show.
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" + file()) << true;
        QTest::newRow("two byte order marks") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf" + file()) << false;
        QTest::newRow("space then byte order mark") << QByteArray(" \xef\xbb\xbf" + file()) << false;
        QTest::newRow("UTF-16 byte order mark") << QByteArray("\xff\xfe" + file()) << false;

        // Strings, escapes, UTF-8.
        QTest::newRow("all short escapes") << title("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"") << true;
        // Joins to U+1F600. The hex digits come in both cases on purpose.
        QTest::newRow("surrogate pair escape") << title("\"\\ud83d\\uDE00\"") << true;
        // A QString holds UTF-16 units and can store an unpaired surrogate, so these escapes are
        // accepted. The same surrogate encoded as raw UTF-8 is refused further down.
        QTest::newRow("lone high surrogate") << title("\"a\\ud800b\"") << true;
        QTest::newRow("lone low surrogate") << title("\"\\udc00\"") << true;
        QTest::newRow("reversed pair") << title("\"\\ude00\\ud83d\"") << true;
        QTest::newRow("escaped NUL") << title("\"\\u0000\"") << true;
        QTest::newRow("unknown escape") << title("\"\\q\\a\\U0041\"") << true;
        // The escape takes exactly one byte. Here that is 0xC3 and the string ends properly, while
        // in the next row it leaves 0xA9 behind as a stray continuation byte.
        QTest::newRow("escaped Latin-1 byte") << title("\"\\\xc3\"") << true;
        QTest::newRow("escaped lead byte then continuation") << title("\"\\\xc3\xa9\"") << false;
        QTest::newRow("short \\u") << title("\"\\u12\"") << false;
        QTest::newRow("\\u with a non-hex digit") << title("\"\\u12G4\"") << false;
        // The input ends right after the backslash, so there is no escaped character to look at.
        QTest::newRow("backslash at the end") << QByteArray("{\"title\":\"\\") << false;
        // The length is passed because the literal contains a NUL, which would otherwise end the
        // array early.
        QTest::newRow("raw control characters") << title(QByteArray("\"\x01\x1f\n\0\"", 6)) << true;
        QTest::newRow("raw emoji and CJK") << title("\"🎬 大家好 é\"") << true;
        // Two marks in front, so the string still starts with one after QJsonDocument has dropped
        // the other.
        QTest::newRow("leading U+FEFF") << title("\"\xef\xbb\xbf\xef\xbb\xbf标题\xef\xbb\xbf\"") << true;
        QTest::newRow("leading U+FEFF only") << title("\"\xef\xbb\xbf\"") << true;
        QTest::newRow("leading U+FEFF then an escape") << title("\"\xef\xbb\xbf\\n\"") << true;
        QTest::newRow("leading escaped U+FEFF") << title("\"\\ufeffx\"") << true;
        // The tolerated difference is about values, so both decoders must still settle on the same
        // title here.
        QTest::newRow("U+FEFF before a member name")
            << file({{"TITLE", "\"kept\""}, {"TOP", ",\"\xef\xbb\xbftitle\":\"not a title\""}}) << true;
        QTest::newRow("noncharacter U+FFFE") << title("\"\xef\xbf\xbe\"") << true;
        QTest::newRow("U+10FFFF") << title("\"\xf4\x8f\xbf\xbf\"") << true;
        // These bytes would be 0x110000, one more than the largest code point in the row before.
        QTest::newRow("past U+10FFFF") << title("\"\xf4\x90\x80\x80\"") << false;
        QTest::newRow("overlong NUL") << title("\"\xc0\x80\"") << false;
        // Would decode to U+07FF, which fits in two bytes, so the three-byte form is not allowed.
        QTest::newRow("overlong three bytes") << title("\"\xe0\x9f\xbf\"") << false;
        QTest::newRow("encoded surrogate") << title("\"\xed\xa0\x80\"") << false;
        QTest::newRow("stray continuation byte") << title("\"a\x80\"") << false;
        // The first two of the three bytes of 大. The closing quote must not be taken for the
        // third.
        QTest::newRow("truncated sequence before quote") << title("\"\xe5\xa4\"") << false;
        QTest::newRow("invalid UTF-8 after an escape") << title("\"\\n\xff\"") << false;
        // The value is not needed, but skipping it must still validate its bytes. The next row
        // asks the same of a name.
        QTest::newRow("invalid UTF-8 in an unknown member") << file({{"TOP", ",\"x\":\"\xfe\""}}) << false;
        QTest::newRow("invalid UTF-8 in an unknown name") << file({{"TOP", ",\"\xc1\xbf\":1"}}) << false;
        QTest::newRow("non-ASCII unknown name") << file({{"TOP", ",\"标题\":1"}}) << true;
        // Unescapes to "title", so it is a duplicate and its value replaces the first title.
        QTest::newRow("escaped member name") << file({{"TOP", ",\"t\\u0069tle\":\"escaped\""}}) << true;
        // The name has a NUL after "title" and so is a different one. A comparison that stopped at
        // the NUL would take 5 as the title and refuse the file.
        QTest::newRow("escaped name with a NUL") << file({{"TOP", ",\"title\\u0000\":5"}}) << true;

        // Numbers, as a double and as the integral index.
        const std::pair<const char*, bool> times[] = {
            {"-0", true}, {"-0.0", true}, {"0e0", true}, {"1.", true}, {".5", true}, {"-.5", true},
            {"1.e3", true}, {"1E2", true}, {"1e+2", true}, {"25e-1", true}, {"4.9e-324", true},
            {"2.2250738585072014e-308", true}, {"1.7976931348623157e308", true}, {"1.7976931348623159e308", false},
            {"1e400", false}, {"-1e400", false}, {"1e-400", false}, {"0e-400", true}, {"1e0000000000000000001", true},
            {"123456789012345678901234567890", true}, {"0.1000000000000000055511151231257827", true},
            {"9007199254740993", true}, {"9007199254740993.0", true}, {"1e22", true}, {"1e23", true},
            {"0.30000000000000004", true}, {"123456789012345678e-30", true}, {"+1", false}, {"01", false},
            {"0x1", false}, {"NaN", false}, {"Infinity", false}, {"-", false}, {".", false}, {"1e", false},
            {"1e+", false}, {"--1", false}, {"1..2", false}, {"true", false}, {"null", false}, {"\"1\"", false},
            {"[1]", false}, {"{}", false}};
        // The literals go in bare as a word's start time. Forms such as "1." and ".5" count as
        // numbers, but "01" and "+1" do not. A value that overflows a double is refused, and so is
        // 1e-400, whose non-zero digits would collapse to zero, while 0e-400 is a true zero and
        // accepted.
        for (const auto& [time, accepted] : times)
            QTest::addRow("word time %s", time) << file({{"TIME", time}}) << accepted;
        // A number outside the 64-bit range is judged by its double. -9223372036854775809 rounds
        // to exactly -2^63 and fits. -9223372036854777000 lies more than half a step of 2048
        // beyond that, rounds to the next double and is refused. 9223372036854775808 is 2^63, one
        // above the maximum.
        const std::pair<const char*, bool> indexes[] = {
            {"9223372036854775807", true}, {"-9223372036854775808", true}, {"9223372036854775808", false},
            {"-9223372036854775809", true}, {"-9223372036854777000", false}, {"1.0", true}, {"1.5", false},
            {"1e2", true}, {"-0", true}, {"1e19", false}, {"0.1e1", true}, {"4e-324", false}, {"\"7\"", false},
            {"null", false}};
        for (const auto& [index, accepted] : indexes)
            QTest::addRow("index %s", index) << file({{"INDEX", index}}) << accepted;

        // Members: duplicates (the last counts), nulls, wrong types, unknown ones.
        QTest::newRow("duplicate title") << file({{"TOP", ",\"title\":\"second\""}}) << true;
        // A wrong type can't end the read at once, because a later duplicate may still replace it.
        QTest::newRow("bad title then good") << file({{"TITLE", "5"}, {"TOP", ",\"title\":\"fixed\""}}) << true;
        QTest::newRow("good title then bad") << file({{"TOP", ",\"title\":null"}}) << false;
        QTest::newRow("bad lines then good") << file({{"LINES", "[1]"}, {"TOP", ",\"lines\":[\"x\"]"}}) << true;
        QTest::newRow("good lines then bad") << file({{"TOP", ",\"lines\":[\"x\",null]"}}) << false;
        // Inserted before the last brace, so it follows the template's rhythm at the top level.
        // The null wins and the script has no map.
        QTest::newRow("null rhythm after a good one")
            << QByteArray(file()).insert(file().size() - 1, ",\"rhythm\":null") << true;
        QTest::newRow("bad rhythm after a good one") << QByteArray(file()).insert(file().size() - 1, ",\"rhythm\":[]")
                                                     << false;
        // Written out in full because the template always contains a rhythm object.
        QTest::newRow("null rhythm") << QByteArray("{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"title\":\"\","
                                                   "\"lines\":[],\"createdAt\":\"2020-01-01T00:00:00Z\","
                                                   "\"updatedAt\":\"2020-01-01T00:00:00Z\",\"rhythm\":null}")
                                     << true;
        QTest::newRow("null audio file") << file({{"RHYTHM", ",\"audioFilename\":null"}}) << true;
        QTest::newRow("audio file then null") << file({{"RHYTHM", ",\"audioFilename\":\"a.wav\",\"audioFilename\":null"}})
                                              << true;
        QTest::newRow("numeric audio file") << file({{"RHYTHM", ",\"audioFilename\":1"}}) << false;
        // The template's own words come after the fill and would win, so they are renamed to "w"
        // to leave the null as the only value.
        QTest::newRow("null words") << file({{"SEGMENT", ",\"words\":null"}}).replace(",\"words\":[{\"text\":\"大\",",
                                                                                      ",\"w\":[{\"text\":\"大\",")
                                    << true;
        // The fill comes first, and the template's valid words replace it.
        QTest::newRow("bad words then good") << file({{"SEGMENT", ",\"words\":[{\"text\":1}]"}}) << true;
        QTest::newRow("words in a later duplicate segment member")
            << file({{"SEGMENT", ",\"words\":[],\"text\":\"second\""}}) << true;
        QTest::newRow("null segment text") << file({{"SEGMENT", ",\"text\":null"}}) << false;
        QTest::newRow("segments as object") << file({{"RHYTHM", ",\"segments\":{}"}}) << false;
        // The empty list wins, which leaves a map without segments, the listing's "empty" case.
        QTest::newRow("segments bad then good") << file({{"RHYTHM", ",\"segments\":[1],\"segments\":[]"}}) << true;
        QTest::newRow("null line") << file({{"LINES", "[null]"}}) << false;
        // The known names "words" and "index" sit inside an unknown object with wrong types. They
        // must not be taken for the segment's own members.
        QTest::newRow("unknown members of every type")
            << file({{"TOP", ",\"a\":null,\"b\":true,\"c\":false,\"d\":-1.5e3,\"e\":\"s\\n\",\"f\":[],\"g\":{},\"h\":[{\"i\":[null]}]"},
                     {"SEGMENT", ",\"extra\":{\"words\":5,\"index\":\"x\"}"},
                     {"RHYTHM", ",\"segments2\":[{\"x\":1}]"}})
            << true;
        QTest::newRow("literal cut short") << file({{"TOP", ",\"a\":nul"}}) << false;
        QTest::newRow("literal with a capital") << file({{"TOP", ",\"a\":True"}}) << false;
        QTest::newRow("literal run on") << file({{"TOP", ",\"a\":nullx"}}) << false;
        QTest::newRow("empty name") << file({{"TOP", ",\"\":1"}}) << true;

        // Nesting: QJsonDocument takes 1024 levels, counting the outermost object.
        QTest::newRow("1023 arrays under the top") << file({{"TOP", ",\"deep\":" + nested(1023)}}) << true;
        // The top object is level 1, so 1024 arrays reach level 1025.
        QTest::newRow("1024 arrays under the top") << file({{"TOP", ",\"deep\":" + nested(1024)}}) << false;
        // A word lies six levels deep: top object, rhythm, segments, segment, words and word. 6 +
        // 1018 is exactly 1024, and the next row goes one over. The replaced text matches only the
        // word, since the segment ends at 1.25.
        QTest::newRow("1018 arrays inside a word")
            << QByteArray(file()).replace("\"endTime\":1}", "\"endTime\":1,\"x\":" + nested(1018) + "}") << true;
        QTest::newRow("1019 arrays inside a word")
            << QByteArray(file()).replace("\"endTime\":1}", "\"endTime\":1,\"x\":" + nested(1019) + "}") << false;
        // Nesting this deep has to end in a refusal and not in an exhausted call stack.
        QTest::newRow("100000 arrays") << file({{"TOP", ",\"deep\":" + nested(100000)}}) << false;
        QTest::newRow("100000 unclosed objects") << QByteArray("{" + QByteArray(100000, '{')) << false;

        // Structure.
        QTest::newRow("trailing comma in object") << file({{"TOP", ","}}) << false;
        QTest::newRow("trailing comma in array") << file({{"LINES", "[\"a\",]"}}) << false;
        QTest::newRow("leading comma in array") << file({{"LINES", "[,\"a\"]"}}) << false;
        QTest::newRow("missing colon") << file({{"TOP", ",\"a\" 1"}}) << false;
        QTest::newRow("name without quotes") << file({{"TOP", ",a:1"}}) << false;
        QTest::newRow("single-quoted string") << title("'t'") << false;
        QTest::newRow("trailing garbage") << QByteArray(file() + "x") << false;
        // The NUL is added as a counted byte, since a "\0" literal would append nothing.
        QTest::newRow("trailing NUL") << QByteArray(file() + QByteArray(1, '\0')) << false;
        QTest::newRow("second object") << QByteArray(file() + "{}") << false;
        QTest::newRow("trailing whitespace") << QByteArray(file() + " \r\n\t") << true;
        QTest::newRow("top-level array") << QByteArray("[" + file() + "]") << false;
        QTest::newRow("top-level string") << QByteArray("\"x\"") << false;
        QTest::newRow("top-level number") << QByteArray("1") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Valid JSON, but the required members are absent.
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("byte order mark only") << QByteArray("\xef\xbb\xbf") << false;
        QTest::newRow("huge title") << title("\"" + QByteArray(1 << 20, 'x') + "\"") << true;
        // 262144 escapes of six bytes each, about 1.5 MiB of input for a quarter as many
        // characters as the row above.
        QTest::newRow("huge escaped title") << title("\"" + QByteArray(1 << 18, 'x').replace("x", "\\u00e9") + "\"")
                                            << true;
    }

    void agreesWithQJsonDocument()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        verifyAgree(json);
        // verifyAgree has already compared the other decoders with the reader, so its result alone
        // is checked against the column.
        QCOMPARE(ScriptJsonReader::read(json).has_value(), accepted);
    }

    // The file's characters are data: a leading U+FEFF stays in every string, as the writer wrote it, and a
    // script saved with one reads back equal.
    void keepsLeadingByteOrderMarkCharacters()
    {
        const QString feff(QChar(0xfeff));
        // The first line is nothing but the mark, so a reader that dropped it would return an
        // empty line.
        Script script(feff + feff + QStringLiteral("标题") + feff, {feff, feff + QStringLiteral("第一行")});
        RhythmMap map;
        map.totalDuration = 1;
        map.createdAt = script.createdAt;
        map.segments.append(Segment{0, 0, 1, feff + QStringLiteral("大家"), 1,
                                    QList<Word>{{feff + QStringLiteral("大"), 0, 1}}});
        script.rhythm = map;
        const QByteArray json = script.toJson();
        QVERIFY(json.contains("\"\xef\xbb\xbf\xef\xbb\xbf"));   // written raw, not escaped
        const std::optional<Script> read = ScriptJsonReader::read(json);
        // Everything below dereferences the result, so a refusal has to stop the test here.
        QVERIFY(read);
        QCOMPARE(read->title, script.title);
        QCOMPARE(read->lines, script.lines);
        QCOMPARE(read->rhythm->segments.first().text, feff + QStringLiteral("大家"));
        QCOMPARE(read->rhythm->segments.first().words->first().text, feff + QStringLiteral("大"));
        // QJsonDocument drops one: the difference the comparison allows, and no other.
        const std::optional<Script> reference = ScriptJsonReader::readWithQJsonDocument(json);
        QCOMPARE(reference->title, feff + QStringLiteral("标题") + feff);
        // The strict comparison sees the lost mark, and the tolerant one on the next line accepts
        // it.
        QVERIFY(!ScriptJsonReader::identical(read, reference));
        QVERIFY(ScriptJsonReader::agreesWithQJsonDocument(read, reference));
        // Here the first title has no leading mark while the reference still has one. Tolerance
        // covers only a mark the reference dropped, so this pair must not pass.
        Script other = *read;
        other.title = QStringLiteral("标题") + feff;
        QVERIFY(!ScriptJsonReader::agreesWithQJsonDocument(other, reference));
    }

    // A torn or bit-flipped file: every prefix, and every byte replaced by a few that change the structure.
    void agreesOnDamagedFiles()
    {
        // Holds an escape, a surrogate pair, a raw multi-byte character and nested unknown
        // members, so that cuts and replaced bytes land inside each of them.
        const QByteArray json = file({{"TITLE", "\"a\\u00e9 \\ud83d\\ude00 é\""}, {"TOP", ",\"u\":[true,{\"n\":null}]"}});
        // If the undamaged text were refused, nearly every variant would be refused by both
        // decoders and the loops would prove little.
        QVERIFY(ScriptJsonReader::read(json));
        // Runs from the empty input up to and including the whole file.
        for (qsizetype size = 0; size <= json.size(); ++size)
            verifyAgree(json.left(size));
        for (qsizetype at = 0; at < json.size(); ++at) {
            for (const char byte : {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '-', '.', 'e', ' ', '\xff', '\0'}) {
                // A fresh copy each time, so exactly one position differs from the good file, or
                // none where the byte already had that value.
                QByteArray damaged = json;
                damaged[at] = byte;
                verifyAgree(damaged);
            }
        }
    }

    // The values of the file form the store writes, read back by both.
    void agreesOnWrittenFiles()
    {
        // Contains characters that JSON must escape, U+2028, an emoji outside the 16-bit range and
        // an empty line.
        Script script(QStringLiteral("Lumora · “试讲” 🎬\u2028\t\"\\"), {QString(), QStringLiteral("大家好")});
        RhythmMap map;
        map.audioFilename = QStringLiteral("a.wav");
        map.totalDuration = 1e-7;
        map.createdAt = script.createdAt;
        // Indexes run from -3000 to 35103 and so cross zero. i / 3.0 and i * 0.1 mostly have no
        // exact short decimal form, so a writer that rounds would show up in the final comparison.
        // Every third segment, starting with the first, has no words, and the others carry a
        // negative zero and a very large end time.
        for (qint64 i = 0; i < 40; ++i)
            map.segments.append(Segment{i * 977 - 3000, i / 3.0, i * 0.1, QString::number(i), 1.0 / (i + 1),
                                        i % 3 ? std::optional<QList<Word>>(QList<Word>{{QStringLiteral("w"),
                                                                                         -0.0, 1e300 / (i + 1)}})
                                              : std::nullopt});
        script.rhythm = map;
        const QByteArray json = script.toJson();
        // An empty result would be refused by both decoders, and the agreement check would pass
        // without testing anything.
        QVERIFY(!json.isEmpty());
        verifyAgree(json);
        // Whole seconds only in the file form.
        script.createdAt = script.createdAt.addMSecs(-script.createdAt.time().msec());
        script.updatedAt = script.updatedAt.addMSecs(-script.updatedAt.time().msec());
        // The map got its date before the milliseconds were cut off, so it has to be set again.
        script.rhythm->createdAt = script.createdAt;
        // Compares with the original script and not with the other decoder, so a value lost on
        // writing is caught too.
        QCOMPARE(ScriptJsonReader::read(json), std::optional<Script>(script));
    }
};

QTEST_GUILESS_MAIN(TestScriptJsonReader)
#include "tst_scriptjsonreader.moc"
