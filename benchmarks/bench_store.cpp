// Start-up cost of the script store and the cost of one script's file form.
#include "SampleScripts.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A data directory of 1,000 script files, written once per process. With hostile set, some of them are
// what a crash, a disk error or a stray copy leaves behind: truncated, binary, a 100 MB file, a dangling
// link and a directory named like a script.
QString thousandScriptDir(bool hostile)
{
    static QTemporaryDir dirs[2];
    static bool filled[2] = {false, false};
    QTemporaryDir& dir = dirs[hostile];
    if (filled[hostile])
        return dir.path();
    const QDir scripts(dir.filePath(QStringLiteral("scripts")));
    QDir().mkpath(scripts.path());
    for (int i = 0; i < 1000; ++i) {
        const Script script = sampleScript(i);
        const QString path = scripts.filePath(uuidUpperText(script.id) + QStringLiteral(".json"));
        QByteArray bytes = script.toJson();
        if (hostile && i % 50 == 1)
            bytes.truncate(bytes.size() / 2);
        else if (hostile && i % 50 == 2)
            bytes = QByteArray(bytes.size(), '\xff');
        if (hostile && i == 3) {
            QFile huge(path);
            if (!huge.open(QIODevice::WriteOnly) || !huge.resize(100 * 1024 * 1024))
                return {};
            continue;
        }
        if (hostile && i == 4) {
            QFile::link(scripts.filePath(QStringLiteral("gone.json")), path);
            continue;
        }
        if (hostile && i == 5) {
            scripts.mkpath(path);
            continue;
        }
        if (!writeFile(path, bytes))
            return {};
    }
    filled[hostile] = true;
    return dir.path();
}

// Good scripts in the hostile directory: all but the 20 truncated, 20 binary and the three odd entries.
constexpr int hostileGoodCount = 1000 - 20 - 20 - 3;

// Asks the kernel to drop a file from the page cache; false where it could not.
bool dropFileFromPageCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

// Asks the kernel to drop the directory's files and its listing cache from the page cache, so the next load
// reads the disk. Returns false where it could not (the figure is then a warm one and says so).
bool dropFromPageCache(const QString& base)
{
    bool all = dropFileFromPageCache(QDir(base).filePath(QStringLiteral("listing.cache")));
    const QDir scripts(QDir(base).filePath(QStringLiteral("scripts")));
    for (const QFileInfo& entry : scripts.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        all = dropFileFromPageCache(entry.filePath()) && all;
    return all;
}

// Times the load only: the store of the previous round is destroyed outside the timed part. With cached, the
// listing cache of an earlier start is there (an ordinary start); without, every file is read and checked
// (the first start, or every script changed since the last).
void loadStore(benchmark::State& state, bool hostile, bool cold, bool cached)
{
    const QString base = thousandScriptDir(hostile);
    if (base.isEmpty()) {
        state.SkipWithError("could not write the sample scripts");
        return;
    }
    const QString cache = QDir(base).filePath(QStringLiteral("listing.cache"));
    if (cached && !QFile::exists(cache)) {
        // Files written within the file system's clock tick before a start are not cached.
        ::usleep(100 * 1000);
        ScriptStore(base).writeListingCache();
    }
    if (!cached)
        QFile::remove(cache);
    const int expected = hostile ? hostileGoodCount : 1000;
    bool dropped = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            dropped = dropFromPageCache(base) && dropped;
        state.ResumeTiming();
        auto store = std::make_unique<ScriptStore>(base);
        benchmark::DoNotOptimize(store->scripts().size());
        state.PauseTiming();
        if (store->scripts().size() != expected)
            state.SkipWithError("not every good script loaded");
        if (cached && store->filesReadAtLoad() > (hostile ? 1000 - expected : 0))
            state.SkipWithError("the listing cache was not used");
        store.reset();
        state.ResumeTiming();
    }
    // Every run reports the counter (the CSV report needs the same columns in each): 1 = read from disk.
    state.counters["cold"] = cold && dropped ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LoadStoreOf1000Scripts(benchmark::State& state)
{
    loadStore(state, false, false, true);
}
BENCHMARK(BM_LoadStoreOf1000Scripts)->Unit(benchmark::kMillisecond);

void BM_LoadStoreOf1000ScriptsCold(benchmark::State& state)
{
    loadStore(state, false, true, true);
}
BENCHMARK(BM_LoadStoreOf1000ScriptsCold)->Unit(benchmark::kMillisecond);

void BM_LoadStoreOf1000ScriptsUncached(benchmark::State& state)
{
    loadStore(state, false, false, false);
}
BENCHMARK(BM_LoadStoreOf1000ScriptsUncached)->Unit(benchmark::kMillisecond);

void BM_LoadStoreOf1000ScriptsUncachedCold(benchmark::State& state)
{
    loadStore(state, false, true, false);
}
BENCHMARK(BM_LoadStoreOf1000ScriptsUncachedCold)->Unit(benchmark::kMillisecond);

void BM_LoadStoreOf1000ScriptsSomeDamaged(benchmark::State& state)
{
    loadStore(state, true, false, true);
}
BENCHMARK(BM_LoadStoreOf1000ScriptsSomeDamaged)->Unit(benchmark::kMillisecond);

void BM_EncodeScript(benchmark::State& state)
{
    const Script script = sampleScript(1);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray json = script.toJson();
        bytes += json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeScript)->Unit(benchmark::kMicrosecond);

void BM_DecodeScript(benchmark::State& state)
{
    const QByteArray json = sampleScript(1).toJson();
    for (auto _ : state) {
        std::optional<Script> script = Script::fromJson(json);
        benchmark::DoNotOptimize(script);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_DecodeScript)->Unit(benchmark::kMicrosecond);

void BM_SaveScript(benchmark::State& state)
{
    // A store that already holds the script, so that it seeds nothing.
    QTemporaryDir dir;
    const Script script = sampleScript(1);
    QDir().mkpath(dir.filePath(QStringLiteral("scripts")));
    QFile file(dir.filePath(QStringLiteral("scripts/") + uuidUpperText(script.id) + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toJson()) <= 0) {
        state.SkipWithError("could not write the sample script");
        return;
    }
    file.close();
    ScriptStore store(dir.path());
    for (auto _ : state)
        store.save(script);
}
BENCHMARK(BM_SaveScript)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Referring to the settings here links them in before the localization archive is passed for the last
    // time; the store needs both, and the two static libraries refer to each other three levels deep.
    benchmark::DoNotOptimize(&UserSettings::shared());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
