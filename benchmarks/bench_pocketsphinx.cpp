// The on-device recognizer on a two-minute English take (espeak-ng, en-us+klatt at 160 words a minute,
// resampled by sox to the recorder's 16 kHz mono): aligning it to its script, and decoding it freely.
// Counters: rtf = wall time / take duration (the pass runs on the calling thread only, so this is one
// core's figure); peak_extra_MB = the process's peak resident memory during the pass above its
// resident memory before it (the peak is reset through /proc/self/clear_refs first).
#include "speech/ondevice/PocketSphinxPass.h"
#include "speech/ondevice/PocketSphinxTranscriber.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

// Used twice: joined with newlines as the text espeak-ng speaks, and as the list of lines the
// aligning pass gets. Both come from this one list, so an edit here changes the audio and the
// expected text together.
const QStringList kScript{
    QStringLiteral("Good morning, and thank you for joining us on this short tour of the new studio."),
    QStringLiteral("Before we start, let me explain why we built it and who it is meant for."),
    QStringLiteral("Most people who film themselves at home write a few notes and then improvise."),
    QStringLiteral("That works for a while, but the videos get longer and the message gets lost."),
    QStringLiteral("A written script keeps you on track, as long as you can read it naturally."),
    QStringLiteral("The trouble is that reading from paper makes your eyes drop away from the camera."),
    QStringLiteral("So the lines sit in a small window right below the lens, where nobody notices them."),
    QStringLiteral("You read a line, look up, and the next one is already waiting for you."),
    QStringLiteral("When you rehearse, the program listens and learns how fast you like to speak."),
    QStringLiteral("Later it plays the lines back at that pace, word by word, so you never rush."),
    QStringLiteral("Some people pause after every sentence, others barely stop to take a breath."),
    QStringLiteral("Both are fine, because the rhythm comes from your own voice and not from a timer."),
    QStringLiteral("If you change a sentence, record it again and the timing follows the new words."),
    QStringLiteral("Everything stays on your own computer, and nothing is sent anywhere else."),
    QStringLiteral("We tested it with teachers, cooks, gardeners and a few very patient musicians."),
    QStringLiteral("They all asked for the same thing: fewer buttons and larger letters on the screen."),
    QStringLiteral("So there is one button to record, one to play, and the arrow keys to move around."),
    QStringLiteral("The letters grow with a single key, and the window remembers where you left it."),
    QStringLiteral("Now let us open the first script together and read the opening lines aloud."),
    QStringLiteral("Take your time, breathe between the sentences, and smile at the camera once in a while."),
    QStringLiteral("When you reach the end, stop the recording and wait a moment for the rhythm map."),
    QStringLiteral("Then press play and watch the words light up exactly as you spoke them."),
    QStringLiteral("That is really all there is to it, so thank you for watching and see you next time."),
};

// The synthesised audio and the folder that holds it. The files last as long as dir does, so path
// is usable only while the Take is alive; ok stays false unless both programs succeeded.
struct Take {
    QTemporaryDir dir;
    QString path;
    double seconds = 0;
    bool ok = false;
};

// Synthesised once per process; sox pads or trims it to exactly two minutes.
const Take& twoMinuteTake()
{
    // The static initialiser runs on the first call and its result is kept, a failed one included:
    // after a failure, later calls get the same Take with ok false and do not try again.
    static Take take = [] {
        Take t;
        const QString raw = t.dir.filePath(QStringLiteral("raw.wav"));
        t.path = t.dir.filePath(QStringLiteral("take.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us+klatt"), QStringLiteral("-s"),
                                                   QStringLiteral("160"), QStringLiteral("-w"), raw,
                                                   kScript.join(QLatin1Char('\n'))});
        QProcess sox;
        // The limit is in milliseconds, two minutes for each program. waitForFinished is also
        // false when the program could not be started, and then sox is not run at all. These
        // blocking waits need no event loop.
        if (espeak.waitForFinished(120000) && espeak.exitCode() == 0) {
            // pad adds 120 s of silence at the end and trim keeps the first 120 s. 100 s of speech
            // becomes 220 s and then 120 s; 130 s becomes 250 s and then 120 s, losing the last 10
            // s of speech.
            sox.start(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), t.path,
                                              QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("120"),
                                              QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("120")});
            t.ok = sox.waitForFinished(120000) && sox.exitCode() == 0;
        }
        t.seconds = 120;
        return t;
    }();
    return take;
}

// Finds the line that starts with field and reads the number after it: "VmRSS:   2048 kB" gives
// 2048. field must include the colon, or the number would not be the first thing left after the
// cut. A file that cannot be opened or a missing field gives 0.
long statusKB(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return 0;
}

// Writing 5 to this file makes Linux lower the process's peak mark (VmHWM) to its current resident
// size. The write is flushed when f closes at the end of the function, so the reset is done before
// the caller starts its pass. Where the file cannot be opened, the peak stays as it was.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void runPass(benchmark::State& state, bool align)
{
    // Fetched ahead of the loop, so the synthesis done by the first call is not part of a measured
    // pass.
    const Take& take = twoMinuteTake();
    if (!take.ok || !PocketSphinxTranscriber::isAvailable()) {
        state.SkipWithError("espeak-ng, sox or the pocketsphinx-en-us model is missing");
        return;
    }
    // Being const, the flag stays false, so no pass is cancelled from here.
    const std::atomic<bool> cancelled{false};
    double seconds = 0;
    double peakExtraMB = 0;
    int segments = 0;
    for (auto _ : state) {
        // Read before the reset, as the baseline the peak is compared with. A baseline of 204800
        // kB and a later peak of 512000 kB give 300 MB extra.
        const long before = statusKB("VmRSS:");
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        // The script argument is what separates the two benchmarks: the lines for aligning, an
        // empty list for free decoding.
        const PocketSphinxPass::Report report = PocketSphinxPass::run(
            PocketSphinxTranscriber::defaultModelDirectory(), take.path, align ? kScript : QStringList{}, nullptr, cancelled);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Hands over the time of the pass alone, which leaves the reads of /proc and the peak
        // reset out of the reported figure.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        // Keeps the largest extra over the passes. It starts from 0, so a pass whose peak is below
        // its baseline does not lower it.
        peakExtraMB = std::max(peakExtraMB, double(statusKB("VmHWM:") - before) / 1024.0);
        if (report.outcome.errorDescription)
            state.SkipWithError(report.outcome.errorDescription->toUtf8().constData());
        segments = int(report.outcome.segments.size());
    }
    // Mean time of a pass over the length of the take: three passes adding up to 36 s give 12 s
    // each, and 12 / 120 = 0.1.
    state.counters["rtf"] = seconds / double(state.iterations()) / take.seconds;
    state.counters["peak_extra_MB"] = peakExtraMB;
    state.counters["segments"] = segments;
}

void BM_AlignTwoMinuteTake(benchmark::State& state) { runPass(state, true); }
void BM_FreeDecodeTwoMinuteTake(benchmark::State& state) { runPass(state, false); }

// UseManualTime makes the library report what SetIterationTime was given, and Iterations fixes the
// number of passes instead of letting the library search for one.
BENCHMARK(BM_AlignTwoMinuteTake)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FreeDecodeTwoMinuteTake)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
