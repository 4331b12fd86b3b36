// One playback tick of the main view with its refresh and repaint, on a 200-line script with a rhythm
// map: a tick that moves to the next word and one that moves to the next line.
#include "PlayingScript.h"
#include "app/VedudedContentView.h"

namespace {

struct PlayingView {
    playing::Player player;
    VedudedContentView view{nullptr, player.clock};

    PlayingView()
    {
        view.resize(620, 408);
        view.show();
        player.start(&view);
    }
};

void BM_TickWordChange(benchmark::State& state)
{
    PlayingView p;
    p.player.measureWordChange(state);
}
BENCHMARK(BM_TickWordChange)->Unit(benchmark::kMicrosecond);

void BM_TickLineChange(benchmark::State& state)
{
    PlayingView p;
    p.player.measureLineChange(state);
}
BENCHMARK(BM_TickLineChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return playing::runBenchmarks(argc, argv);
}
