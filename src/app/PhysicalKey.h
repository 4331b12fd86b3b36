#pragma once

class QKeyEvent;

// The keys the main view answers, told apart by where they sit on the keyboard, not by what they type.
enum class PhysicalKey { none, space, escape, down, up, e, equal, minus, p, left, right };

// Reads the hardware code when the window system supplies one; otherwise (offscreen, synthesized
// events) falls back to the Qt key, which is the same thing on a US layout.
PhysicalKey physicalKeyOf(const QKeyEvent& event);
