// Escape's meaning in each stage, and running the recognition again on a kept take.
#include "app/VedudedContentView.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "speech/RhythmPlayback.h"
#include "windows/CountdownOverlay.h"

#include <QFileInfo>

void VedudedContentView::cancel()
{
    if (isCountingDown()) {
        m_countdown->cancel();
        logInfo(QStringLiteral("[practice] countdown cancelled"));
        updateBottomHint();
        return;
    }
    switch (m_stage.kind) {
    case AppStage::Kind::recording:
        cancelTake();
        return;
    case AppStage::Kind::playing:
        // Stops on the line being read; Play goes on from there (the hint says so).
        m_currentIndex = m_playback->currentIndex();
        m_playback->pause();
        m_playback->reset();
        m_playFromStart = false;
        setStage(AppStage::ready());
        return;
    case AppStage::Kind::aligning:
        cancelAlignment();
        return;
    case AppStage::Kind::ready:
    case AppStage::Kind::error:
        // Nothing of the view's own to cancel: the window may have something (leaving full screen).
        if (onNothingToCancel)
            onNothingToCancel();
        return;
    }
}

bool VedudedContentView::canRetryLastTake() const
{
    return m_stage.is(AppStage::Kind::ready) && m_lastTake.has_value();
}

void VedudedContentView::retryLastTake()
{
    if (!canRetryLastTake())
        return;
    const Take take = *m_lastTake;
    if (!QFileInfo::exists(take.audioURL.toLocalFile())) {
        logWarn(QStringLiteral("[ASR] take to retry is gone: ") + take.audioURL.fileName());
        m_lastTake.reset();
        setStage(AppStage::error(L(L10nKey::errorRetryTakeGone)));
        return;
    }
    logInfo(QStringLiteral("[ASR] trying the same take again: ") + take.audioURL.fileName());
    runAlignment(take.audioURL, take.durationSeconds);
}
