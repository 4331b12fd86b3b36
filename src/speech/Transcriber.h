#pragma once

#include "model/Script.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// What the alignment needs from a recognizer (the cloud client, the on-device one): one take in, timed
// segments out. The main view creates one per take through its factory, so tests can put a scripted one in.
class Transcriber {
public:
    struct Outcome {
        QList<Segment> segments;
        std::optional<QString> errorDescription;   // set when recognition failed; segments then unused
        QString errorDetails = {};   // the technical text behind it, for the alert's details (may be empty)
    };

    // Both may be called on any thread; the caller applies them on the GUI thread in the order they
    // were made. completion is called exactly once; neither is called after the transcriber is destroyed.
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(Outcome outcome)>;

    virtual ~Transcriber() = default;

    // The script lines the take was read from (empty: none). Called before transcribe(); a recognizer
    // that can align to a known text uses them, others ignore them.
    virtual void setScriptLines(const QStringList& lines) { (void)lines; }

    virtual void transcribe(const QUrl& audioURL, Progress progress, Completion completion) = 0;

    // Ends a pass under way as soon as it can; its completion still comes exactly once (with an error).
    virtual void cancel() {}
};
