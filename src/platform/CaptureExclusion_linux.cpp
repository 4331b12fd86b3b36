#include "platform/CaptureExclusion.h"

#include <QWidget>

// Neither X11 nor the Wayland protocols in common use let a client withhold a window from screen
// capture: any client can read the root window or the compositor's output. The setting, the toggle
// and their log lines still work; the effect is absent here.

bool captureExclusionSupported() { return false; }

bool applyCaptureExclusion(QWidget* window, bool excluded)
{
    Q_UNUSED(window);
    Q_UNUSED(excluded);
    return false;
}
