#pragma once

// What keeps the system's default microphone from recording, where the sound server can tell.
enum class SoundInputProblem { none, noSoundServer, noInputDevice, muted };

// Asks the sound server now: a short blocking query (bounded to about a second), never starting a server.
// Platforms without a sound server to ask answer none and rely on their microphone permission.
SoundInputProblem soundInputProblem();

// Whether the system grants microphone access per application (macOS, Windows). Linux has no such
// permission: a refusal there means there was nothing to record from.
bool microphoneAccessIsPerApplication();
