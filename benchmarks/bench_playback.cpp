#include "model/Script.h"
#include "speech/PlaybackClock.h"
#include "speech/RhythmPlayback.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

class FixedClock : public PlaybackClock {
public:
    double now = 0;
    double nowSeconds() const override { return now; }
};

// 200 lines of 3 s with 12 words each, 0.5 s apart: about the longest take a speaker records.
RhythmMap longMap()
{
    RhythmMap map;
    for (int s = 0; s < 200; ++s) {
        Segment segment;
        segment.index = s;
        segment.startTime = s * 3.5;
        segment.endTime = segment.startTime + 3.0;
        segment.text = QStringLiteral("line %1").arg(s);
        QList<Word> words;
        for (int w = 0; w < 12; ++w)
            words.append(Word{QStringLiteral("word"), segment.startTime + w * 0.25, segment.startTime + (w + 1) * 0.25});
        segment.words = words;
        map.segments.append(segment);
    }
    map.totalDuration = map.segments.last().endTime + 1.0;
    return map;
}

// One tick with the clock in the middle of the given segment's last word (the search's worst case in it).
void tickAt(benchmark::State& state, int segmentIndex)
{
    auto clock = std::make_shared<FixedClock>();
    RhythmPlayback player(clock);
    const RhythmMap map = longMap();
    player.load(map);
    player.start();
    clock->now = map.segments[segmentIndex].startTime + 2.9;
    long long sum = 0;
    player.onTick = [&sum](int segment, int word, double) { sum += segment + word; };
    for (auto _ : state) {
        player.tick();
        benchmark::DoNotOptimize(sum);
    }
    player.reset();
}

void BM_TickFirstSegment(benchmark::State& state)
{
    tickAt(state, 0);
}

void BM_TickLastSegment(benchmark::State& state)
{
    tickAt(state, 199);
}

} // namespace

BENCHMARK(BM_TickFirstSegment);
BENCHMARK(BM_TickLastSegment);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);   // the player's timer needs one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
