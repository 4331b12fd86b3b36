#include "model/ScriptStore.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptJsonReader.h"
#include "model/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

ScriptStore& ScriptStore::shared()
{
    // Never destroyed: other singletons may still save while the program shuts down.
    static ScriptStore* const store = new ScriptStore(locateDataDirectory());
    return *store;
}

QString ScriptStore::locateDataDirectory()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty())
        qFatal("Cannot locate the per-user data folder (is HOME set?)");
    std::error_code error;
    const std::filesystem::path rootPath(QFile::encodeName(root).toStdString());
    std::filesystem::create_directories(rootPath, error);
    if (!error && !std::filesystem::is_directory(rootPath, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        qFatal("Cannot create the per-user data folder %s: %s", qPrintable(root), error.message().c_str());
    return QDir(root).filePath(QStringLiteral("LumoraVeduded"));
}

ScriptStore::ScriptStore(const QString& baseDir)
    : m_baseDir(baseDir)
    , m_scriptsDir(QDir(baseDir).filePath(QStringLiteral("scripts")))
    , m_recordingsDir(QDir(baseDir).filePath(QStringLiteral("Recordings")))
    , m_listingCachePath(QDir(baseDir).filePath(QStringLiteral("listing.cache")))
{
    // Failures show up later as failed reads and writes.
    QDir().mkpath(m_scriptsDir);
    QDir().mkpath(m_recordingsDir);
    load();
    if (m_scripts.isEmpty())
        save(Script(L(L10nKey::defaultScriptTitle)));
}

namespace {

// No script comes near this (a two-minute take's file is about 150 KB); a larger file is not a script and
// is not read into memory at all.
constexpr qint64 maxScriptFileBytes = 64 * 1024 * 1024;

// Reads the whole file into bytes (a buffer that is reused from file to file); false when the entry is not a
// regular file, is too large or cannot be read.
bool readScriptFile(const QFileInfo& entry, QByteArray& bytes)
{
    // Only regular files (or links to them): opening a named pipe or a device would block start-up.
    if (!entry.isFile() || entry.size() > maxScriptFileBytes)
        return false;
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read what the file holds, not the cap: read(n) reserves n bytes up front, and a 64 MiB buffer per
    // file is an anonymous mapping the kernel has to set up and tear down for every script.
    const qint64 size = file.size();
    bytes.resize(size);
    if (size > 0) {
        const qint64 got = file.read(bytes.data(), size);
        if (got < 0)
            return false;
        bytes.truncate(got);
    }
    // A file that grew after it was measured is read on to its end, still within the cap.
    while (bytes.size() <= maxScriptFileBytes) {
        char chunk[16384];
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.append(chunk, got);
    }
    return bytes.size() <= maxScriptFileBytes;
}

// The script of a listing: everything but the map, which stays in the file.
std::optional<Script> listScriptFile(const QFileInfo& entry, QByteArray& buffer)
{
    if (!readScriptFile(entry, buffer))
        return std::nullopt;
    ScriptJsonReader::MapInFile map = ScriptJsonReader::MapInFile::none;
    std::optional<Script> script = ScriptJsonReader::readListing(buffer, &map);
    if (script && map != ScriptJsonReader::MapInFile::none)
        script->storedRhythm = std::make_shared<const StoredRhythm>(
            StoredRhythm{entry.filePath(), map == ScriptJsonReader::MapInFile::withSegments});
    return script;
}

ScriptJsonReader::MapInFile mapOf(const Script& script)
{
    if (!script.storedRhythm)
        return ScriptJsonReader::MapInFile::none;
    return script.storedRhythm->hasSegments ? ScriptJsonReader::MapInFile::withSegments
                                            : ScriptJsonReader::MapInFile::empty;
}

// A listing cache larger than this is not one this program wrote for any store it could list.
constexpr qint64 maxListingCacheBytes = 1024LL * 1024 * 1024;

// The cache's entries, or nothing when there is no cache or it is not whole and undamaged.
std::optional<std::vector<ScriptListingCache::Entry>> readListingCache(const QString& path)
{
    // Not blocking on a named pipe or a device put in its place.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxListingCacheBytes;
    if (whole) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        // A file that shrank or grew while it was read is not the one measured: a torn cache.
        char extra = 0;
        whole = got == bytes.size() && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return ScriptListingCache::decode(bytes);
}

// Nanoseconds since the epoch on the clock file times are taken from.
qint64 wallClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A file changed in the same tick of the file system's clock as it was examined may be changed again within
// that tick, with nothing in its identity to show it; such a file is not cached but read again next time.
// The tick is the kernel's coarse clock (a few ms) where stamps have nanoseconds, and up to 2 s on file
// systems that keep whole seconds or less (their stamps have no nanoseconds).
bool changedTooRecently(const FileIdentity& identity, qint64 examinedNs)
{
    const bool coarse = identity.modifiedNs % 1000000000 == 0 && identity.changedNs % 1000000000 == 0;
    const qint64 window = coarse ? 2LL * 1000000000 : 50LL * 1000000;
    return identity.modifiedNs >= examinedNs - window || identity.changedNs >= examinedNs - window;
}

} // namespace

void ScriptStore::load()
{
    const QDir dir(m_scriptsDir);
    if (!dir.exists())
        return;
    // Name order keeps scripts with equal update times in the same order from one start to the next.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<QFileInfo> candidates;
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QLatin1StringView("json"))
            candidates.append(entry);
    }

    // A file whose identity is the one the cache holds is listed from the cache; any other is read.
    const qint64 scanStartNs = wallClockNs();
    std::optional<std::vector<ScriptListingCache::Entry>> cached = readListingCache(m_listingCachePath);
    QHash<QString, const ScriptListingCache::Entry*> cachedByName;
    if (cached) {
        for (const ScriptListingCache::Entry& entry : *cached)
            cachedByName.insert(entry.fileName, &entry);
    }
    std::vector<std::optional<Script>> decoded(size_t(candidates.size()));
    std::vector<std::optional<FileIdentity>> identities(size_t(candidates.size()));
    std::vector<qsizetype> toRead;
    std::vector<bool> read(size_t(candidates.size()), false);
    qsizetype hits = 0;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QFileInfo& entry = candidates.at(i);
        identities[size_t(i)] = FileIdentity::of(entry.filePath());
        const auto found = cachedByName.constFind(entry.fileName());
        const std::optional<FileIdentity>& identity = identities[size_t(i)];
        if (found != cachedByName.cend() && identity && identity->regular && identity->size <= maxScriptFileBytes
            && (*found)->identity == *identity) {
            Script script = (*found)->script;
            if ((*found)->map != ScriptJsonReader::MapInFile::none)
                script.storedRhythm = std::make_shared<const StoredRhythm>(
                    StoredRhythm{entry.filePath(), (*found)->map == ScriptJsonReader::MapInFile::withSegments});
            decoded[size_t(i)] = std::move(script);
            ++hits;
        } else {
            toRead.push_back(i);
            read[size_t(i)] = true;
        }
    }
    m_filesReadAtLoad = qsizetype(toRead.size());

    // Reading and checking the files is most of the start-up time with many new or changed scripts and needs
    // nothing but the bytes, so it runs on a few threads; the results are collected in name order as before.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        QByteArray buffer;
        for (size_t k = next++; k < toRead.size(); k = next++)
            decoded[size_t(toRead[k])] = listScriptFile(candidates.at(toRead[k]), buffer);
    };
    const qsizetype threadCount =
        std::min<qsizetype>({qsizetype(std::thread::hardware_concurrency()), 8, qsizetype(toRead.size()) / 16});
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < threadCount; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();

    // The cache to write: every file taken, but those changed too recently to be told apart from a later
    // change. It is stale when a file was taken that it does not hold, or it holds one no longer there.
    bool tookNew = false;
    m_listing.clear();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const std::optional<Script>& script = decoded[size_t(i)];
        const std::optional<FileIdentity>& identity = identities[size_t(i)];
        if (!script || !identity)
            continue;
        tookNew = tookNew || read[size_t(i)];
        if (changedTooRecently(*identity, scanStartNs))
            continue;
        Script listed = *script;
        listed.storedRhythm.reset();
        m_listing.push_back({candidates.at(i).fileName(), *identity, std::move(listed), mapOf(*script)});
    }
    m_listingStale = !cached || tookNew || hits != qsizetype(cached->size());
    if (!m_listingStale)
        m_listing.clear();

    // Unreadable and undecodable files stay on disk untouched.
    QList<Script> loaded;
    for (std::optional<Script>& script : decoded) {
        if (script)
            loaded.append(std::move(*script));
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Script& a, const Script& b) { return a.updatedAt > b.updatedAt; });
    m_scripts = std::move(loaded);
}

bool ScriptStore::writeListingCache()
{
    if (!m_listingStale)
        return true;
    const bool written = writeFileWhole(m_listingCachePath, ScriptListingCache::encode(m_listing));
    if (!written)
        logWarn(QStringLiteral("[store] the listing cache could not be written to %1").arg(m_listingCachePath));
    m_listing.clear();
    m_listing.shrink_to_fit();
    m_listingStale = false;
    return written;
}

QString ScriptStore::scriptFilePath(const QUuid& id) const
{
    // Only the decoded id names a file, so nothing read from disk can point a write elsewhere.
    return QDir(m_scriptsDir).filePath(uuidUpperText(id) + QStringLiteral(".json"));
}

std::optional<std::optional<RhythmMap>> ScriptStore::readStoredRhythm(const Script& script)
{
    if (!script.storedRhythm)
        return std::optional<RhythmMap>();
    QByteArray bytes;
    if (!readScriptFile(QFileInfo(script.storedRhythm->filePath), bytes))
        return std::nullopt;
    std::optional<Script> stored = ScriptJsonReader::read(bytes);
    // Another program may have changed the file since the list was read; only this script's map is taken.
    if (!stored || stored->id != script.id)
        return std::nullopt;
    return std::move(stored->rhythm);
}

bool ScriptStore::loadRhythm(Script& script)
{
    if (!script.rhythmInFile())
        return true;
    std::optional<std::optional<RhythmMap>> map = readStoredRhythm(script);
    if (!map) {
        logWarn(QStringLiteral("[store] the rhythm map of %1 can no longer be read from %2")
                       .arg(uuidUpperText(script.id), script.storedRhythm->filePath));
        // Still in the file as far as a save is concerned, but nothing to show or play.
        script.storedRhythm = std::make_shared<const StoredRhythm>(StoredRhythm{script.storedRhythm->filePath, false});
        return false;
    }
    script.rhythm = std::move(*map);
    script.storedRhythm.reset();
    return true;
}

bool ScriptStore::save(const Script& script)
{
    Script copy = script;
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    if (copy.rhythmInFile()) {
        std::optional<std::optional<RhythmMap>> map = readStoredRhythm(copy);
        // Writing without the map would lose it: the file stays as it is.
        if (!map)
            return reportSaveFailure(
                copy, QStringLiteral("its rhythm map could not be read back from %1").arg(copy.storedRhythm->filePath));
        copy.rhythm = std::move(*map);
        copy.storedRhythm.reset();
    }

    // Until the file holds it, the list keeps the whole script.
    qsizetype at = std::find_if(m_scripts.cbegin(), m_scripts.cend(),
                                [&copy](const Script& entry) { return entry.id == copy.id; })
        - m_scripts.cbegin();
    if (at < m_scripts.size()) {
        m_scripts[at] = copy;
    } else {
        m_scripts.prepend(copy);
        at = 0;
    }

    const QByteArray bytes = copy.toJson();
    if (bytes.isEmpty())
        return reportSaveFailure(copy, QStringLiteral("the script could not be encoded"));
    // A torn file would be skipped as unreadable at the next start and the script lost, so the new
    // content goes to a temporary file that replaces the old one only once it is complete. Unbuffered:
    // a buffered write "succeeds" into memory, and commit() renames the temporary file even when the
    // final flush failed on a full disk.
    const QString path = scriptFilePath(copy.id);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return reportSaveFailure(copy, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        file.commit();   // discards the temporary file
        return reportSaveFailure(copy, reason);
    }
    if (!file.commit())
        return reportSaveFailure(copy, file.errorString());
    // Now the file holds the map, and the list need not.
    Script& listed = m_scripts[at];
    if (listed.rhythm) {
        listed.storedRhythm = std::make_shared<const StoredRhythm>(StoredRhythm{path, listed.hasRhythm()});
        listed.rhythm.reset();
    }
    return true;
}

bool ScriptStore::reportSaveFailure(const Script& script, const QString& reason)
{
    logError(QStringLiteral("[store] script not saved, its file is unchanged: %1 (%2)")
                 .arg(scriptFilePath(script.id), reason));
    if (onSaveFailed)
        onSaveFailed(script, reason);
    return false;
}

void ScriptStore::remove(const Script& script)
{
    // A copy: script may be an entry of the list itself, which removeIf overwrites as it closes the gap.
    const QUuid id = script.id;
    m_scripts.removeIf([&id](const Script& entry) { return entry.id == id; });
    QFile::remove(scriptFilePath(id));
}

QUrl ScriptStore::newRecordingURL() const
{
    return QUrl::fromLocalFile(
        QDir(m_recordingsDir).filePath(uuidUpperText(QUuid::createUuid()) + QStringLiteral(".caf")));
}

QString ScriptStore::dataDirectoryPath()
{
    return shared().baseDir();
}

QUrl ScriptStore::dataDirectoryURL()
{
    return QUrl::fromLocalFile(shared().baseDir());
}

QUrl ScriptStore::recordingsDirectoryURL()
{
    return QUrl::fromLocalFile(shared().recordingsDir());
}
