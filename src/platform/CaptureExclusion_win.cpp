/*
 * Withholds a window from capture through its Windows display affinity, and reads the value back
 * before calling it confirmed. apply() finishes within the call, so it ends in confirmed, failed
 * or unavailable, never pending or applied. It also puts an event filter on the window, which
 * calls apply() again with the stored wish after events that can lose the affinity.
 */
#include "platform/CaptureExclusion.h"

#include <QEvent>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <windows.h>

#ifndef WDA_EXCLUDEFROMCAPTURE
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif

namespace {

// WDA_EXCLUDEFROMCAPTURE behaves like WDA_MONITOR (a black box in captures) before Windows 10 2004.
bool excludeFromCaptureWorks()
{
    return QOperatingSystemVersion::current() >= QOperatingSystemVersion(QOperatingSystemVersion::Windows, 10, 0, 19041);
}

// Calls back on the events after which the affinity is known to go missing.
class AffinityWatch : public QObject {
public:
    std::function<void()> onChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowStateChange:   // minimised, restored, maximised
        // A new native window starts without the affinity set on the old one.
        case QEvent::WinIdChange:
            if (onChange)
                onChange();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

struct CaptureExclusion::Private {
    QPointer<QWidget> window;
    bool excluded = true;
    AffinityWatch watch;
};

CaptureExclusion::CaptureExclusion() : d(std::make_unique<Private>())
{
    // Read back after every show, minimise and restore; set again where it was lost.
    d->watch.onChange = [this] {
        // The pointer is null once the widget is gone. A failed outcome does not stop the watch,
        // so the next event tries again.
        if (d->window && m_state.outcome != CaptureProtectionState::Outcome::unavailable)
            apply(d->window, d->excluded);
    };
    // Set directly, so nothing is logged yet; m_reported stays false and the first apply() still
    // logs this outcome.
    if (!excludeFromCaptureWorks())
        m_state = {CaptureProtectionState::Outcome::unavailable, true, CaptureUnavailableReason::systemTooOld,
                   QStringLiteral("Windows 10 version 2004 or later is needed")};
}

CaptureExclusion::~CaptureExclusion() = default;

void CaptureExclusion::apply(QWidget* window, bool excluded)
{
    using Outcome = CaptureProtectionState::Outcome;
    if (!excludeFromCaptureWorks()) {
        setState({Outcome::unavailable, excluded, CaptureUnavailableReason::systemTooOld,
                  QStringLiteral("Windows 10 version 2004 or later is needed")});
        return;
    }
    if (!window) {
        setState({Outcome::failed, excluded, CaptureUnavailableReason::none, QStringLiteral("no window")});
        return;
    }
    if (d->window != window) {
        if (d->window)
            d->window->removeEventFilter(&d->watch);
        d->window = window;
        window->installEventFilter(&d->watch);
    }
    // Window and wish are stored before winId(), which may create the native window and send
    // WinIdChange: the filter then re-enters apply() and must find the new request, not the old
    // one.
    d->excluded = excluded;

    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    const DWORD wanted = excluded ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE;
    DWORD current = 0;
    // The usual path for repeated events: the affinity still holds, and setState() drops the equal
    // state, so showing the window again adds no log line.
    if (GetWindowDisplayAffinity(hwnd, &current) && current == wanted) {
        setState({Outcome::confirmed, excluded, CaptureUnavailableReason::none, QStringLiteral("display affinity read back")});
        return;
    }
    if (!SetWindowDisplayAffinity(hwnd, wanted)) {
        setState({Outcome::failed, excluded, CaptureUnavailableReason::none,
                  QStringLiteral("SetWindowDisplayAffinity: ") + qt_error_string(int(GetLastError()))});
        return;
    }
    // Success from the set call is not enough: if exclusion was asked and 0 is read back, the
    // outcome is failed with "0x0" in the detail.
    if (!GetWindowDisplayAffinity(hwnd, &current) || current != wanted) {
        setState({Outcome::failed, excluded, CaptureUnavailableReason::none,
                  QStringLiteral("display affinity reads back as 0x%1").arg(current, 0, 16)});
        return;
    }
    setState({Outcome::confirmed, excluded, CaptureUnavailableReason::none, QStringLiteral("display affinity read back")});
}
