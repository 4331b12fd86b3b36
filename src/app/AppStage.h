#pragma once

#include <QString>

// The main view's stage. Stages are told apart by kind only; payloads are never compared.
struct AppStage {
    enum class Kind { aligning, error, ready, recording, playing };
    // What an error is about: it decides the alert's title and the action the alert offers.
    enum class Cause { recognition, microphone };

    Kind kind = Kind::ready;
    double progress = 0;   // aligning: fraction 0..1
    QString message;       // error: the text shown to the user
    QString details = {};  // error: the technical text behind it, in the alert's details (may be empty)
    Cause cause = Cause::recognition;

    static AppStage ready() { return {Kind::ready, 0, {}, {}, {}}; }
    static AppStage recording() { return {Kind::recording, 0, {}, {}, {}}; }
    static AppStage playing() { return {Kind::playing, 0, {}, {}, {}}; }
    static AppStage aligning(double progress) { return {Kind::aligning, progress, {}, {}, {}}; }
    static AppStage error(const QString& message, const QString& details = {})
    {
        return {Kind::error, 0, message, details, Cause::recognition};
    }
    static AppStage microphoneError(const QString& message) { return {Kind::error, 0, message, {}, Cause::microphone}; }

    bool is(Kind k) const { return kind == k; }
};
