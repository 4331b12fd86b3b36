#pragma once

#include <QList>
#include <QtGlobal>
#include <vector>

// Where a take has speech: 10 ms frames whose energy stands clearly above the take's own noise floor,
// grouped into regions split at pauses. The on-device recognizer decodes region by region (one
// sentence each) and treats a take with no region as silence.
class SpeechRegions {
public:
    struct Region {
        qint64 firstSample = 0;
        qint64 endSample = 0;   // one past the last
    };

    static constexpr int frameSamples = 160;          // 10 ms at 16 kHz
    static constexpr int minPauseFrames = 30;          // a pause this long ends a sentence
    static constexpr int maxRegionFrames = 2000;       // longer regions are cut at their quietest pause
    static constexpr int paddingFrames = 15;           // kept on both sides of a region
    static constexpr int minSpeechFrames = 10;         // shorter bursts are clicks, not speech

    static QList<Region> find(const std::vector<qint16>& samples, int sampleRate);
};
