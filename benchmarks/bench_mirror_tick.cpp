// One playback tick of the main window with its refresh and repaint, shown as it is and mirrored (left to
// right, upside down, both): the mirrored frame should cost at most 1.5 times the plain one. The paired
// word change gives that ratio directly (its "ratio" counter); the others give each window's time alone.
// Argument: 0 plain, 1 left to right, 2 upside down, 3 both.
#include "PlayingScript.h"
#include "app/TransparentWindow.h"
#include "app/VedudedContentView.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

struct PlayingWindow {
    playing::Player player;
    TransparentWindow window;
    VedudedContentView* view = new VedudedContentView(nullptr, player.clock);

    explicit PlayingWindow(int flip)
    {
        window.setContentView(view);
        window.setMirrored(flip & 1, flip & 2);
        window.show();
        player.start(view);
    }
};

void BM_MirrorTickWordChange(benchmark::State& state)
{
    PlayingWindow p(int(state.range(0)));
    p.player.measureWordChange(state);
}
BENCHMARK(BM_MirrorTickWordChange)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

double cpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The same word change in a plain and a mirrored window, in short turns (a block of ticks in one, then a
// block in the other): a machine whose speed drifts slows both alike, so the ratio holds where two
// separate runs minutes apart differ by more than the difference being measured. A block is long enough
// that work a tick leaves for the next turn of the event loop (the mirrored one sends the flipped
// counterparts of its repaint to the screen there) falls almost always into a tick of the same window.
void BM_MirrorTickWordChangePaired(benchmark::State& state)
{
    PlayingWindow plain(0);
    PlayingWindow mirrored(int(state.range(0)));
    if (plain.view->stage().kind != AppStage::Kind::playing || mirrored.view->stage().kind != AppStage::Kind::playing) {
        state.SkipWithError("the views did not start playing");
        return;
    }
    constexpr int line = 100, block = 64;
    int word = 0;
    std::vector<double> plainTicks, mirroredTicks;   // mean CPU time per tick of each block
    const auto measure = [&word](PlayingWindow& w, std::vector<double>& into) {
        const double start = cpuMicroseconds();
        for (int i = 0; i < block; ++i) {
            word = (word + 1) % playing::wordsPerLine;
            w.player.tickAt(line, word);
        }
        into.push_back((cpuMicroseconds() - start) / block);
    };
    for (auto _ : state) {
        measure(mirrored, mirroredTicks);
        measure(plain, plainTicks);
    }
    const double plainMedian = median(plainTicks), mirroredMedian = median(mirroredTicks);
    state.counters["plain_us"] = plainMedian;
    state.counters["mirrored_us"] = mirroredMedian;
    state.counters["ratio"] = plainMedian > 0 ? mirroredMedian / plainMedian : 0;
}
BENCHMARK(BM_MirrorTickWordChangePaired)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_MirrorTickLineChange(benchmark::State& state)
{
    PlayingWindow p(int(state.range(0)));
    p.player.measureLineChange(state);
}
BENCHMARK(BM_MirrorTickLineChange)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return playing::runBenchmarks(argc, argv);
}
