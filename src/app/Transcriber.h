#pragma once

#include "model/Script.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// What the alignment needs from a recognition client: one take in, timed segments out.
// The main view creates one per take through its factory, so tests can put a scripted one in.
class Transcriber {
public:
    struct Outcome {
        QList<Segment> segments;
        std::optional<QString> errorDescription;   // set when recognition failed; segments then unused
    };

    // Both may be called on any thread; the caller applies them on the GUI thread in the order they
    // were made. completion is called exactly once; neither is called after the transcriber is destroyed.
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(Outcome outcome)>;

    virtual ~Transcriber() = default;
    virtual void transcribe(const QUrl& audioURL, Progress progress, Completion completion) = 0;
};
