// One playback tick of the main window with its refresh and repaint, shown as it is and mirrored (left to
// right, upside down, both): the mirrored frame should cost at most 1.5 times the plain one.
// Argument: 0 plain, 1 left to right, 2 upside down, 3 both.
#include "app/TransparentWindow.h"
#include "app/VedudedContentView.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/PlaybackClock.h"
#include "speech/RhythmPlayback.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

class ManualClock : public PlaybackClock {
public:
    double now = 1000;
    double nowSeconds() const override { return now; }
};

constexpr int lineCount = 200;
constexpr int wordsPerLine = 12;
constexpr double wordSeconds = 0.25;
constexpr double lineSeconds = wordsPerLine * wordSeconds + 0.5;

Script longScript()
{
    static const QString words[] = {QStringLiteral("大家"), QStringLiteral("好，"), QStringLiteral("欢迎"),
                                    QStringLiteral("来到"), QStringLiteral("本期"), QStringLiteral("视频。")};
    Script script(QStringLiteral("Lumora · 长稿"));
    RhythmMap map;
    map.createdAt = script.createdAt;
    for (int s = 0; s < lineCount; ++s) {
        Segment segment{s, s * lineSeconds, s * lineSeconds + wordsPerLine * wordSeconds, QString(), 0.95, QList<Word>{}};
        for (int w = 0; w < wordsPerLine; ++w) {
            const QString& text = words[(s + w) % 6];
            segment.words->append(Word{text, segment.startTime + w * wordSeconds, segment.startTime + (w + 1) * wordSeconds});
            segment.text += text;
        }
        script.lines.append(segment.text);
        map.segments.append(segment);
    }
    map.totalDuration = lineCount * lineSeconds;
    script.rhythm = map;
    return script;
}

struct PlayingWindow {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TransparentWindow window;
    VedudedContentView* view = new VedudedContentView(nullptr, clock);
    double start = 0;

    explicit PlayingWindow(int flip)
    {
        window.setContentView(view);
        window.setMirrored(flip & 1, flip & 2);
        window.show();
        view->setCurrentScript(longScript());
        start = clock->now;
        view->primaryAction();   // ready with a rhythm: plays
        QCoreApplication::processEvents();
    }

    // Moves the clock into (line, word) and runs the tick and the repaint it asks for.
    void tickAt(int line, int word)
    {
        clock->now = start + line * lineSeconds + word * wordSeconds + wordSeconds / 2;
        view->playback().tick();
        QCoreApplication::processEvents();
    }
};

void BM_MirrorTickWordChange(benchmark::State& state)
{
    PlayingWindow p(int(state.range(0)));
    if (p.view->stage().kind != AppStage::Kind::playing) {
        state.SkipWithError("the view did not start playing");
        return;
    }
    const int line = 100;
    int word = 0;
    p.tickAt(line, word);
    for (auto _ : state) {
        word = (word + 1) % wordsPerLine;
        p.tickAt(line, word);
    }
    if (p.view->currentIndex() != line)
        state.SkipWithError("the tick moved to another line");
}
BENCHMARK(BM_MirrorTickWordChange)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_MirrorTickLineChange(benchmark::State& state)
{
    PlayingWindow p(int(state.range(0)));
    if (p.view->stage().kind != AppStage::Kind::playing) {
        state.SkipWithError("the view did not start playing");
        return;
    }
    int line = 0;
    p.tickAt(line, 0);
    for (auto _ : state) {
        line = (line + 1) % (lineCount - 1);
        p.tickAt(line, 0);
    }
}
BENCHMARK(BM_MirrorTickLineChange)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A private data folder and settings, so the benchmark never touches the user's scripts.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    benchmark::DoNotOptimize(&UserSettings::shared());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
