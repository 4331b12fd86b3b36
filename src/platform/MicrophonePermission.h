#pragma once

#include <functional>

// The system's record permission for this application, where the platform has one.
enum class MicrophonePermission { undetermined, denied, granted, other };

// The current permission, without asking the user.
MicrophonePermission microphonePermission();

// Asks the system when the permission is undetermined (it may show its own prompt), otherwise answers
// from the decided permission. The completion runs later on the GUI thread, never inside the call.
void requestMicrophonePermission(std::function<void(bool granted)> completion);
