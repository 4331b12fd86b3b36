#include "platform/CaptureExclusion.h"

#include <QWidget>

#import <AppKit/AppKit.h>

bool captureExclusionSupported() { return true; }

bool applyCaptureExclusion(QWidget* window, bool excluded)
{
    if (!window)
        return false;
    NSView* view = reinterpret_cast<NSView*>(window->winId());
    NSWindow* nsWindow = view.window;
    if (!nsWindow)
        return false;
    nsWindow.sharingType = excluded ? NSWindowSharingNone : NSWindowSharingReadWrite;
    return true;
}
