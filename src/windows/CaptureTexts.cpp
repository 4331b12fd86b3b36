/*
 * Turns the reported state of capture protection, and in places the user's wish to be recorded,
 * into localized words, a symbol and a tint. The functions keep no state: each reads what it is
 * handed and looks its text up through L, so a caller has to ask again after the state or the
 * language changes. The switches have no default; an outcome that breaks, or one not listed,
 * reaches the return below the switch.
 */
#include "windows/CaptureTexts.h"

#include "l10n/L10n.h"

namespace {

using Outcome = CaptureProtectionState::Outcome;

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// Neutral: neither the resting white of "visible" nor the violet of "hidden".
QColor unavailableTint() { return QColor::fromRgbF(0.72f, 0.70f, 0.66f, 0.75f); }

// A reason of none shares the compositor's text, so an unavailable state without a stated reason
// still yields a sentence.
L10nKey unavailableReasonKey(CaptureUnavailableReason reason)
{
    switch (reason) {
    case CaptureUnavailableReason::x11:
        return L10nKey::prefsCaptureUnavailableX11;
    case CaptureUnavailableReason::offscreen:
        return L10nKey::prefsCaptureUnavailableOffscreen;
    case CaptureUnavailableReason::systemTooOld:
        return L10nKey::prefsCaptureUnavailableSystem;
    case CaptureUnavailableReason::compositorWithoutFacility:
    case CaptureUnavailableReason::none:
        break;
    }
    return L10nKey::prefsCaptureUnavailableCompositor;
}

} // namespace

QColor captureProtectedTint()
{
    return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 0.9f);
}

bool captureUnavailableHere(const CaptureProtectionState& state)
{
    return state.outcome == Outcome::unavailable;
}

CaptureButtonLook captureButtonLook(const CaptureProtectionState& state, bool allowCapture)
{
    // The wish is tested before the outcome: with capture allowed the plain eye shows even where
    // protection is unavailable or failed, since nothing was asked of it.
    if (allowCapture)
        return {QStringLiteral("eye"), white(0.55), L(L10nKey::tooltipCaptureVisible)};
    switch (state.outcome) {
    case Outcome::unavailable:
        return {QStringLiteral("eye.trianglebadge.exclamationmark"), unavailableTint(), L(L10nKey::tooltipCaptureUnavailable)};
    case Outcome::failed:
        return {QStringLiteral("eye.trianglebadge.exclamationmark"), unavailableTint(), L(L10nKey::tooltipCaptureFailed)};
    // The eye is already slashed but keeps the resting white; violet waits for applied or
    // confirmed.
    case Outcome::pending:
        return {QStringLiteral("eye.slash"), white(0.55), L(L10nKey::tooltipCapturePending)};
    case Outcome::applied:
    case Outcome::confirmed:
        break;
    }
    return {QStringLiteral("eye.slash"), captureProtectedTint(), L(L10nKey::tooltipCaptureProtect)};
}

QString capturePreferencesHint(const CaptureProtectionState& state)
{
    // The original promise holds only where the window system can keep it.
    const bool canHide = state.outcome == Outcome::applied || state.outcome == Outcome::confirmed;
    // Looks at the outcome alone, not at state.excluded: the hint tells what the setting can do
    // here, not what it does now.
    return L(canHide ? L10nKey::prefsAllowCaptureHint : L10nKey::prefsCaptureHintWherePossible);
}

QString capturePreferencesStatus(const CaptureProtectionState& state, bool allowCapture)
{
    switch (state.outcome) {
    case Outcome::unavailable:
        return L(unavailableReasonKey(state.reason));
    // A failed request matters only to someone who wants to be hidden: with allowCapture the row
    // reads visible, without it the failure text with state.detail filled in.
    case Outcome::failed:
        if (allowCapture)
            return L(L10nKey::prefsCaptureStatusVisible);
        return L(L10nKey::prefsCaptureStatusFailed, {state.detail});
    case Outcome::pending:
        return L(L10nKey::prefsCaptureStatusPending);
    case Outcome::applied:
        return L(allowCapture ? L10nKey::prefsCaptureStatusVisible : L10nKey::prefsCaptureStatusApplied);
    case Outcome::confirmed:
        break;
    }
    return L(allowCapture ? L10nKey::prefsCaptureStatusVisible : L10nKey::prefsCaptureStatusConfirmed);
}

// Both halves are needed: the outcome says the request was taken, excluded says which way it went.
// Applied with excluded false gives false, and so the texts without the hiding promise.
static bool hiddenNow(const CaptureProtectionState& state)
{
    return state.excluded && (state.outcome == Outcome::applied || state.outcome == Outcome::confirmed);
}

QString captureWelcomeSubtitle(const CaptureProtectionState& state)
{
    return L(hiddenNow(state) ? L10nKey::welcomeSubtitle : L10nKey::welcomeSubtitleNoHiding);
}

QString captureAboutTagline(const CaptureProtectionState& state)
{
    return L(hiddenNow(state) ? L10nKey::aboutTagline : L10nKey::aboutTaglineNoHiding);
}

// Branches exactly as captureWelcomeText does; a case changed in one has to change in the other,
// or the title stands over a description of another state.
QString captureWelcomeTitle(const CaptureProtectionState& state)
{
    switch (state.outcome) {
    case Outcome::unavailable:
    case Outcome::failed:
        return L(L10nKey::welcomeCaptureUnavailableTitle);
    case Outcome::pending:
        return L(L10nKey::welcomeCapturePendingTitle);
    case Outcome::applied:
    case Outcome::confirmed:
        break;
    }
    if (!state.excluded)   // protection is there, but the user lets recordings see the window
        return L(L10nKey::welcomeCapturePendingTitle);
    return L(L10nKey::welcomeFeature1Title);
}

QString captureWelcomeText(const CaptureProtectionState& state)
{
    switch (state.outcome) {
    case Outcome::unavailable:
    case Outcome::failed:
        return L(L10nKey::welcomeCaptureUnavailableDesc);
    case Outcome::pending:
        return L(L10nKey::welcomeCapturePendingDesc);
    case Outcome::applied:
    case Outcome::confirmed:
        break;
    }
    if (!state.excluded)   // protection is there, but the user lets recordings see the window
        return L(L10nKey::welcomeCapturePendingDesc);
    // On macOS this names ScreenCaptureKit; elsewhere the catalog holds the plain words.
    return L(L10nKey::welcomeFeature1Desc);
}
