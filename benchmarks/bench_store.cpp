// Start-up cost of the script store and the cost of one script's file form.
#include "model/ScriptStore.h"
#include "model/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int linesPerScript = 50;

// A 50-line take as the recognition service returns it: one segment per line, 10 to 20 words each.
Script sampleScript(int number)
{
    static const QString words[] = {QStringLiteral("大家"), QStringLiteral("好"), QStringLiteral("欢迎"),
                                    QStringLiteral("来到"), QStringLiteral("本期"), QStringLiteral("视频"),
                                    QStringLiteral("节奏"), QStringLiteral("内容"), QStringLiteral("永远")};
    Script script(QStringLiteral("稿件 · %1").arg(number));
    script.updatedAt = script.updatedAt.addSecs(-number);

    RhythmMap map;
    map.audioFilename = uuidUpperText(QUuid::createUuid()) + QStringLiteral(".wav");
    map.createdAt = script.createdAt;
    // The service counts in milliseconds; the map holds them as seconds.
    int ms = 0;
    for (int i = 0; i < linesPerScript; ++i) {
        const int wordCount = 10 + (i * 7 + number) % 11;
        Segment segment{i, ms / 1000.0, 0, QString(), 0.93, QList<Word>{}};
        for (int w = 0; w < wordCount; ++w) {
            const QString& text = words[(i + w + number) % 9];
            segment.words->append(Word{text, ms / 1000.0, (ms + 180 + w % 3 * 10) / 1000.0});
            segment.text += text;
            ms += 210 + w % 4 * 10;
        }
        segment.endTime = ms / 1000.0;
        script.lines.append(segment.text);
        map.segments.append(segment);
        ms += 600;
    }
    map.totalDuration = ms / 1000.0;
    script.rhythm = map;
    return script;
}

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

void loadStore(benchmark::State& state, bool hostile)
{
    const QString base = thousandScriptDir(hostile);
    if (base.isEmpty()) {
        state.SkipWithError("could not write the sample scripts");
        return;
    }
    const int expected = hostile ? hostileGoodCount : 1000;
    for (auto _ : state) {
        ScriptStore store(base);
        benchmark::DoNotOptimize(store.scripts().size());
        if (store.scripts().size() != expected)
            state.SkipWithError("not every good script loaded");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LoadStoreOf1000Scripts(benchmark::State& state)
{
    loadStore(state, false);
}
BENCHMARK(BM_LoadStoreOf1000Scripts)->Unit(benchmark::kMillisecond);

void BM_LoadStoreOf1000ScriptsSomeDamaged(benchmark::State& state)
{
    loadStore(state, true);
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
