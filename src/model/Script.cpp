/*
 * Turns a script with its dates, lines and optional rhythm map into the JSON file form and back.
 * Decoding runs from the document object down through segments to words, and encoding mirrors it;
 * in both directions a failure anywhere inside travels up as nullopt, so a script is converted
 * whole or not at all. toJson reports that failure as an empty byte array. fromJson goes through
 * ScriptJsonReader::read, while readWithQJsonDocument is defined here because it uses the local
 * helpers. Member names are spelled out in both halves, so a change to one has to be made in both.
 */
#include "model/Script.h"

#include "model/ScriptJsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// ---- value forms -------------------------------------------------------------------------------------------------

std::optional<QString> internetDateText(const QDateTime& when)
{
    if (!when.isValid())
        return std::nullopt;
    // Converted before it is split, because the text ends in a fixed Z: 09:30:15.900 at +08:00 is
    // written as 01:30:15Z. Milliseconds are cut off, so a saved date comes back in whole seconds.
    const QDateTime utc = when.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    // The form has exactly four year digits.
    if (date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second());
}

// Reads count ASCII digits at from; false on anything else.
bool asciiDigits(const QString& text, qsizetype from, int count, int* value)
{
    // The caller checks the length first, as at() needs an index inside the text. *value is
    // written only after all count characters have passed.
    int result = 0;
    for (int i = 0; i < count; ++i) {
        // Compared as code units because QChar::isDigit would also accept the digits of other
        // scripts.
        const char16_t c = text.at(from + i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
    }
    *value = result;
    return true;
}

// RFC 3339 internet date-time without a fractional part: "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM".
// QDateTime's own ISO parser accepts far more (missing seconds, fractions, no offset) and is slow; every
// stored script has three of these, so the fixed shape is read by hand.
std::optional<QDateTime> internetDateFromText(const QString& text)
{
    const qsizetype size = text.size();
    // Nineteen characters of date and time plus Z make 20, plus an offset like +08:00 make 25.
    // This check also keeps every index used below, at most 24, inside the text.
    if (size != 20 && size != 25)
        return std::nullopt;
    const auto at = [&text](qsizetype i, char16_t c) { return text.at(i).unicode() == c; };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!asciiDigits(text, 0, 4, &year) || !at(4, u'-') || !asciiDigits(text, 5, 2, &month) || !at(7, u'-')
        || !asciiDigits(text, 8, 2, &day) || !(at(10, u'T') || at(10, u't')) || !asciiDigits(text, 11, 2, &hour)
        || !at(13, u':') || !asciiDigits(text, 14, 2, &minute) || !at(16, u':')
        || !asciiDigits(text, 17, 2, &second))
        return std::nullopt;
    int offsetSeconds = 0;
    if (size == 20) {
        if (!at(19, u'Z') && !at(19, u'z'))
            return std::nullopt;
    } else {
        int offsetHour = 0, offsetMinute = 0;
        if (!(at(19, u'+') || at(19, u'-')) || !asciiDigits(text, 20, 2, &offsetHour) || !at(22, u':')
            || !asciiDigits(text, 23, 2, &offsetMinute))
            return std::nullopt;
        if (offsetHour > 23 || offsetMinute > 59)
            return std::nullopt;
        offsetSeconds = (offsetHour * 3600 + offsetMinute * 60) * (at(19, u'-') ? -1 : 1);
    }
    const QDate date(year, month, day);
    // So far the fields are only known to be digits. QDate refuses days such as 30 February, and
    // second 60 is let through for the step below.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // A leap second (":60") is the instant right after ":59".
    QDateTime when(date, QTime(hour, minute, std::min(second, 59)), Qt::UTC);
    // The written time is local to its offset, so the offset is subtracted: 08:00:00+08:00 becomes
    // 00:00:00 UTC. 23:59:60Z is built as 23:59:59, and the extra second carries it to midnight of
    // the next day.
    when = when.addSecs(-offsetSeconds + (second == 60 ? 1 : 0));
    // An offset can move the instant out of years 1-9999, which the file form cannot write back: such a
    // script could never be saved again, so it is not taken.
    if (!when.isValid() || when.date().year() < 1 || when.date().year() > 9999)
        return std::nullopt;
    return when;
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // QUuid::fromString also takes braces and other shapes; only the bare 8-4-4-4-12 form is a file id.
    if (text.size() != 36)
        return std::nullopt;
    // Checks the shape by position: dashes at 8, 13, 18 and 23, ASCII hex digits elsewhere. Both
    // cases are taken, although uuidUpperText writes upper case.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// ---- decoding ----------------------------------------------------------------------------------------------------

std::optional<QString> requiredString(const QJsonObject& object, QLatin1StringView key)
{
    // A missing key yields an undefined value, so missing, null and mistyped all end in the same
    // nullopt. An empty string is still a string and passes.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> requiredNumber(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())   // integers are numbers too
        return std::nullopt;
    return value.toDouble();
}

// Takes only whole numbers that fit 64 bits. For 2.5 the two calls return LLONG_MIN and LLONG_MAX,
// which differ, so it fails; for 7 both return 7.
std::optional<qint64> requiredInteger(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // toInteger falls back for fractions and out-of-range numbers; two different fallbacks tell them apart.
    const qint64 low = value.toInteger(LLONG_MIN);
    if (low != value.toInteger(LLONG_MAX))
        return std::nullopt;
    return low;
}

std::optional<QDateTime> requiredDate(const QJsonObject& object, QLatin1StringView key)
{
    const std::optional<QString> text = requiredString(object, key);
    if (!text)
        return std::nullopt;
    return internetDateFromText(*text);
}

// Optional members: missing and null are both absent; any other type is a failure.
enum class Presence { absent, present, invalid };

Presence optionalPresence(const QJsonValue& value, QJsonValue::Type wanted)
{
    if (value.isUndefined() || value.isNull())
        return Presence::absent;
    return value.type() == wanted ? Presence::present : Presence::invalid;
}

std::optional<Word> wordFromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto text = requiredString(object, QLatin1StringView("text"));
    const auto start = requiredNumber(object, QLatin1StringView("startTime"));
    const auto end = requiredNumber(object, QLatin1StringView("endTime"));
    if (!text || !start || !end)
        return std::nullopt;
    return Word{*text, *start, *end};
}

// Checks the required members together, then the optional words. One bad word rejects the segment,
// which in turn rejects the map and the script.
std::optional<Segment> segmentFromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto index = requiredInteger(object, QLatin1StringView("index"));
    const auto start = requiredNumber(object, QLatin1StringView("startTime"));
    const auto end = requiredNumber(object, QLatin1StringView("endTime"));
    const auto text = requiredString(object, QLatin1StringView("text"));
    const auto confidence = requiredNumber(object, QLatin1StringView("confidence"));
    if (!index || !start || !end || !text || !confidence)
        return std::nullopt;

    // Aggregate initialisation goes by declaration order, and startTime, endTime and confidence
    // are all doubles, so swapping those fields in the struct would mix up values without a
    // compile error.
    Segment segment{*index, *start, *end, *text, *confidence, std::nullopt};
    const QJsonValue words = object.value(QLatin1StringView("words"));
    switch (optionalPresence(words, QJsonValue::Array)) {
    case Presence::invalid: return std::nullopt;
    case Presence::absent: break;
    case Presence::present: {
        QList<Word> list;
        for (const QJsonValue& item : words.toArray()) {
            const std::optional<Word> word = wordFromJson(item);
            if (!word)
                return std::nullopt;
            list.append(*word);
        }
        // Set even when the array was empty: an empty array in the file becomes an empty list,
        // while a missing or null member leaves words unset.
        segment.words = list;
        break;
    }
    }
    return segment;
}

// Keeps the segments in file order and neither sorts nor renumbers them. The segments array may be
// empty but must be there; audioFilename is the one optional member.
std::optional<RhythmMap> rhythmFromJson(const QJsonObject& object)
{
    const QJsonValue segments = object.value(QLatin1StringView("segments"));
    const auto total = requiredNumber(object, QLatin1StringView("totalDuration"));
    const auto created = requiredDate(object, QLatin1StringView("createdAt"));
    if (!segments.isArray() || !total || !created)
        return std::nullopt;

    RhythmMap map{{}, std::nullopt, *total, *created};
    for (const QJsonValue& item : segments.toArray()) {
        const std::optional<Segment> segment = segmentFromJson(item);
        if (!segment)
            return std::nullopt;
        map.segments.append(*segment);
    }
    const QJsonValue audio = object.value(QLatin1StringView("audioFilename"));
    switch (optionalPresence(audio, QJsonValue::String)) {
    case Presence::invalid: return std::nullopt;
    case Presence::absent: break;
    case Presence::present: map.audioFilename = audio.toString(); break;
    }
    return map;
}

// ---- encoding ----------------------------------------------------------------------------------------------------

// JSON has no NaN or infinity; a record holding one cannot be written.
bool finite(double value) { return std::isfinite(value); }

// The numbers are checked first because Qt writes a NaN or infinity as null, which requiredNumber
// would refuse on the next load.
std::optional<QJsonObject> wordToJson(const Word& word)
{
    if (!finite(word.startTime) || !finite(word.endTime))
        return std::nullopt;
    QJsonObject object;
    object.insert(QLatin1StringView("text"), word.text);
    object.insert(QLatin1StringView("startTime"), word.startTime);
    object.insert(QLatin1StringView("endTime"), word.endTime);
    return object;
}

std::optional<QJsonObject> segmentToJson(const Segment& segment)
{
    if (!finite(segment.startTime) || !finite(segment.endTime) || !finite(segment.confidence))
        return std::nullopt;
    QJsonObject object;
    object.insert(QLatin1StringView("index"), QJsonValue(segment.index));
    object.insert(QLatin1StringView("startTime"), segment.startTime);
    object.insert(QLatin1StringView("endTime"), segment.endTime);
    object.insert(QLatin1StringView("text"), segment.text);
    object.insert(QLatin1StringView("confidence"), segment.confidence);
    // Unset words write no member and an empty list writes an empty array, which keeps the two
    // apart when the file is read again.
    if (segment.words) {
        QJsonArray words;
        for (const Word& word : *segment.words) {
            const auto json = wordToJson(word);
            if (!json)
                return std::nullopt;
            words.append(*json);
        }
        object.insert(QLatin1StringView("words"), words);
    }
    return object;
}

// Fails as a whole when its date, its duration or one of its segments has no JSON form; skipping
// the bad segment would quietly lose part of the take.
std::optional<QJsonObject> rhythmToJson(const RhythmMap& map)
{
    const auto created = internetDateText(map.createdAt);
    if (!created || !finite(map.totalDuration))
        return std::nullopt;
    QJsonArray segments;
    for (const Segment& segment : map.segments) {
        const auto json = segmentToJson(segment);
        if (!json)
            return std::nullopt;
        segments.append(*json);
    }
    QJsonObject object;
    object.insert(QLatin1StringView("segments"), segments);
    if (map.audioFilename)
        object.insert(QLatin1StringView("audioFilename"), *map.audioFilename);
    object.insert(QLatin1StringView("totalDuration"), map.totalDuration);
    object.insert(QLatin1StringView("createdAt"), *created);
    return object;
}

} // namespace

// Offers the local date parser to other code, so dates read through it follow the same rules as
// those in readWithQJsonDocument.
std::optional<QDateTime> scriptDateFromText(const QString& text)
{
    return internetDateFromText(text);
}

std::optional<QUuid> scriptIdFromText(const QString& text)
{
    return uuidFromText(text);
}

// The spelling toJson writes for the id. Text comparisons with it must allow for case, as
// uuidFromText accepts lower case too.
QString uuidUpperText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

Script::Script()
    : Script(QUuid::createUuid(), QString(), QStringList())
{
}

Script::Script(const QString& title, const QStringList& lines)
    : Script(QUuid::createUuid(), title, lines)
{
}

// The other constructors end here. rhythm and storedRhythm stay unset, so a new script starts
// without a map.
Script::Script(const QUuid& id, const QString& title, const QStringList& lines)
    : id(id)
    , title(title)
    , lines(lines)
    , createdAt(QDateTime::currentDateTimeUtc())
    , updatedAt(QDateTime::currentDateTimeUtc())
{
}

// Each call makes a new id and new timestamps, so two demo scripts do not compare equal.
Script Script::demo()
{
    return Script(QStringLiteral("Lumora · 示例稿件"),
                  {
                      QStringLiteral("大家好，欢迎来到本期视频。"),
                      QStringLiteral("今天我想跟你聊一件被严重低估的事 ——"),
                      QStringLiteral("好的内容，永远赢不过好的节奏。"),
                      QStringLiteral("你说的同一段话，节奏不一样，效果差十倍。"),
                      QStringLiteral("下面我用三个例子说明。"),
                      QStringLiteral("第一个例子：开场。"),
                      QStringLiteral("高手开场只有三句话，但每一句都是钩子。"),
                      QStringLiteral("第二个例子：转折。"),
                      QStringLiteral("在最关键的地方，他们一定会停一秒。"),
                      QStringLiteral("第三个例子：结尾。"),
                      QStringLiteral("结尾不是结束，而是把观众推向下一个动作。"),
                  });
}

// An empty result means failure and not an empty script: even without a title or lines, a script
// that can be written yields a full object.
QByteArray Script::toJson() const
{
    const auto created = internetDateText(createdAt);
    const auto updated = internetDateText(updatedAt);
    if (!created || !updated || rhythmInFile())
        return {};
    // QJsonObject keeps its members sorted by name, which gives the sorted file form.
    QJsonObject object;
    object.insert(QLatin1StringView("id"), uuidUpperText(id));
    object.insert(QLatin1StringView("title"), title);
    object.insert(QLatin1StringView("lines"), QJsonArray::fromStringList(lines));
    object.insert(QLatin1StringView("createdAt"), *created);
    object.insert(QLatin1StringView("updatedAt"), *updated);
    // A map still waiting in the file was refused above, so an unset rhythm here means that the
    // script has none.
    if (rhythm) {
        const auto json = rhythmToJson(*rhythm);
        if (!json)
            return {};
        object.insert(QLatin1StringView("rhythm"), *json);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Script> Script::fromJson(const QByteArray& bytes)
{
    return ScriptJsonReader::read(bytes);
}

std::optional<Script> ScriptJsonReader::readWithQJsonDocument(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto idText = requiredString(object, QLatin1StringView("id"));
    const auto id = idText ? uuidFromText(*idText) : std::nullopt;
    const auto title = requiredString(object, QLatin1StringView("title"));
    const QJsonValue linesJson = object.value(QLatin1StringView("lines"));
    const auto created = requiredDate(object, QLatin1StringView("createdAt"));
    const auto updated = requiredDate(object, QLatin1StringView("updatedAt"));
    if (!id || !title || !linesJson.isArray() || !created || !updated)
        return std::nullopt;

    // One entry that is not a string fails the load, as toString() would turn a number or null
    // into an empty line without notice.
    QStringList lines;
    for (const QJsonValue& line : linesJson.toArray()) {
        if (!line.isString())
            return std::nullopt;
        lines.append(line.toString());
    }

    // The constructor stamps the current time, so both stored dates have to be set afterwards, or
    // each load would make the script look new.
    Script script(*id, *title, lines);
    script.createdAt = *created;
    script.updatedAt = *updated;

    // A script without a map, or with null in its place, loads normally; any other value that is
    // not an object fails. storedRhythm stays unset because the map itself is decoded here.
    const QJsonValue rhythm = object.value(QLatin1StringView("rhythm"));
    switch (optionalPresence(rhythm, QJsonValue::Object)) {
    case Presence::invalid: return std::nullopt;
    case Presence::absent: break;
    case Presence::present: {
        auto map = rhythmFromJson(rhythm.toObject());
        if (!map)
            return std::nullopt;
        script.rhythm = std::move(map);
        break;
    }
    }
    return script;
}
