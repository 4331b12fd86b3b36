#pragma once

#include <QString>

// The main view's stage. Stages are told apart by kind only; payloads are never compared.
struct AppStage {
    enum class Kind { aligning, error, ready, recording, playing };

    Kind kind = Kind::ready;
    double progress = 0;   // aligning: fraction 0..1
    QString message;       // error: the text shown to the user

    static AppStage ready() { return {Kind::ready, 0, {}}; }
    static AppStage recording() { return {Kind::recording, 0, {}}; }
    static AppStage playing() { return {Kind::playing, 0, {}}; }
    static AppStage aligning(double progress) { return {Kind::aligning, progress, {}}; }
    static AppStage error(const QString& message) { return {Kind::error, 0, message}; }

    bool is(Kind k) const { return kind == k; }
};
