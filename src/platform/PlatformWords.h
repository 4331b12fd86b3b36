#pragma once

// Which of the catalog's words for the file manager, the computer and the capture facility fit the
// platform the program runs on: macOS's own names (Finder, Mac, ScreenCaptureKit) or plain ones.
enum class PlatformWording { mac, plain };

PlatformWording platformWording();
