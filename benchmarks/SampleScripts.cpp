/*
 * Builds a script and its matching rhythm map by formula, moving one millisecond counter through
 * words and pauses. Words and timings repeat for the same number, while the audio file name is new
 * on each call.
 */
#include "SampleScripts.h"

namespace {
constexpr int linesPerScript = 50;
} // namespace

Script sampleScript(int number)
{
    static const QString words[] = {QStringLiteral("大家"), QStringLiteral("好"), QStringLiteral("欢迎"),
                                    QStringLiteral("来到"), QStringLiteral("本期"), QStringLiteral("视频"),
                                    QStringLiteral("节奏"), QStringLiteral("内容"), QStringLiteral("永远")};
    Script script(QStringLiteral("稿件 · %1").arg(number));
    script.updatedAt = script.updatedAt.addSecs(-number);

    RhythmMap map;
    map.audioFilename = uuidUpperText(QUuid::createUuid()) + QStringLiteral(".wav");
    map.createdAt = script.createdAt;
    // The service counts in milliseconds; the map holds them as seconds.
    int ms = 0;
    for (int i = 0; i < linesPerScript; ++i) {
        const int wordCount = 10 + (i * 7 + number) % 11;
        Segment segment{i, ms / 1000.0, 0, QString(), 0.93, QList<Word>{}};
        for (int w = 0; w < wordCount; ++w) {
            const QString& text = words[(i + w + number) % 9];
            segment.words->append(Word{text, ms / 1000.0, (ms + 180 + w % 3 * 10) / 1000.0});
            segment.text += text;
            // The step is at least 10 ms longer than the word, so words never overlap: word 2
            // lasts 200 ms and word 3 starts 230 ms after it began.
            ms += 210 + w % 4 * 10;
        }
        segment.endTime = ms / 1000.0;
        script.lines.append(segment.text);
        map.segments.append(segment);
        ms += 600;
    }
    map.totalDuration = ms / 1000.0;
    script.rhythm = map;
    return script;
}
