#pragma once

#include "speech/Transcriber.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// One recognition of one take with PocketSphinx, start to end, on the calling thread.
//
// With script lines the take is aligned to the script: a finite-state network of the script's words
// in order, which may skip a few words, jump to a later line or stop early. Without lines the take is
// decoded freely with the model package's n-gram language model, one sentence per pause.
//
// An aligned take is checked for being English before lines are made of it: the first stretch of
// speech is also decoded freely, and a share of what the free decoder hears must be words of the script.
// A take that fails gets a clear error instead of made-up lines. Measured: English espeak-ng voices
// agree 0.20-0.77 with their script, so none is refused; Mandarin, Cantonese, Japanese and Korean
// takes agree 0.07-0.73 by chance, and only some of them fall under the bound.
//
// A freely decoded take is not refused for its language: no acoustic measure this decoder offers
// tells English from other languages without also refusing English. Over espeak-ng English voices
// and Mandarin, Cantonese, Japanese, Korean, German, French, Spanish, Hindi and Russian takes, the mean
// word posterior (English 0.22-0.72, the others 0.19-0.48), the acoustic score per frame against a
// free phone loop and against the best senone of each frame, the word rate and the phonotactic score
// of a phone decoding all overlap. Free decoding on the device is chosen for English takes only (the
// interface language decides when the script is empty), so refusing would mostly refuse English.
class PocketSphinxPass {
public:
    struct Report {
        Transcriber::Outcome outcome;
        int wordsMatched = 0;   // script words aligned, or words decoded
        int wordsTotal = 0;     // script words that could be pronounced (0 without a script)
        int regions = 0;        // stretches of speech found
        // Free decoding: the mean posterior probability of the decoded words (logged, not a verdict).
        // Aligning: the share of the free decoder's words (first stretch of speech) that are words of
        // the script. 0 when not measured.
        double meanPosterior = 0;
    };

    // Below this share of the free decoder's words found in the script, an aligned take is refused.
    static constexpr double minScriptAgreement = 0.15;
    // The language check of an aligned take looks at this much speech from its start.
    static constexpr double languageCheckSeconds = 5.0;

    static Report run(const QString& modelDirectory, const QString& audioPath, const QStringList& scriptLines,
                      const std::function<void(double)>& progress, const std::atomic<bool>& cancelled);

    // The files a pass needs under the model directory (the packaged layout of "en-us").
    static QString acousticModelPath(const QString& modelDirectory);
    static QString dictionaryPath(const QString& modelDirectory);
    static QString languageModelPath(const QString& modelDirectory);
    static QStringList requiredFiles(const QString& modelDirectory);

    // The pronunciation of a word missing from the dictionary, built from the dictionary itself: the
    // word is covered by the fewest, longest dictionary words that spell its parts ("teleprompting" =
    // "tele" + "prompting"), letters no entry covers taking a common sound. Empty when nothing fits.
    // lookup returns a dictionary pronunciation or an empty string.
    static QString pronunciationByAnalogy(const QString& word, const std::function<QString(const QString&)>& lookup);

    // Fixed texts of the on-device recognizer's failures (shown after the alignment alert's title).
    static QString missingModelText(const QString& modelDirectory);
    static QString engineFailedText(const QString& detail);
    static QString unreadableAudioText(const QString& detail);
    static QString notEnglishText();
};
