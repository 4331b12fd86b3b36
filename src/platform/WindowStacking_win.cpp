#include "platform/WindowStacking.h"

#include <QWidget>

// Windows has no public call to pin a window to every virtual desktop; the stays-on-top flag
// (HWND_TOPMOST) that Qt sets is all there is.
bool applyOverlayStacking(QWidget* window)
{
    Q_UNUSED(window);
    return false;
}
