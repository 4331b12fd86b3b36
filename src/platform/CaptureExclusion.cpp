/*
 * Keeps the latest outcome of a capture request, puts it into words for the log and tells
 * listeners. A platform's apply() passes its results to setState(), which drops repeats, stores,
 * logs and then emits stateChanged. The free functions at the end go through the one shared()
 * object and reduce its state to a bool, so they tell only what is known when they return.
 */
#include "platform/CaptureExclusion.h"

#include "log/LumoraLogger.h"

namespace {

QString reasonText(CaptureUnavailableReason reason)
{
    switch (reason) {
    case CaptureUnavailableReason::x11:
        return QStringLiteral("X11 lets any client read the screen");
    case CaptureUnavailableReason::compositorWithoutFacility:
        return QStringLiteral("the compositor offers no per-window exclusion");
    case CaptureUnavailableReason::offscreen:
        return QStringLiteral("no window system (offscreen)");
    case CaptureUnavailableReason::systemTooOld:
        return QStringLiteral("this system version cannot exclude a window from capture");
    // Leads to the general text below, so a state sent without a reason still gets a complete log
    // line.
    case CaptureUnavailableReason::none:
        break;
    }
    return QStringLiteral("no facility");
}

} // namespace

QString describeCaptureProtection(const CaptureProtectionState& s)
{
    using Outcome = CaptureProtectionState::Outcome;
    const QString wish = s.excluded ? QStringLiteral("withhold from capture") : QStringLiteral("show to capture");
    // An empty detail adds nothing, not even brackets; "no window" with a failed outcome gives
    // "[capture] protection failed (no window); the window stays visible to recordings and
    // screenshots".
    const QString detail = s.detail.isEmpty() ? QString() : QStringLiteral(" (") + s.detail + QStringLiteral(")");
    switch (s.outcome) {
    case Outcome::pending:
        return QStringLiteral("[capture] asked to ") + wish + QStringLiteral("; waiting for the window system");
    case Outcome::applied:
        return QStringLiteral("[capture] ") + (s.excluded ? QStringLiteral("protection applied, not read back: the window should be withheld from capture")
                                                           : QStringLiteral("protection turned off: the window is visible to capture"))
            + detail;
    case Outcome::confirmed:
        return QStringLiteral("[capture] ") + (s.excluded ? QStringLiteral("protection confirmed: the window is withheld from capture")
                                                           : QStringLiteral("protection off, confirmed: the window is visible to capture"))
            + detail;
    case Outcome::unavailable:
        return QStringLiteral("[capture] protection unavailable here: ") + reasonText(s.reason) + detail
            + QStringLiteral("; the window stays visible to recordings and screenshots");
    case Outcome::failed:
        return QStringLiteral("[capture] protection failed") + detail
            + QStringLiteral("; the window stays visible to recordings and screenshots");
    }
    return {};
}

CaptureExclusion& CaptureExclusion::shared()
{
    // Never destroyed: windows may report to it while the program shuts down.
    static CaptureExclusion* const instance = new CaptureExclusion;
    return *instance;
}

void CaptureExclusion::setState(const CaptureProtectionState& state)
{
    // The first outcome is always logged, even when it equals the state assumed at start: the log must
    // say what holds on this desktop.
    if (state == m_state && m_reported)
        return;
    m_reported = true;
    // Stored before the signal goes out, so a slot that calls state() reads the value it was
    // handed.
    m_state = state;
    if (state.outcome == CaptureProtectionState::Outcome::failed)
        logWarn(describeCaptureProtection(state));
    else
        logInfo(describeCaptureProtection(state));
    emit stateChanged(state);
}

bool captureExclusionSupported()
{
    // Pending and failed count as supported, so this can be true before an answer that turns out
    // to be unavailable.
    return CaptureExclusion::shared().state().outcome != CaptureProtectionState::Outcome::unavailable;
}

bool applyCaptureExclusion(QWidget* window, bool excluded)
{
    CaptureExclusion::shared().apply(window, excluded);
    const auto outcome = CaptureExclusion::shared().state().outcome;
    // Pending gives true as well: a request accepted here can still fail later, which only
    // stateChanged reports.
    return outcome != CaptureProtectionState::Outcome::unavailable && outcome != CaptureProtectionState::Outcome::failed;
}
