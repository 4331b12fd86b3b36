#include "platform/WindowStacking.h"

#include <QWidget>

#import <AppKit/AppKit.h>

bool applyOverlayStacking(QWidget* window)
{
    if (!window)
        return false;
    NSWindow* nsWindow = reinterpret_cast<NSView*>(window->winId()).window;
    if (!nsWindow)
        return false;
    nsWindow.level = NSStatusWindowLevel;
    nsWindow.collectionBehavior = NSWindowCollectionBehaviorCanJoinAllSpaces
        | NSWindowCollectionBehaviorStationary | NSWindowCollectionBehaviorFullScreenAuxiliary;
    nsWindow.hasShadow = YES;
    return true;
}
