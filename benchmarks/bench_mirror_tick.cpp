// One playback tick of the main window with its refresh and repaint, shown as it is and mirrored (left to
// right, upside down, both): the mirrored frame should cost at most 1.5 times the plain one.
// Argument: 0 plain, 1 left to right, 2 upside down, 3 both.
#include "PlayingScript.h"
#include "app/TransparentWindow.h"
#include "app/VedudedContentView.h"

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
