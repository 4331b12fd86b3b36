#pragma once

#include "platform/CaptureExclusion.h"

#include <QColor>
#include <QString>

// What the toolbar, the preferences and the welcome say about capture protection, from the state
// CaptureExclusion reports and the user's wish (allowCapture: the window may be recorded). Nothing
// here says "hidden" unless the window system took the request.

struct CaptureButtonLook {
    QString symbol;
    QColor tint;
    QString tooltip;
};

// The "on" tint of the toolbar's eye.
QColor captureProtectedTint();
CaptureButtonLook captureButtonLook(const CaptureProtectionState& state, bool allowCapture);

// The preferences row: the hint under its title, and the present state with its reason in words.
QString capturePreferencesHint(const CaptureProtectionState& state);
QString capturePreferencesStatus(const CaptureProtectionState& state, bool allowCapture);

// The product's one-line description in the welcome and the about window: "invisible" only while the
// window system withholds the window from recordings.
QString captureWelcomeSubtitle(const CaptureProtectionState& state);
QString captureAboutTagline(const CaptureProtectionState& state);

// The welcome's capture step.
QString captureWelcomeTitle(const CaptureProtectionState& state);
QString captureWelcomeText(const CaptureProtectionState& state);

// True where the desktop cannot withhold windows from capture (the first-start notice says so once).
bool captureUnavailableHere(const CaptureProtectionState& state);
