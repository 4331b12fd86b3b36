#include "platform/CaptureExclusion.h"

#include <QOperatingSystemVersion>
#include <QWidget>

#include <windows.h>

#ifndef WDA_EXCLUDEFROMCAPTURE
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif

// WDA_EXCLUDEFROMCAPTURE behaves like WDA_MONITOR (a black box in captures) before Windows 10 2004.
bool captureExclusionSupported()
{
    return QOperatingSystemVersion::current() >= QOperatingSystemVersion(QOperatingSystemVersion::Windows, 10, 0, 19041);
}

bool applyCaptureExclusion(QWidget* window, bool excluded)
{
    if (!window || !captureExclusionSupported())
        return false;
    auto hwnd = reinterpret_cast<HWND>(window->winId());
    return SetWindowDisplayAffinity(hwnd, excluded ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE) != 0;
}
