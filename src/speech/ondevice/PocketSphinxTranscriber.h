#pragma once

#include "speech/Transcriber.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <thread>

// The on-device English recognizer (PocketSphinx 0.8 with the packaged en-us model). With script lines
// it aligns the take to the script; without, it decodes freely into sentences split at pauses. See
// PocketSphinxPass for how a take is recognised and when it is refused as not English.
//
// Work runs on one worker thread of its own, one take after another in call order. progress and
// completion are called on that thread. cancel() ends the running take and every waiting one, each
// with its completion. Destroying the transcriber cancels and waits for the worker (a pass notices
// within one stretch of speech); waiting takes then get no completion, and nothing is called after
// the destructor returns.
class PocketSphinxTranscriber final : public Transcriber {
public:
    PocketSphinxTranscriber();   // the packaged model directory
    explicit PocketSphinxTranscriber(const QString& modelDirectory);
    ~PocketSphinxTranscriber() override;

    PocketSphinxTranscriber(const PocketSphinxTranscriber&) = delete;
    PocketSphinxTranscriber& operator=(const PocketSphinxTranscriber&) = delete;

    // pkg-config's modeldir of the PocketSphinx the program was built with.
    static QString defaultModelDirectory();
    // Whether every model file a take needs is present, so callers can choose this recognizer.
    static bool isAvailable(const QString& modelDirectory = defaultModelDirectory());

    void setScriptLines(const QStringList& lines) override;
    void transcribe(const QUrl& audioURL, Progress progress, Completion completion) override;
    void cancel() override;

    const QString& modelDirectory() const { return m_modelDirectory; }

private:
    struct Shared;
    void work();

    QString m_modelDirectory;
    QStringList m_lines;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
