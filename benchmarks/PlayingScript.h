#pragma once

#include "model/Script.h"
#include "speech/PlaybackClock.h"

#include <benchmark/benchmark.h>
#include <memory>

class VedudedContentView;

// A 200-line script with a rhythm map, played on a clock the benchmark moves: the set-up the tick
// benchmarks share (the view alone, or inside a window shown plain or mirrored).
namespace playing {

class ManualClock : public PlaybackClock {
public:
    double now = 1000;
    double nowSeconds() const override { return now; }
};

constexpr int lineCount = 200;
constexpr int wordsPerLine = 12;
constexpr double wordSeconds = 0.25;
constexpr double lineSeconds = wordsPerLine * wordSeconds + 0.5;

Script longScript();

// Drives a shown view through the long script's playback.
class Player {
public:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    // Loads the long script into view (made with this clock and already shown) and starts playing it.
    void start(VedudedContentView* view);
    // Moves the clock into (line, word) and runs the tick and the repaint it asks for.
    void tickAt(int line, int word);

    // The two measured loops: a tick that moves to the next word of one line, and one that moves to the
    // next line. Each skips with an error when the view is not playing as the loop expects.
    void measureWordChange(benchmark::State& state);
    void measureLineChange(benchmark::State& state);

private:
    VedudedContentView* m_view = nullptr;
    double m_start = 0;
};

// main() of a tick benchmark: a private data folder and settings (the user's scripts are never touched),
// the offscreen platform unless one is set, then the registered benchmarks.
int runBenchmarks(int argc, char** argv);

} // namespace playing
