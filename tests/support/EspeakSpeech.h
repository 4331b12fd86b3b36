#pragma once

#include <QList>
#include <QString>
#include <optional>

// Synthetic speech with known word onsets for recognizer tests: libespeak-ng synthesises into a
// buffer and reports where each word begins (espeakEVENT_WORD); sox resamples the result to the
// recorder's 16 kHz mono WAV. Not thread-safe (espeak-ng has one global synthesiser).
class EspeakSpeech {
public:
    struct WordOnset {
        qsizetype position = 0;   // index of its first character (UTF-16) in the input
        qsizetype length = 0;     // in UTF-16 units
        double startSeconds = 0;
    };
    struct Result {
        QString wavPath;
        double durationSeconds = 0;
        QList<WordOnset> words;
    };

    // voice e.g. "en-us+klatt" or "cmn"; wordsPerMinute 80-450.
    static std::optional<Result> synthesize(const QString& text, const QString& voice, int wordsPerMinute,
                                            const QString& wavPath, QString* error);
};
