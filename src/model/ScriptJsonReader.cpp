/*
 * Parses a script's JSON in one forward pass over the bytes, filling Script directly instead of
 * building a document tree first. The parsing methods share one cursor: each starts at a known
 * spot, leaves the cursor just past what it consumed, and returns false only when the document
 * itself is broken, which ends the whole read. A value of the wrong type is no such failure: it is
 * stepped over and noted in a Member, and the enclosing object is judged once its closing brace is
 * reached. A listing read goes through the same checks but builds no rhythm segments, only
 * counting them. The comparison functions at the end hold a script read here against a reference
 * one, down to the sign of zero.
 */
#include "model/ScriptJsonReader.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// QJsonDocument refuses documents nested deeper than this, counting the outermost object.
constexpr int maxDepth = 1024;

// value is set by every successful read, while integer means something only when integral is true.
struct Number {
    double value = 0;
    bool integral = false;   // a whole number that fits qint64, as QJsonValue::toInteger sees it
    qint64 integer = 0;
};

// Values of one member. A name may occur more than once; as with QJsonObject the last one counts, so a
// mistyped value only marks the member bad and a later one may still make it good.
enum class State { missing, null, bad, good };

// value may be left over from an earlier member of the same name or be half filled, so the state
// has to be tested before value is taken.
template <typename T>
struct Member {
    State state = State::missing;
    T value{};
    bool good() const { return state == State::good; }
    // Optional members: missing and null are both absent.
    bool absentOrGood() const { return state != State::bad; }
};

// Whole doubles that fit qint64 are stored as integers by Qt's parser, which also drops the sign of -0.
void settle(Number& number)
{
    const double d = number.value;
    // The range is tested before the cast because converting an out-of-range double to qint64 is
    // undefined. The upper bound is exclusive: 2^63 itself does not fit. 15.0 passes and becomes
    // the integer 15; 0.5 casts to 0, differs from it, and stays a plain double.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(qint64(d)) == d) {
        number.integral = true;
        number.integer = qint64(d);
        // Going back through the integer turns -0.0 into +0.0; for other values that get here
        // nothing changes.
        number.value = double(number.integer);
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns 0 to 15 for a hex digit of either case, and -1 for any other byte, which callers must
// test before shifting the digit in.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One instance reads one document, once. The bytes are not copied, so they must outlive the
// reader. After a false return the cursor and depth stay wherever the failure left them, so
// reading cannot be resumed.
class Reader {
public:
    Reader(const char* begin, const char* end)
        : p(begin)
        , end(end)
    {
    }

    std::optional<Script> script();

private:
    const char* p;
    const char* const end;
    int depth = 0;
    std::vector<char16_t> scratch;   // strings with escapes are built here
    // Backs the Key of a name that had to be decoded. The next such name overwrites it, also one
    // inside a nested value, so a member callback has to finish comparing its name before it reads
    // the value.
    QByteArray escapedKey;

    // A view without ownership: data points into the document, or into escapedKey.
    struct Key {
        const char* data = nullptr;
        qsizetype size = -1;   // -1: a name no member has
        template <qsizetype N>
        bool is(const char (&name)[N]) const
        {
            // N counts the literal's terminating zero, so "id" has N = 3 and two bytes are
            // compared. The size test comes first, which keeps memcmp away from the null data of a
            // default Key.
            return size == N - 1 && std::memcmp(data, name, N - 1) == 0;
        }
    };

    // Stops at the first byte that is not white space or at the end, so callers test p against end
    // before they look at *p.
    void skipSpace()
    {
        while (p < end) {
            const char c = *p;
            if (c == ' ') {
                // The file form is indented: most of a file is runs of spaces, taken eight at a time.
                quint64 chunk = 0;
                // memcpy makes the eight-byte load valid at any alignment, and since all eight
                // bytes of the pattern are equal, byte order does not matter. The length test must
                // come before the copy.
                while (end - p >= 8 && (std::memcpy(&chunk, p, 8), chunk == 0x2020202020202020ull))
                    p += 8;
                while (p < end && *p == ' ')
                    ++p;
            } else if (c == '\n' || c == '\r' || c == '\t') {
                ++p;
            } else {
                return;
            }
        }
    }

    // ---- strings: p is just past the opening quote ----------------------------------------------------------

    // One well-formed UTF-8 sequence of two to four bytes at q (lead byte >= 0x80); false on an overlong
    // form, a surrogate, a value past U+10FFFF, a bad or missing continuation byte.
    bool utf8(const char*& q, char32_t& code) const
    {
        // Past the end this yields 0, which is no continuation byte, so a sequence cut off by the
        // end of the data fails the ordinary tests below without a length check of its own.
        const auto byte = [this](const char* at) { return at < end ? uchar(*at) : 0u; };
        const uchar lead = uchar(*q);
        const uchar second = byte(q + 1);
        // Leads 0xc0 and 0xc1 are left out because they could only start overlong forms. Example:
        // c3 a9 gives 3 << 6 | 0x29 = U+00E9.
        if (lead >= 0xc2 && lead <= 0xdf) {
            if ((second & 0xc0) != 0x80)
                return false;
            code = char32_t(lead & 0x1f) << 6 | (second & 0x3f);
            q += 2;
            return true;
        }
        if (lead >= 0xe0 && lead <= 0xef) {
            // The second byte carries the extra limits: after e0 it starts at a0, as anything
            // lower would fit in two bytes, and after ed it stops at 9f, as anything higher would
            // be a surrogate.
            const uchar low = lead == 0xe0 ? 0xa0 : 0x80;
            const uchar high = lead == 0xed ? 0x9f : 0xbf;
            const uchar third = byte(q + 2);
            if (second < low || second > high || (third & 0xc0) != 0x80)
                return false;
            code = char32_t(lead & 0x0f) << 12 | char32_t(second & 0x3f) << 6 | (third & 0x3f);
            q += 3;
            return true;
        }
        if (lead >= 0xf0 && lead <= 0xf4) {
            // The same idea for four bytes: after f0 a second byte below 90 would be overlong, and
            // after f4 one above 8f would pass U+10FFFF.
            const uchar low = lead == 0xf0 ? 0x90 : 0x80;
            const uchar high = lead == 0xf4 ? 0x8f : 0xbf;
            const uchar third = byte(q + 2);
            const uchar fourth = byte(q + 3);
            if (second < low || second > high || (third & 0xc0) != 0x80 || (fourth & 0xc0) != 0x80)
                return false;
            code = char32_t(lead & 0x07) << 18 | char32_t(second & 0x3f) << 12 | char32_t(third & 0x3f) << 6
                | (fourth & 0x3f);
            q += 4;
            return true;
        }
        return false;
    }

    // The general form: escapes and any UTF-8. Qt keeps a \u escape as one UTF-16 unit, lone surrogates
    // included, and takes an unknown escape as the byte after the backslash.
    template <bool keep>
    bool escapedString(const char* q, QString* out)
    {
        // string() has already found the bytes from p to q to be plain ASCII, so each widens to
        // one unit. Decoding proper starts at q.
        if constexpr (keep) {
            scratch.clear();
            for (const char* c = p; c < q; ++c)
                scratch.push_back(char16_t(uchar(*c)));
        }
        const auto put = [&](char16_t unit) {
            if constexpr (keep)
                scratch.push_back(unit);
            else
                (void)unit;
        };
        while (true) {
            // The data ran out before a closing quote: the string, and with it the document, is
            // broken.
            if (q >= end)
                return false;
            const uchar c = uchar(*q);
            if (c == '"')
                break;
            if (c == '\\') {
                if (++q >= end)
                    return false;
                const uchar escaped = uchar(*q++);
                switch (escaped) {
                case 'b': put(0x08); break;
                case 'f': put(0x0c); break;
                case 'n': put(0x0a); break;
                case 'r': put(0x0d); break;
                case 't': put(0x09); break;
                case 'u': {
                    if (end - q < 4)
                        return false;
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hexValue(q[i]);
                        if (digit < 0)
                            return false;
                        unit = char16_t(unit << 4 | digit);
                    }
                    q += 4;
                    put(unit);
                    break;
                }
                default: put(escaped); break;   // '"', '\\', '/' and the unknown ones
                }
                continue;
            }
            if (c < 0x80) {
                put(c);
                ++q;
                continue;
            }
            char32_t code = 0;
            if (!utf8(q, code))
                return false;
            // Beyond U+FFFF a character takes two units. 0xd7c0 is 0xd800 less 0x10000 >> 10,
            // which saves subtracting 0x10000 first: U+1F600 gives 0xd7c0 + 0x7d = 0xd83d and
            // 0xdc00 | 0x200 = 0xde00.
            if (code > 0xffff) {
                put(char16_t(0xd7c0 + (code >> 10)));
                put(char16_t(0xdc00 | (code & 0x3ff)));
            } else {
                put(char16_t(code));
            }
        }
        if constexpr (keep)
            *out = QString(reinterpret_cast<const QChar*>(scratch.data()), qsizetype(scratch.size()));
        // The cursor moves only here, past the closing quote; until then the work is done on q.
        p = q + 1;
        return true;
    }

    // With keep false the string is only checked. Every character is kept, a leading U+FEFF too: the file's
    // characters are data (QJsonDocument drops one there, the one way the two decoders differ).
    template <bool keep, bool isName = false>
    bool string(QString* out)
    {
        // Three routes, cheapest first: pure ASCII is converted in one go, text without escapes is
        // decoded into a buffer sized beforehand, and a string with a backslash goes to
        // escapedString. The scan stops only at a quote, a backslash or a non-ASCII byte, so raw
        // control characters are accepted as they stand.
        const char* q = p;
        while (q < end && *q != '"' && *q != '\\' && uchar(*q) < 0x80)
            ++q;
        if (q < end && *q == '"') {
            if constexpr (keep)
                *out = QString::fromLatin1(p, q - p);
            p = q + 1;
            return true;
        }
        // Plain UTF-8 up to the closing quote (the usual case for non-Latin text) is decoded in place.
        const char* close = q;
        // Searching bytewise is sound because every byte of a multi-byte UTF-8 sequence is 0x80 or
        // above and cannot be taken for a quote or backslash.
        while (close < end && *close != '"' && *close != '\\')
            ++close;
        if (close >= end || *close == '\\')
            return escapedString<keep>(q, out);
        QString text;
        char16_t* units = nullptr;
        if constexpr (keep) {
            // The byte count is an upper bound for the units: sequences of one to three bytes give
            // one unit, those of four bytes give two. The buffer can therefore stay uninitialized
            // and is cut to what was written.
            text = QString(close - p, Qt::Uninitialized);
            units = reinterpret_cast<char16_t*>(text.data());
            for (const char* c = p; c < q; ++c)
                *units++ = char16_t(uchar(*c));
        }
        while (q < close) {
            if (uchar(*q) < 0x80) {
                if constexpr (keep)
                    *units++ = char16_t(uchar(*q));
                ++q;
                continue;
            }
            char32_t code = 0;
            // A sequence cut short by the closing quote is refused, since the quote is not a
            // continuation byte.
            if (!utf8(q, code) || q > close)
                return false;
            if constexpr (keep) {
                if (code > 0xffff) {
                    *units++ = char16_t(0xd7c0 + (code >> 10));
                    *units++ = char16_t(0xdc00 | (code & 0x3ff));
                } else {
                    *units++ = char16_t(code);
                }
            }
        }
        if constexpr (keep) {
            text.truncate(units - reinterpret_cast<const char16_t*>(text.constData()));
            *out = std::move(text);
        }
        p = close + 1;
        return true;
    }

    // A member name; only ASCII names can be ones the reader knows.
    bool key(Key& key)
    {
        // A plain ASCII name, the common case, is used right where it lies in the document, with
        // nothing allocated.
        const char* q = p;
        while (q < end && *q != '"' && *q != '\\' && uchar(*q) < 0x80)
            ++q;
        if (q < end && *q == '"') {
            key = Key{p, q - p};
            p = q + 1;
            return true;
        }
        QString text;
        if (!string<true, true>(&text))
            return false;
        key = Key{};
        for (const QChar c : std::as_const(text)) {
            if (c.unicode() >= 0x80)
                return true;
        }
        escapedKey = text.toLatin1();
        key = Key{escapedKey.constData(), escapedKey.size()};
        return true;
    }

    // ---- numbers -------------------------------------------------------------------------------------------------

    // Scans the number as Qt's parser does (which also lets through ".5", "1." and "-.5") and converts it to
    // the same value: short plain forms exactly by hand, the rest with the very conversions Qt uses.
    bool number(Number& number)
    {
        // The table ends at 1e22 because that is the largest power of ten a double holds exactly,
        // which the short route further down depends on.
        static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        // start keeps the sign and the full spelling for the Qt conversions at the end.
        const char* start = p;
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        const char* intStart = p;
        // A leading zero ends the integer part. For 01 the number read is 0, and the enclosing
        // object or array then meets the 1 where it wants a comma or closing bracket, and refuses
        // the document.
        if (p < end && *p == '0') {
            ++p;
        } else {
            while (p < end && isDigit(*p))
                ++p;
        }
        const char* intEnd = p;
        bool isInt = true;
        const char* fracStart = p;
        const char* fracEnd = p;
        bool hasFrac = false;
        if (p < end && *p == '.') {
            hasFrac = true;
            fracStart = ++p;
            while (p < end && isDigit(*p)) {
                isInt = isInt && *p == '0';
                ++p;
            }
            fracEnd = p;
        }
        bool hasExp = false;
        bool expNegative = false;
        const char* expStart = p;
        if (p < end && (*p == 'e' || *p == 'E')) {
            isInt = false;
            hasExp = true;
            ++p;
            if (p < end && (*p == '-' || *p == '+'))
                expNegative = *p++ == '-';
            expStart = p;
            while (p < end && isDigit(*p))
                ++p;
        }
        // The outermost object still has to be closed after any number, so one that touches the
        // end of the data means a truncated document.
        if (p >= end)
            return false;

        const qsizetype intDigits = intEnd - intStart;
        const qsizetype fracDigits = fracEnd - fracStart;
        const qsizetype expDigits = hasExp ? p - expStart : 0;
        const bool plain = intDigits > 0 && (!hasFrac || fracDigits > 0) && (!hasExp || expDigits > 0);
        // Eighteen digits stay below 10^18, so neither the mantissa nor its negation can overflow
        // qint64, and four exponent digits fit an int easily.
        if (plain && intDigits + fracDigits <= 18 && expDigits <= 4) {
            quint64 mantissa = 0;
            for (const char* c = intStart; c < intEnd; ++c)
                mantissa = mantissa * 10 + quint64(*c - '0');
            for (const char* c = fracStart; c < fracEnd; ++c)
                mantissa = mantissa * 10 + quint64(*c - '0');
            if (!hasFrac && !hasExp) {
                number.integral = true;
                // The sign is applied to an integer, so -0 comes out as plain 0.
                number.integer = negative ? -qint64(mantissa) : qint64(mantissa);
                number.value = double(number.integer);
                return true;
            }
            int exponent = 0;
            for (const char* c = expStart; c < p; ++c)
                exponent = exponent * 10 + (*c - '0');
            // The mantissa ignores the decimal point, so the exponent makes up for it. 12.5 is 125
            // with exponent -1, hence 125 / 10. 1.5e3 is 15 with exponent 3 - 1 = 2, hence 1500,
            // which settle() then marks as integral.
            exponent = (expNegative ? -exponent : exponent) - int(fracDigits);
            // Both operands exact, so the one rounding of the product or quotient is the correct one.
            if (mantissa <= (quint64(1) << 53) && exponent >= -22 && exponent <= 22) {
                double value = double(mantissa);
                value = exponent >= 0 ? value * powersOfTen[exponent] : value / powersOfTen[-exponent];
                number.value = negative ? -value : value;
                number.integral = false;
                settle(number);
                return true;
            }
        }

        // A view of the document's bytes, good for this call only. A byte that starts no value
        // ends up here as well: for x nothing was consumed, the text is empty, both conversions
        // fail and the document is refused.
        const QByteArray text = QByteArray::fromRawData(start, p - start);
        bool ok = false;
        if (isInt) {
            const qlonglong integer = text.toLongLong(&ok);
            if (ok) {
                number.integral = true;
                number.integer = integer;
                number.value = double(integer);
                return true;
            }
        }
        number.value = text.toDouble(&ok);
        if (!ok)
            return false;
        number.integral = false;
        settle(number);
        return true;
    }

    // ---- any value, checked and dropped -------------------------------------------------------------------------

    bool literal(const char* rest, qsizetype size)
    {
        // Qt wants one byte more than the literal before it looks; the document needs it anyway.
        if (end - p < size + 2)
            return false;
        if (std::memcmp(p + 1, rest, size_t(size)) != 0)
            return false;
        // rest leaves out the first letter, which the caller's switch has already matched: null is
        // one byte plus the three of "ull".
        p += size + 1;
        return true;
    }

    // Needs p on the first byte of a value, before end. A skipped value passes the same syntax,
    // UTF-8 and depth checks as one that is kept, so damage inside an unknown member still rejects
    // the document. The recursion is bounded because object() and array() count depth.
    bool skipValue()
    {
        switch (*p) {
        case '"': ++p; return string<false>(nullptr);
        case '{': ++p; return object([this](const Key&) { return skipValue(); });
        case '[': ++p; return array([this] { return skipValue(); });
        case 'n': return literal("ull", 3);
        case 't': return literal("rue", 3);
        case 'f': return literal("alse", 4);
        // A separator or closing bracket where a value is due means the value is absent, as in
        // {"a":,}.
        case ',':
        case '}':
        case ']': return false;
        default: {
            Number ignored;
            return number(ignored);
        }
        }
    }

    // ---- containers: p is just past the opening bracket ---------------------------------------------------------

    template <typename OnMember>
    bool object(OnMember&& onMember)
    {
        // The depth goes up on entry and down only on success, since a failure ends the read
        // anyway. onMember is called with p on the first byte of the value and must leave it just
        // past that value.
        if (++depth > maxDepth)
            return false;
        skipSpace();
        if (p >= end)
            return false;
        if (*p != '}') {
            while (true) {
                if (*p != '"')
                    return false;
                ++p;
                Key name;
                if (!key(name))
                    return false;
                skipSpace();
                if (p >= end || *p != ':')
                    return false;
                ++p;
                skipSpace();
                if (p >= end || !onMember(name))
                    return false;
                skipSpace();
                if (p >= end)
                    return false;
                if (*p == '}')
                    break;
                if (*p != ',')
                    return false;
                // After a comma the loop demands a quote again, so {"a":1,} is refused.
                ++p;
                skipSpace();
                if (p >= end)
                    return false;
            }
        }
        ++p;
        --depth;
        return true;
    }

    template <typename OnItem>
    bool array(OnItem&& onItem)
    {
        // Same contract as object(): onItem starts on the first byte of an item and must consume
        // exactly that item.
        if (++depth > maxDepth)
            return false;
        skipSpace();
        if (p >= end)
            return false;
        if (*p != ']') {
            while (true) {
                skipSpace();
                if (p >= end || !onItem())
                    return false;
                skipSpace();
                if (p >= end)
                    return false;
                if (*p == ']')
                    break;
                if (*p != ',')
                    return false;
                // For [1,] the item reader is called on the closing bracket, hands it to
                // skipValue, and gets false back.
                ++p;
            }
        }
        ++p;
        --depth;
        return true;
    }

    // ---- typed members: each returns false only when the document itself is broken ---------------------------

    bool isNull() const { return *p == 'n'; }

    // With keep false the value is only checked, as for a string that is kept.
    template <bool keep = true>
    bool stringMember(Member<QString>& member)
    {
        // A value of another type spoils this member only. It is still read through skipValue, so
        // a misspelled null marked here fails there.
        if (*p != '"') {
            member.state = isNull() ? State::null : State::bad;
            return skipValue();
        }
        ++p;
        member.state = State::good;
        return string<keep>(&member.value);
    }

    // Null counts as bad here, unlike for strings, because no numeric member is optional.
    bool numberMember(Member<Number>& member)
    {
        switch (*p) {
        case '"':
        case '{':
        case '[':
        case 'n':
        case 't':
        case 'f':
        case ',':
        case '}':
        case ']': member.state = State::bad; return skipValue();
        default: member.state = State::good; return number(member.value);
        }
    }

    // With keep false the map is checked exactly as it is read (the same files pass) but nothing of it is
    // built: out then holds no segments, and segmentCount counts them.
    template <bool keep>
    bool word(std::optional<Word>& out);
    template <bool keep>
    bool segment(std::optional<Segment>& out);
    template <bool keep>
    bool rhythm(std::optional<RhythmMap>& out, qsizetype& segmentCount);

public:
    // Must be set before script() is called, which picks the building or the counting form of the
    // rhythm code by it.
    bool keepRhythm = true;
    // Holds a meaningful count only once script() has returned a script; after a failed read it
    // may still show a partial one.
    qsizetype rhythmSegments = -1;   // -1: no map in the file
};

// Two results are kept apart: the return value says whether the JSON is well formed, and out is
// filled only when all three members are good. True with an empty out is therefore an entry of the
// wrong shape, which the caller notes against its list.
template <bool keep>
bool Reader::word(std::optional<Word>& out)
{
    out.reset();
    if (*p != '{')
        return skipValue();
    ++p;
    Member<QString> text;
    Member<Number> start, finish;
    const bool read = object([&](const Key& name) {
        if (name.is("text"))
            return stringMember<keep>(text);
        if (name.is("startTime"))
            return numberMember(start);
        if (name.is("endTime"))
            return numberMember(finish);
        return skipValue();
    });
    if (read && text.good() && start.good() && finish.good())
        out = Word{std::move(text.value), start.value.value, finish.value.value};
    return read;
}

template <bool keep>
bool Reader::segment(std::optional<Segment>& out)
{
    out.reset();
    if (*p != '{')
        return skipValue();
    ++p;
    Member<Number> index, start, finish, confidence;
    Member<QString> text;
    Member<QList<Word>> words;
    const bool read = object([&](const Key& name) {
        if (name.is("index"))
            return numberMember(index);
        if (name.is("startTime"))
            return numberMember(start);
        if (name.is("endTime"))
            return numberMember(finish);
        if (name.is("text"))
            return stringMember<keep>(text);
        if (name.is("confidence"))
            return numberMember(confidence);
        if (name.is("words")) {
            // A second "words" member replaces the first, so nothing gathered before may remain.
            words.value.clear();
            if (*p != '[') {
                words.state = isNull() ? State::null : State::bad;
                return skipValue();
            }
            ++p;
            words.state = State::good;
            return array([&] {
                std::optional<Word> item;
                if (!word<keep>(item))
                    return false;
                // One malformed word marks the list bad while the array is read on to its end.
                // Unless a later "words" replaces it, the segment stays empty, which in turn
                // spoils the list of segments and the map.
                if (item) {
                    if constexpr (keep)
                        words.value.append(std::move(*item));
                } else
                    words.state = State::bad;
                return true;
            });
        }
        return skipValue();
    });
    // The index must be whole: 3 and 3.0 pass, 3.5 does not.
    if (read && index.good() && index.value.integral && start.good() && finish.good() && text.good()
        && confidence.good() && words.absentOrGood()) {
        out = Segment{index.value.integer, start.value.value, finish.value.value, std::move(text.value),
                      confidence.value.value, std::nullopt};
        // Missing or null words leave nullopt, while an empty array gives a present but empty
        // list. identicalWords tells the two apart.
        if (words.good())
            out->words = std::move(words.value);
    }
    return read;
}

template <bool keep>
bool Reader::rhythm(std::optional<RhythmMap>& out, qsizetype& segmentCount)
{
    out.reset();
    segmentCount = 0;
    // The caller has already seen the opening brace, so it is stepped over untested.
    ++p;
    Member<QList<Segment>> segments;
    Member<Number> total;
    Member<QString> created, audio;
    const bool read = object([&](const Key& name) {
        if (name.is("segments")) {
            segments.value.clear();
            // The count restarts with the list, otherwise a repeated "segments" member would be
            // counted on top of the first.
            segmentCount = 0;
            if (*p != '[') {
                segments.state = State::bad;
                return skipValue();
            }
            ++p;
            segments.state = State::good;
            return array([&] {
                std::optional<Segment> item;
                if (!segment<keep>(item))
                    return false;
                if (item) {
                    ++segmentCount;
                    if constexpr (keep)
                        segments.value.append(std::move(*item));
                } else
                    segments.state = State::bad;
                return true;
            });
        }
        if (name.is("totalDuration"))
            return numberMember(total);
        // This text is built even when the map is only checked, because the date has to be parsed
        // to decide whether the map is valid.
        if (name.is("createdAt"))
            return stringMember(created);
        if (name.is("audioFilename"))
            return stringMember<keep>(audio);
        return skipValue();
    });
    // Returning read rather than false keeps a well-formed but unusable map apart from broken
    // JSON; the caller sees the empty out.
    if (!read || !segments.good() || !total.good() || !created.good() || !audio.absentOrGood())
        return read;
    const std::optional<QDateTime> when = scriptDateFromText(created.value);
    if (!when)
        return read;
    out = RhythmMap{std::move(segments.value), std::nullopt, total.value.value, *when};
    if (audio.good())
        out->audioFilename = std::move(audio.value);
    return read;
}

std::optional<Script> Reader::script()
{
    // Qt skips one UTF-8 byte order mark, and only in a document longer than the mark.
    if (end - p > 3 && std::memcmp(p, "\xef\xbb\xbf", 3) == 0)
        p += 3;
    skipSpace();
    if (p >= end || *p != '{')
        return std::nullopt;
    ++p;
    Member<QString> id, title, created, updated;
    Member<QStringList> lines;
    enum class Rhythm { missing, null, bad, good } rhythmState = Rhythm::missing;
    std::optional<RhythmMap> map;
    const bool read = object([&](const Key& name) {
        if (name.is("id"))
            return stringMember(id);
        if (name.is("title"))
            return stringMember(title);
        if (name.is("createdAt"))
            return stringMember(created);
        if (name.is("updatedAt"))
            return stringMember(updated);
        if (name.is("lines")) {
            lines.value.clear();
            if (*p != '[') {
                lines.state = State::bad;
                return skipValue();
            }
            ++p;
            lines.state = State::good;
            return array([&] {
                if (*p != '"') {
                    lines.state = State::bad;
                    return skipValue();
                }
                ++p;
                QString line;
                if (!string<true>(&line))
                    return false;
                lines.value.append(std::move(line));
                return true;
            });
        }
        if (name.is("rhythm")) {
            // The last "rhythm" decides, so a map from an earlier one is dropped before the new
            // value is looked at.
            map.reset();
            if (*p != '{') {
                rhythmState = isNull() ? Rhythm::null : Rhythm::bad;
                return skipValue();
            }
            if (!(keepRhythm ? rhythm<true>(map, rhythmSegments) : rhythm<false>(map, rhythmSegments)))
                return false;
            // In the counting form a valid map is set too, only without segments, so this test
            // works for both forms.
            rhythmState = map ? Rhythm::good : Rhythm::bad;
            return true;
        }
        return skipValue();
    });
    if (!read)
        return std::nullopt;
    skipSpace();
    // Only white space may follow the outermost object; any further byte refuses the document.
    if (p != end)
        return std::nullopt;

    // Members are judged only now, after the last duplicate has had its say. A missing or null
    // rhythm is acceptable, a bad one refuses the whole script.
    if (!id.good() || !title.good() || !lines.good() || !created.good() || !updated.good()
        || rhythmState == Rhythm::bad)
        return std::nullopt;
    const std::optional<QUuid> uuid = scriptIdFromText(id.value);
    const std::optional<QDateTime> createdAt = scriptDateFromText(created.value);
    const std::optional<QDateTime> updatedAt = scriptDateFromText(updated.value);
    if (!uuid || !createdAt || !updatedAt)
        return std::nullopt;
    Script script(*uuid, title.value, lines.value);
    script.createdAt = *createdAt;
    script.updatedAt = *updatedAt;
    // A map followed by a second "rhythm" of null leaves the first one's count behind, so it is
    // put back to -1 when no map remains.
    if (!map)
        rhythmSegments = -1;
    if (keepRhythm)
        script.rhythm = std::move(map);
    return script;
}

// == alone takes 0.0 and -0.0 for equal; the sign bit tells them apart.
bool sameBits(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// Absent and empty lists differ. The sizes are compared before the loop, which indexes both lists
// by the length of a.
bool identicalWords(const std::optional<QList<Word>>& a, const std::optional<QList<Word>>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        const Word& x = a->at(i);
        const Word& y = b->at(i);
        if (x.text != y.text || !sameBits(x.startTime, y.startTime) || !sameBits(x.endTime, y.endTime))
            return false;
    }
    return true;
}

} // namespace

// An empty result covers broken JSON as well as a well-formed document whose members do not make a
// script.
std::optional<Script> ScriptJsonReader::read(const QByteArray& bytes)
{
    Reader reader(bytes.constData(), bytes.constData() + bytes.size());
    return reader.script();
}

// Accepts and refuses the same files as read(), but leaves the rhythm out of the script and
// reports it through map, which may be null. A count of -1 gives none, 0 gives empty, and more
// gives withSegments.
std::optional<Script> ScriptJsonReader::readListing(const QByteArray& bytes, MapInFile* map)
{
    Reader reader(bytes.constData(), bytes.constData() + bytes.size());
    reader.keepRhythm = false;
    std::optional<Script> script = reader.script();
    if (map) {
        *map = !script || reader.rhythmSegments < 0 ? MapInFile::none
            : reader.rhythmSegments == 0            ? MapInFile::empty
                                                    : MapInFile::withSegments;
    }
    return script;
}

namespace {

// ours with each string that is the reference's behind one U+FEFF replaced by the reference's.
void dropLeadingFeffWhereReferenceDid(QString& ours, const QString& reference)
{
    // The length test comes first and settles nearly all strings cheaply. With U+FEFF before abc,
    // 4 units against 3, ours becomes abc; any other difference is left in place for identical()
    // to find.
    if (ours.size() == reference.size() + 1 && ours.startsWith(QChar(0xfeff)) && QStringView(ours).sliced(1) == reference)
        ours = reference;
}

} // namespace

bool ScriptJsonReader::agreesWithQJsonDocument(const std::optional<Script>& ours, const std::optional<Script>& reference)
{
    // With one side empty there is nothing to adjust, and the two agree only if both are empty.
    if (!ours || !reference)
        return identical(ours, reference);
    // The adjustments are made on a copy, so the caller's script is untouched.
    Script adjusted = *ours;
    dropLeadingFeffWhereReferenceDid(adjusted.title, reference->title);
    // Stopping at the shorter list keeps the index valid in both; a difference in length is not
    // hidden, as identical() still sees it.
    for (qsizetype i = 0; i < qMin(adjusted.lines.size(), reference->lines.size()); ++i)
        dropLeadingFeffWhereReferenceDid(adjusted.lines[i], reference->lines.at(i));
    if (adjusted.rhythm && reference->rhythm) {
        QList<Segment>& segments = adjusted.rhythm->segments;
        const QList<Segment>& theirs = reference->rhythm->segments;
        for (qsizetype i = 0; i < qMin(segments.size(), theirs.size()); ++i) {
            dropLeadingFeffWhereReferenceDid(segments[i].text, theirs.at(i).text);
            if (!segments[i].words || !theirs.at(i).words)
                continue;
            QList<Word>& words = *segments[i].words;
            for (qsizetype j = 0; j < qMin(words.size(), theirs.at(i).words->size()); ++j)
                dropLeadingFeffWhereReferenceDid(words[j].text, theirs.at(i).words->at(j).text);
        }
    }
    return identical(adjusted, reference);
}

bool ScriptJsonReader::identical(const std::optional<Script>& a, const std::optional<Script>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // This comparison has to come first: the code below reads b's rhythm and indexes its segments
    // by a's count, relying on equal scripts to match in both.
    if (!(*a == *b))
        return false;
    if (!a->rhythm)
        return true;
    const RhythmMap& x = *a->rhythm;
    const RhythmMap& y = *b->rhythm;
    // The doubles are compared again because equality by value would let a zero of the other sign
    // through.
    if (!sameBits(x.totalDuration, y.totalDuration))
        return false;
    for (qsizetype i = 0; i < x.segments.size(); ++i) {
        const Segment& s = x.segments.at(i);
        const Segment& t = y.segments.at(i);
        if (!sameBits(s.startTime, t.startTime) || !sameBits(s.endTime, t.endTime)
            || !sameBits(s.confidence, t.confidence) || !identicalWords(s.words, t.words))
            return false;
    }
    return true;
}
