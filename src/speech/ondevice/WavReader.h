#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// Reads the samples of a 16-bit linear PCM RIFF/WAVE file, as the recorder writes them. A data chunk
// whose size was never finalised (a take cut off by a crash keeps the size of its last header update)
// is read to the end of the file.
class WavReader {
public:
    struct Audio {
        int sampleRate = 0;
        int channels = 0;
        std::vector<qint16> samples;   // interleaved when channels > 1
    };

    // The audio, or nothing with *error set to a short English reason (for the log).
    static std::optional<Audio> read(const QString& path, QString* error);
};
