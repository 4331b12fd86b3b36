// Cost of turning one take into the recognition service's submit body (base64 audio inside JSON).
#include "speech/VolcengineASR.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace {

// Two minutes of 16 kHz mono 16-bit samples behind a 44-byte header: what the recorder writes.
QByteArray twoMinuteTake()
{
    constexpr qsizetype seconds = 120;
    QByteArray take(44 + seconds * 16000 * 2, '\0');
    for (qsizetype i = 44; i < take.size(); ++i)
        take[i] = char((i * 2654435761u) >> 24);
    return take;
}

void BM_SubmitBodyTwoMinuteTake(benchmark::State& state)
{
    const QByteArray take = twoMinuteTake();
    for (auto _ : state) {
        QByteArray body = VolcengineASR::submitBody(take, QStringLiteral("wav"));
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * take.size());
    state.counters["body_MB"] = double(VolcengineASR::submitBody(take, QStringLiteral("wav")).size()) / 1e6;
}
BENCHMARK(BM_SubmitBodyTwoMinuteTake)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
