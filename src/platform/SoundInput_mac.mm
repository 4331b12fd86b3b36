#include "platform/SoundInput.h"

// Core Audio always runs; what stops a take here is the microphone permission, asked elsewhere.
SoundInputProblem soundInputProblem() { return SoundInputProblem::none; }

bool microphoneAccessIsPerApplication() { return true; }
