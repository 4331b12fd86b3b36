#pragma once

class QWidget;

// Withholding a top-level window from screen capture and recording, where the window system can.
// The window stays fully visible and usable on the user's own display either way.

// True when applyCaptureExclusion can have an effect on this platform and session.
bool captureExclusionSupported();

// excluded = true hides the window's contents from capture (the default, allowScreenCapture false);
// false makes it visible to capture again. Creates the native window when needed.
// Returns true when the window system took the request; false where it has no such facility.
bool applyCaptureExclusion(QWidget* window, bool excluded);
