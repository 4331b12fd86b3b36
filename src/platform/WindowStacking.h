#pragma once

class QWidget;

// Keeps the prompt window on every virtual desktop (and, where the window system has levels, above
// floating windows and beside full-screen applications). Call after the window is shown.
// Returns true when the window system took the request.
bool applyOverlayStacking(QWidget* window);
