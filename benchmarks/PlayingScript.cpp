/*
 * Builds a 200-line script with a regular rhythm map and drives a shown view through it on a clock
 * moved by hand. runBenchmarks prepares the environment and the application object; start must
 * then run once before either measuring loop. Both loops go through tickAt, which turns a line and
 * a word into a clock time, so map times and clock times differ only by m_start.
 */
#include "PlayingScript.h"

#include "app/VedudedContentView.h"
#include "model/UserSettings.h"
#include "speech/RhythmPlayback.h"

#include <QApplication>
#include <QTemporaryDir>

namespace playing {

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

void Player::start(VedudedContentView* view)
{
    m_view = view;
    view->setCurrentScript(longScript());
    m_start = clock->now;
    view->primaryAction();   // ready with a rhythm: plays
    QCoreApplication::processEvents();
}

void Player::tickAt(int line, int word)
{
    clock->now = m_start + line * lineSeconds + word * wordSeconds + wordSeconds / 2;
    m_view->playback().tick();
    QCoreApplication::processEvents();
}

void Player::measureWordChange(benchmark::State& state)
{
    if (m_view->stage().kind != AppStage::Kind::playing) {
        state.SkipWithError("the view did not start playing");
        return;
    }
    const int line = 100;
    int word = 0;
    // This untimed tick reaches the line first, so that the timed ones change only the word.
    tickAt(line, word);
    for (auto _ : state) {
        word = (word + 1) % wordsPerLine;   // the wrap back to word 0 is a word change too (1 in 12)
        tickAt(line, word);
    }
    if (m_view->currentIndex() != line)
        state.SkipWithError("the tick moved to another line");
}

void Player::measureLineChange(benchmark::State& state)
{
    if (m_view->stage().kind != AppStage::Kind::playing) {
        state.SkipWithError("the view did not start playing");
        return;
    }
    int line = 0;
    tickAt(line, 0);
    for (auto _ : state) {
        line = (line + 1) % (lineCount - 1);   // one wrap back to the top per pass
        tickAt(line, 0);
    }
}

int runBenchmarks(int argc, char** argv)
{
    // Declared before app, so the folder outlives the application. The variables come first too,
    // because Qt picks its platform plugin while QApplication is constructed.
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

} // namespace playing
