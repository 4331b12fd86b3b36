// Cost of moving the word highlight on a 40-word line, the work done up to thirty times a second.
#include "speech/WordRunView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QStringList fortyWords()
{
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("word%1 ").arg(i);
    return words;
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
