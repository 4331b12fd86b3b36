/*
 * Turns the listing into one block of bytes and back, and takes a file's identity from stat.
 * encode() leaves room for the header, appends the entries through Writer and has writeHeader()
 * fill the header in once the payload is complete. decode() goes the other way: header and hash
 * first, then the entries through Reader. Fields carry no tags or names, so both functions must
 * handle them in the same order and widths.
 */
#include "model/ScriptListingCache.h"

#include <QFile>
#include <cstring>
#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Each time becomes one signed nanosecond count: 2 s and 5 ns give 2000000005.
    return FileIdentity{quint64(info.st_dev),
                        quint64(info.st_ino),
                        qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                        qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec,
                        S_ISREG(info.st_mode)};
}

namespace ScriptListingCache {
namespace {

// Layout: magic, version, byte-order mark, payload size, payload hash, payload. Numbers are in the
// machine's own order (the file never leaves the machine; the mark refuses one that did). Strings are
// UTF-16 code units behind their count, so reading one is a copy.
constexpr char magic[8] = {'L', 'V', 'L', 'I', 'S', 'T', '\r', '\n'};
// Raise this when the layout or a field's meaning changes: decode() wants an exact match, and
// after a refusal the store reads the scripts themselves and marks the listing stale.
constexpr quint32 version = 1;
// A machine of the opposite byte order would read this as 0x04030201.
constexpr quint32 byteOrderMark = 0x01020304;
constexpr qsizetype headerSize = 8 + 4 + 4 + 8 + 8;

// Catches a torn or damaged file, not a forged one: whoever can write the cache can write the scripts.
quint64 payloadHash(const char* data, qsizetype size)
{
    // Both multipliers are odd and a rotation loses nothing, so for a fixed w different h stay
    // different, and the other way round. Damage confined to one 8-byte word therefore always
    // changes the result.
    const auto mix = [](quint64 h, quint64 w) {
        h ^= w * 0x9E3779B97F4A7C15ull;
        h = (h << 27 | h >> 37) * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull;
        return h;
    };
    // The size goes into the seed because the tail is padded with zeros: without it, a payload and
    // the same payload with one more zero byte in its last word would hash alike.
    quint64 h = 0x27D4EB2F165667C5ull ^ quint64(size);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, data + i, 8);
        h = mix(h, w);
    }
    // The 0 to 7 bytes left over: of 20 bytes the loop takes 16 and this takes 4.
    quint64 tail = 0;
    std::memcpy(&tail, data + i, size_t(size - i));
    h = mix(h, tail);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

class Writer {
public:
    QByteArray bytes;
    // The argument's type sets the width in the file, which is why callers cast where it matters.
    template <typename T>
    void number(T value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(const QString& value)
    {
        // The count is in UTF-16 units, not bytes: "ab" takes 4 + 2 * 2 = 8 bytes.
        number(quint32(value.size()));
        bytes.append(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
    }
};

// Reads from bytes it does not own, which must outlive it. Once a read fails, failed stays set and
// later reads return zero or empty values without moving on, so a caller can read several fields
// and check once.
class Reader {
public:
    Reader(const char* at, const char* end)
        : m_at(at)
        , m_end(end)
    {
    }
    bool failed = false;
    qsizetype left() const { return m_end - m_at; }

    template <typename T>
    T number()
    {
        T value{};
        if (failed || left() < qsizetype(sizeof value)) {
            failed = true;
            return value;
        }
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    QString text()
    {
        const quint32 count = number<quint32>();
        // Checked before allocating, so a damaged count cannot ask for gigabytes. Dividing rounds
        // down: 9 bytes left allow 4 units.
        if (failed || qsizetype(count) > left() / 2) {
            failed = true;
            return {};
        }
        QString value(qsizetype(count), Qt::Uninitialized);
        std::memcpy(value.data(), m_at, size_t(count) * 2);
        m_at += qsizetype(count) * 2;
        return value;
    }
    QByteArray raw(qsizetype count)
    {
        if (failed || count > left()) {
            failed = true;
            return {};
        }
        QByteArray value(m_at, count);
        m_at += count;
        return value;
    }

private:
    const char* m_at;
    const char* m_end;
};

// The file form holds whole seconds in years 1-9999; a date outside that could not be saved again.
std::optional<QDateTime> dateFromSeconds(qint64 seconds)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!when.isValid() || when.date().year() < 1 || when.date().year() > 9999)
        return std::nullopt;
    return when;
}

// The fewest bytes an entry takes: name count, identity, id, title count, dates, map, line count.
constexpr qsizetype smallestEntry = 4 + 5 * 8 + 16 + 4 + 2 * 8 + 1 + 4;

} // namespace

namespace {

// Expects headerSize bytes of room at the front and the finished payload behind them; a later
// change to the payload would no longer match the hash.
void writeHeader(QByteArray& file)
{
    const qsizetype payloadSize = file.size() - headerSize;
    Writer header;
    header.bytes.append(magic, sizeof magic);
    header.number(version);
    header.number(byteOrderMark);
    header.number(qint64(payloadSize));
    header.number(payloadHash(file.constData() + headerSize, payloadSize));
    std::memcpy(file.data(), header.bytes.constData(), size_t(headerSize));
}

} // namespace

QByteArray encode(const std::vector<Entry>& entries)
{
    // One buffer, the header filled in last: a listing of many scripts is tens of MB.
    Writer file;
    // The 4 is the entry count. The sum matches what is appended below, so the buffer need not
    // grow on the way; a new field must be added to smallestEntry too.
    qsizetype estimate = headerSize + 4;
    for (const Entry& entry : entries) {
        estimate += smallestEntry + 2 * (entry.fileName.size() + entry.script.title.size());
        for (const QString& line : entry.script.lines)
            estimate += 4 + 2 * line.size();
    }
    file.bytes.reserve(estimate);
    file.bytes.resize(headerSize);
    file.number(quint32(entries.size()));
    for (const Entry& entry : entries) {
        file.text(entry.fileName);
        file.number(entry.identity.device);
        file.number(entry.identity.inode);
        file.number(entry.identity.size);
        file.number(entry.identity.modifiedNs);
        file.number(entry.identity.changedNs);
        file.bytes.append(entry.script.id.toRfc4122());
        file.text(entry.script.title);
        file.number(qint64(entry.script.createdAt.toSecsSinceEpoch()));
        file.number(qint64(entry.script.updatedAt.toSecsSinceEpoch()));
        // Just the kind of map is kept; the store rebuilds storedRhythm from it and the file's
        // path.
        file.number(quint8(entry.map));
        file.number(quint32(entry.script.lines.size()));
        for (const QString& line : entry.script.lines)
            file.text(line);
    }
    writeHeader(file.bytes);
    return file.bytes;
}

QByteArray framed(const QByteArray& payload)
{
    QByteArray file(headerSize, '\0');
    file.append(payload);
    writeHeader(file);
    return file;
}

std::optional<std::vector<Entry>> decode(const QByteArray& bytes)
{
    if (bytes.size() < headerSize || std::memcmp(bytes.constData(), magic, sizeof magic) != 0)
        return std::nullopt;
    Reader header(bytes.constData() + sizeof magic, bytes.constData() + headerSize);
    const quint32 fileVersion = header.number<quint32>();
    const quint32 mark = header.number<quint32>();
    const qint64 payloadSize = header.number<qint64>();
    const quint64 hash = header.number<quint64>();
    // The size comparison must come before the hash, which reads payloadSize bytes.
    if (header.failed || fileVersion != version || mark != byteOrderMark || payloadSize != bytes.size() - headerSize
        || hash != payloadHash(bytes.constData() + headerSize, payloadSize))
        return std::nullopt;

    Reader reader(bytes.constData() + headerSize, bytes.constData() + bytes.size());
    const quint32 count = reader.number<quint32>();
    // An entry takes at least 85 bytes, so 850 bytes left allow 10 entries at most. This bounds
    // the reserve below.
    if (reader.failed || qsizetype(count) > reader.left() / smallestEntry)
        return std::nullopt;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        Entry entry;
        // Checked further down: a name that is empty, contains a slash or lacks the .json ending
        // refuses the whole listing.
        entry.fileName = reader.text();
        entry.identity.device = reader.number<quint64>();
        entry.identity.inode = reader.number<quint64>();
        entry.identity.size = reader.number<qint64>();
        entry.identity.modifiedNs = reader.number<qint64>();
        entry.identity.changedNs = reader.number<qint64>();
        // Not stored in the file. The store compares whole identities, this field included, so
        // left false it would keep a regular file from ever matching.
        entry.identity.regular = true;
        entry.script.id = QUuid::fromRfc4122(reader.raw(16));
        entry.script.title = reader.text();
        // A failed read gives 0, which is a valid date in 1970, so the check below needs
        // reader.failed as well.
        const std::optional<QDateTime> created = dateFromSeconds(reader.number<qint64>());
        const std::optional<QDateTime> updated = dateFromSeconds(reader.number<qint64>());
        const quint8 map = reader.number<quint8>();
        const quint32 lineCount = reader.number<quint32>();
        // Every line takes at least its count.
        if (reader.failed || !created || !updated || map > quint8(ScriptJsonReader::MapInFile::withSegments)
            || qsizetype(lineCount) > reader.left() / 4 || entry.fileName.isEmpty()
            || entry.fileName.contains(QLatin1Char('/')) || !entry.fileName.endsWith(QLatin1StringView(".json")))
            return std::nullopt;
        entry.script.createdAt = *created;
        entry.script.updatedAt = *updated;
        entry.map = ScriptJsonReader::MapInFile(map);
        entry.script.lines.reserve(lineCount);
        for (quint32 j = 0; j < lineCount; ++j)
            entry.script.lines.append(reader.text());
        // Lines that could not be read were appended as empty strings; this keeps them from being
        // taken as text.
        if (reader.failed)
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    // Bytes left over mean that the counts and the content disagree.
    if (reader.left() != 0)
        return std::nullopt;
    return entries;
}

} // namespace ScriptListingCache
