// Cost of moving the word highlight on a 40-word line, the work done up to thirty times a second; and on a
// shown run of 4, 12 and 40 words, a word change with its first repaint and each frame of its animation.
#include "speech/WordRunView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QStringList numberedWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QStringLiteral("word%1 ").arg(i);
    return words;
}

QStringList fortyWords()
{
    return numberedWords(40);
}

void setUp(WordRunView& view)
{
    view.resize(900, 400);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(fortyWords(), 0);
}

void BM_ForwardStep(benchmark::State& state)
{
    WordRunView view;
    setUp(view);
    int i = 0;
    for (auto _ : state) {
        i = (i + 1) % 40;
        if (i == 0)
            view.setCurrent(-1, false);   // wrap around; counted, but once in forty
        view.setCurrent(i, true);
    }
}
BENCHMARK(BM_ForwardStep);

void BM_BackwardFullRestyle(benchmark::State& state)
{
    WordRunView view;
    setUp(view);
    bool high = false;
    for (auto _ : state) {
        // Alternating 39 -> 0 is a backward move every second call: the full 40-word restyle.
        high = !high;
        view.setCurrent(high ? 39 : 0, true);
    }
}
BENCHMARK(BM_BackwardFullRestyle);

void BM_ModeRestyle(benchmark::State& state)
{
    WordRunView view;
    setUp(view);
    bool tracking = true;
    for (auto _ : state) {
        tracking = !tracking;
        view.setMode(tracking ? WordRunView::Mode::tracking : WordRunView::Mode::idle, true);
    }
}
BENCHMARK(BM_ModeRestyle);

void BM_SetWordsAndLayout(benchmark::State& state)
{
    WordRunView view;
    view.resize(900, 400);
    QStringList a = fortyWords(), b = fortyWords();
    b[0] = QStringLiteral("other ");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        view.setWords(flip ? a : b, 3);
    }
}
BENCHMARK(BM_SetWordsAndLayout);

void BM_Paint(benchmark::State& state)
{
    WordRunView view;
    setUp(view);
    view.setCurrent(12, true);
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        view.render(&target);
    }
}
BENCHMARK(BM_Paint);

// CPU time of the whole process (every thread: the raster engine may hand work to its pool). On a loaded
// machine wall time mostly measures waiting for a core.
qint64 processCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A shown run, as the prompt shows the current line: each iteration is one word change, timed from the
// change to the end of its first repaint and flush (the tick); the repaints of the animation frames that
// follow, until the change settles, are timed on their own (frame_us, mean of one frame). The waits
// between frames are not timed. Times are CPU time.
void BM_WordChangeOnScreen(benchmark::State& state)
{
    const int count = int(state.range(0));
    WordRunView view;
    view.resize(900, 400);
    view.setMode(WordRunView::Mode::tracking, false);
    view.setWords(numberedWords(count), 0);
    view.show();
    QElapsedTimer waited;
    waited.start();
    while ((!view.windowHandle() || !view.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    PaintCount painted;
    view.installEventFilter(&painted);
    auto settle = [&] {
        while (view.isAnimating())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
    };
    settle();
    if (painted.paints == 0) {
        view.update();
        QCoreApplication::processEvents();
    }

    int word = 0;
    qint64 frameNs = 0;
    int frames = 0;
    for (auto _ : state) {
        word = (word + 1) % count;
        qint64 start = processCpuNs();
        if (word == 0)
            view.setCurrent(-1, false);   // back to the line's start: once a line, as when the next line comes
        view.setCurrent(word, true);
        QCoreApplication::sendPostedEvents();   // the repaint the change asked for
        state.SetIterationTime(double(processCpuNs() - start) / 1e9);
        while (view.isAnimating()) {
            QThread::usleep(500);
            const int before = painted.paints;
            start = processCpuNs();
            QCoreApplication::processEvents();   // the frame timer: restyle and ask for a repaint
            QCoreApplication::processEvents();   // the repaint
            const qint64 ns = processCpuNs() - start;
            if (painted.paints > before) {
                frameNs += ns;
                ++frames;
            }
        }
        settle();
    }
    state.counters["frame_us"] = frames > 0 ? double(frameNs) / frames / 1e3 : 0.0;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_WordChangeOnScreen)->Arg(4)->Arg(12)->Arg(40)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
