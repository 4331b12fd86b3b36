// Checks before a take: a recognizer that can transcribe it, and a microphone that can record it.
#include "app/VedudedContentView.h"

#include "app/NoticeLine.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "windows/PreferencesContent.h"
#include "windows/PreferencesWindow.h"

#include <QPointer>
#include <QPushButton>

namespace {

// The notice line has room for one short sentence; the refusal's full text stays the alert's.
L10nKey noticeFor(L10nKey refusal)
{
    switch (refusal) {
    case L10nKey::asrLocalEnglishOnly:
        return L10nKey::takeLocalEnglishOnly;
    case L10nKey::asrLocalUnavailable:
        return L10nKey::takeLocalUnavailable;
    default:
        break;
    }
    return L10nKey::takeNoRecognizer;
}

L10nKey textFor(SoundInputProblem problem)
{
    switch (problem) {
    case SoundInputProblem::noSoundServer:
        return L10nKey::micNoSoundServer;
    case SoundInputProblem::muted:
        return L10nKey::micMuted;
    case SoundInputProblem::noInputDevice:
    case SoundInputProblem::none:
        break;
    }
    return L10nKey::micNoInputDevice;
}

} // namespace

bool VedudedContentView::takeCanBeTranscribed()
{
    const QStringList& lines = m_currentScript.lines;
    const RecognizerChoice::Decision choice = chooseRecognizer ? chooseRecognizer(lines) : RecognizerChoice::forScript(lines);
    if (choice.engine) {
        if (m_takeRefusal && m_notice->isShowing() && m_notice->text() == L(noticeFor(*m_takeRefusal)))
            dismissNotice();
        m_takeRefusal.reset();
        return true;
    }
    m_takeRefusal = choice.refusal.value_or(L10nKey::asrNoRecognizer);
    logInfo(QStringLiteral("[practice] not started: no recognizer for this script (") + l10nKeyRawValue(*m_takeRefusal)
            + QLatin1Char(')'));
    showTakeRefusal();
    return false;
}

void VedudedContentView::showTakeRefusal()
{
    if (!m_takeRefusal)
        return;
    QPointer<VedudedContentView> self(this);
    showNotice(L(noticeFor(*m_takeRefusal)), L(L10nKey::noticeSpeechSettings), [self] {
        if (self && self->presentSpeechPreferences)
            self->presentSpeechPreferences();
    });
    // The notice line cuts a long text; its tooltip gives the whole refusal with where to go.
    m_notice->setToolTip(L(*m_takeRefusal));
}

void VedudedContentView::resendTakeRefusal()
{
    if (m_takeRefusal && m_notice->isShowing())
        showTakeRefusal();
}

void VedudedContentView::presentDefaultSpeechPreferences()
{
    if (presentPreferences)
        presentPreferences();
    if (PreferencesWindow* window = PreferencesWindow::current()) {
        PreferencesContent* content = window->content();
        content->tabClicked(content->tabButtons.value(PreferencesContent::speechTab));
    }
}

bool VedudedContentView::reportMicrophoneProblem(bool granted)
{
    SoundInputProblem problem = probeSoundInput ? probeSoundInput() : SoundInputProblem::none;
    // Where there is no per-application permission, a refusal the server cannot explain still means no input.
    if (!granted && problem == SoundInputProblem::none && !microphoneAccessIsPerApplication())
        problem = SoundInputProblem::noInputDevice;
    // Granted means an input device exists; only a muted one still keeps a take from being heard. A refusal
    // the sound server cannot explain is the system's own permission (macOS, Windows).
    if (granted ? problem != SoundInputProblem::muted : problem == SoundInputProblem::none)
        return false;
    logInfo(QStringLiteral("[practice] not started: microphone problem ") + l10nKeyRawValue(textFor(problem)));
    setStage(AppStage::microphoneError(L(textFor(problem))));
    return true;
}

void VedudedContentView::showErrorAlert()
{
    const QString message = m_stage.message;
    bool retry = false;
    if (m_stage.cause == AppStage::Cause::microphone) {
        m_offerRetryOnError = false;
        const QString title = L(L10nKey::alertMicTitle);
        // The button only where the desktop has sound settings to open.
        if (canOpenSoundSettings && canOpenSoundSettings() && offerAction) {
            if (offerAction(title, message, L(L10nKey::micOpenSoundSettings)) && openSoundSettings)
                openSoundSettings();
        } else {
            showAlert(title, message);
        }
    } else if (std::exchange(m_offerRetryOnError, false) && offerRetry)
        retry = offerRetry(L(L10nKey::alertAsrFailed), message);
    else
        showAlert(L(L10nKey::alertAsrFailed), message);
    // Only the error that raised this alert is cleared; a stage entered meanwhile stands.
    if (!m_stage.is(AppStage::Kind::error))
        return;
    m_stage = AppStage::ready();
    updateStageLabel();
    updateBottomHint();
    updateControlBar();
    if (retry)
        retryLastTake();
}
