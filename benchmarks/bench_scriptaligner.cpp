// Aligning a two-minute take (300 words at 150 a minute) to its script, for scripts from the take's own
// length up to a long one the take covers only the start of. Memory grows with take * sqrt(script)
// (checkpointed rows), so the long script costs time in proportion, not a quadratic table.
// Counters: lineStartErrMaxMs / lineStartErrMeanMs compare each reached line's start with the time its
// first word was really said, on a take with 10 % misheard, 5 % skipped and 5 % added words.
#include "speech/ScriptAligner.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

const QStringList vocabulary = {
    "the",    "rhythm",  "of",    "speech",  "carries", "meaning", "when",   "we",     "read",    "aloud",
    "every",  "line",    "finds", "its",     "place",   "and",     "timing", "matters", "more",   "than",
    "words",  "alone",   "today", "I",       "want",    "to",      "talk",   "about",  "practice", "stage",
    "voice",  "breath",  "pause", "listen",  "audience", "story",  "begins", "slowly", "quickly", "again"};

struct Fixture {
    QStringList lines;
    QList<Segment> take;
    QList<double> truthStarts;   // per line read, when its first word was said
};

Fixture make(int scriptWords, int takeWords)
{
    QRandomGenerator rng(42);
    Fixture f;
    QStringList words;
    for (int i = 0; i < scriptWords; ++i)
        words << vocabulary.at(int(rng.bounded(vocabulary.size())));
    for (int i = 0; i < words.size(); i += 10)
        f.lines << QStringList(words.mid(i, 10)).join(' ') + '.';

    double t = 0.5;
    Segment sentence;
    QList<Word> heard;
    auto flush = [&] {
        if (heard.isEmpty())
            return;
        sentence.startTime = heard.first().startTime;
        sentence.endTime = heard.last().endTime;
        sentence.words = heard;
        f.take << sentence;
        heard.clear();
    };
    for (int i = 0; i < takeWords && i < words.size(); ++i) {
        if (i % 10 == 0)
            f.truthStarts << t;
        const quint32 roll = rng.bounded(100);
        if (roll < 5 && i % 10 != 0)
            continue;   // skipped
        if (roll < 10) {   // an added word first
            heard.append({QStringLiteral("um"), t, t + 0.2});
            t += 0.25;
            if (i % 10 == 0)
                f.truthStarts.last() = t;
        }
        QString w = words.at(i);
        if (roll >= 10 && roll < 20)
            w = w.left(w.size() / 2) + QStringLiteral("x");   // misheard
        heard.append({w, t, t + 0.32});
        t += 0.4;
        if (i % 7 == 6)
            flush();
    }
    flush();
    return f;
}

void BM_AlignTwoMinuteTake(benchmark::State& state)
{
    const Fixture f = make(int(state.range(0)), 300);
    ScriptAlignment result;
    for (auto _ : state) {
        result = ScriptAligner::align(f.lines, f.take);
        benchmark::DoNotOptimize(result);
    }
    double worst = 0;
    double sum = 0;
    const int n = int(std::min(result.segments.size(), f.truthStarts.size()));
    for (int i = 0; i < n; ++i) {
        const double err = std::abs(result.segments[i].startTime - f.truthStarts[i]);
        worst = std::max(worst, err);
        sum += err;
    }
    state.counters["linesReached"] = double(result.segments.size());
    state.counters["lineStartErrMaxMs"] = worst * 1000;
    state.counters["lineStartErrMeanMs"] = n > 0 ? sum / n * 1000 : 0;
    state.counters["takeSeconds"] = f.take.isEmpty() ? 0 : f.take.last().endTime;
}
BENCHMARK(BM_AlignTwoMinuteTake)->Arg(300)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
