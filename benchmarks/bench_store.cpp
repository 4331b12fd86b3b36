// Start-up cost of the script store and the cost of one script's file form.
#include "model/ScriptStore.h"
#include "model/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int linesPerScript = 50;
constexpr int wordsPerSegment = 12;

Script sampleScript(int number)
{
    QStringList lines;
    for (int i = 0; i < linesPerScript; ++i)
        lines.append(QStringLiteral("第%1句：好的内容，永远赢不过好的节奏 — take %2").arg(i).arg(number));
    Script script(QStringLiteral("稿件 · %1").arg(number), lines);
    script.updatedAt = script.updatedAt.addSecs(-number);

    RhythmMap map;
    map.audioFilename = uuidUpperText(QUuid::createUuid()) + QStringLiteral(".wav");
    map.createdAt = script.createdAt;
    double t = 0;
    for (int i = 0; i < linesPerScript; ++i) {
        Segment segment{i, t, t + 2.4, lines.at(i), 0.93, QList<Word>{}};
        for (int w = 0; w < wordsPerSegment; ++w)
            segment.words->append(Word{lines.at(i).mid(w, 1), t + w * 0.2, t + w * 0.2 + 0.18});
        map.segments.append(segment);
        t += 2.5;
    }
    map.totalDuration = t;
    script.rhythm = map;
    return script;
}

// One data directory of 1,000 scripts, written once for every run of the load benchmark.
const QString& thousandScriptDir()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        const QString scripts = dir.filePath(QStringLiteral("scripts"));
        QDir().mkpath(scripts);
        for (int i = 0; i < 1000; ++i) {
            const Script script = sampleScript(i);
            QFile file(QDir(scripts).filePath(uuidUpperText(script.id) + QStringLiteral(".json")));
            if (!file.open(QIODevice::WriteOnly) || file.write(script.toJson()) <= 0)
                return false;
        }
        return true;
    }();
    static const QString path = filled ? dir.path() : QString();
    return path;
}

void BM_LoadStoreOf1000Scripts(benchmark::State& state)
{
    const QString base = thousandScriptDir();
    if (base.isEmpty()) {
        state.SkipWithError("could not write the sample scripts");
        return;
    }
    for (auto _ : state) {
        ScriptStore store(base);
        benchmark::DoNotOptimize(store.scripts().size());
        if (store.scripts().size() != 1000)
            state.SkipWithError("not every script loaded");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadStoreOf1000Scripts)->Unit(benchmark::kMillisecond);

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
