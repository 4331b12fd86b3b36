// Playing at a pace, the speed keys and the countdown before a take or a playback.
#include "app/VedudedContentView.h"

#include "app/TintedLabel.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "speech/RhythmPlayback.h"
#include "windows/ControlBar.h"
#include "windows/CountdownOverlay.h"
#include "windows/SpeedBadge.h"

#include <QPointer>
#include <cmath>

namespace {

// Each speed key press moves a pace by 10 words or 20 characters per minute, or a take's playback
// rate by 0.1.
constexpr int kWordsStep = 10;
constexpr int kCharactersStep = 20;
constexpr double kTakeRateStep = 0.1;

} // namespace

void VedudedContentView::setupRigOverlays()
{
    // Both overlays are children of this view, so Qt deletes them along with it.
    m_speedBadge = new SpeedBadge(this);
    m_countdown = new CountdownOverlay(this);
    m_countdown->setCornerRadius(m_cornerRadius);

    // The control bar keeps these callbacks, so they hold a guarded pointer and do nothing once
    // the view is gone.
    QPointer<VedudedContentView> self(this);
    m_controlBar->onPlayAtPace = [self] {
        if (self)
            self->sendCommand(Command::playAtPace, CommandSource::toolbar);
    };
    m_controlBar->onSlower = [self] {
        if (self)
            self->sendCommand(Command::slowDown, CommandSource::toolbar);
    };
    m_controlBar->onFaster = [self] {
        if (self)
            self->sendCommand(Command::speedUp, CommandSource::toolbar);
    };
}

void VedudedContentView::placeRigOverlays()
{
    // The veil covers the whole view, so this has to run again whenever the view's size changes.
    m_countdown->setGeometry(rect());
    m_countdown->raise();
    m_bottomHint->raise();   // "Esc cancels" stays readable over the veil
    const QSize badge = m_speedBadge->sizeHint();
    m_speedBadge->setGeometry((width() - badge.width()) / 2, 46, badge.width(), badge.height());
}

bool VedudedContentView::isCountingDown() const
{
    return m_countdown && m_countdown->isRunning();
}

// With a countdown of zero or less, start runs at once, before this returns. Otherwise it runs
// later, when the state checked by the caller may have changed, so start has to check its own
// preconditions again.
void VedudedContentView::runAfterCountdown(std::function<void()> start)
{
    const int seconds = UserSettings::shared().countdownSeconds();
    if (seconds <= 0) {
        start();
        return;
    }
    logInfo(QStringLiteral("[practice] countdown %1 s").arg(seconds));
    QPointer<VedudedContentView> self(this);
    m_countdown->start(seconds, [self, start = std::move(start)] {
        if (!self)
            return;
        self->updateBottomHint();
        start();
    });
    placeRigOverlays();
    updateBottomHint();
}

bool VedudedContentView::canPlayAtPace() const
{
    return m_stage.is(AppStage::Kind::ready) && !m_currentScript.lines.isEmpty() && !isCountingDown();
}

void VedudedContentView::playAtPace()
{
    if (!canPlayAtPace())
        return;
    // Capturing plain this is enough here, because the countdown's callback checks its guarded
    // pointer before it calls start.
    runAfterCountdown([this] { startPacePlay(); });
}

void VedudedContentView::startPacePlay()
{
    // Checked again because the stage or the script may have changed during the countdown.
    if (!m_stage.is(AppStage::Kind::ready) || m_currentScript.lines.isEmpty())
        return;
    const UserSettings& settings = UserSettings::shared();
    // Read after the countdown, so a pace changed in the meantime still counts.
    m_pace = {double(settings.paceWordsPerMinute()), double(settings.paceCharactersPerMinute())};
    m_paceUnit = PaceRhythm::unitOf(m_currentScript.lines);
    RhythmMap map = PaceRhythm::generate(m_currentScript.lines, m_pace);

    // The request to play from the start holds for one play only and is cleared here.
    const int from = m_playFromStart ? 0 : m_currentIndex;
    m_playFromStart = false;
    m_playback->reset();
    // The pace is already in the map's timings, so the playback runs at 1 and m_takeRate is left
    // alone for takes.
    m_playback->setRate(1);
    m_playback->load(map);
    m_playback->start();
    if (from > 0 && from < map.segments.size())
        m_playback->seek(from);
    // An index outside the map falls back to the first line: with 5 segments, 4 is kept and 5
    // becomes 0.
    m_currentIndex = from > 0 && from < map.segments.size() ? from : 0;
    m_currentWordIndex = -1;
    logInfo(QStringLiteral("[practice] playing at a pace: %1 wpm, %2 cpm, %3 lines, %4 s")
                .arg(m_pace.wordsPerMinute)
                .arg(m_pace.charactersPerMinute)
                .arg(map.segments.size())
                .arg(map.totalDuration, 0, 'f', 1));
    // Set last: entering the stage clears any map left from an earlier pace play.
    setStage(AppStage::playing());
    m_paceRhythm = std::move(map);
    update();
    // speedText() chooses its wording by m_paceRhythm, so the badge is filled only after the map
    // is stored.
    m_speedBadge->showValue(speedText());
    placeRigOverlays();
}

bool VedudedContentView::isPacePlaying() const
{
    return m_stage.is(AppStage::Kind::playing) && m_paceRhythm.has_value();
}

const std::optional<RhythmMap>& VedudedContentView::playedRhythm() const
{
    // A pace map takes precedence over the script's own rhythm. The result refers to a member, so
    // it changes when that member does.
    return m_paceRhythm ? m_paceRhythm : m_currentScript.rhythm;
}

bool VedudedContentView::canChangeSpeed() const
{
    return m_stage.is(AppStage::Kind::playing);
}

void VedudedContentView::speedUp()
{
    changeSpeed(+1);
}

void VedudedContentView::slowDown()
{
    changeSpeed(-1);
}

// Without a pace map the keys change the rate of the take; with one they change the pace and
// rebuild the map.
void VedudedContentView::changeSpeed(int direction)
{
    if (!canChangeSpeed())
        return;
    if (!m_paceRhythm) {
        // Rounding to tenths stops binary error from building up over presses: 1.1 + 0.1 gives
        // slightly more than 1.2, which times 10 rounds to 12 and comes back as 1.2.
        const double rate = std::round((m_takeRate + direction * kTakeRateStep) * 10) / 10;
        m_takeRate = std::clamp(rate, RhythmPlayback::minRate, RhythmPlayback::maxRate);
        m_playback->setRate(m_takeRate);
        m_speedBadge->showValue(speedText());
        placeRigOverlays();
        return;
    }

    UserSettings& settings = UserSettings::shared();
    PaceRhythm::Pace pace = m_pace;
    if (m_paceUnit == PaceRhythm::Unit::characters) {
        // Only the unit chosen for this script changes, and the result is saved, so the next pace
        // play begins with it.
        pace.charactersPerMinute = std::clamp(int(pace.charactersPerMinute) + direction * kCharactersStep,
                                              UserSettings::minPaceCharactersPerMinute,
                                              UserSettings::maxPaceCharactersPerMinute);
        settings.setPaceCharactersPerMinute(int(pace.charactersPerMinute));
    } else {
        pace.wordsPerMinute = std::clamp(int(pace.wordsPerMinute) + direction * kWordsStep,
                                         UserSettings::minPaceWordsPerMinute, UserSettings::maxPaceWordsPerMinute);
        settings.setPaceWordsPerMinute(int(pace.wordsPerMinute));
    }
    // At a limit the clamp returns the same pace, so the map and position stay as they are and
    // only the badge is shown again.
    if (pace.wordsPerMinute != m_pace.wordsPerMinute || pace.charactersPerMinute != m_pace.charactersPerMinute) {
        // The same lines at the new pace, entered where the word being read stands in it.
        RhythmMap map = PaceRhythm::generate(m_currentScript.lines, pace);
        // Needs both maps and the current time, so it comes before the new map is loaded and
        // replaces the old one.
        const double at = PaceRhythm::equivalentTime(*m_paceRhythm, m_playback->currentTime(), map);
        m_playback->load(map);
        m_playback->seekTime(at);
        m_paceRhythm = std::move(map);
        m_pace = pace;
    }
    m_speedBadge->showValue(speedText());
    placeRigOverlays();
}

QString VedudedContentView::speedText() const
{
    if (!m_paceRhythm)
        return L(L10nKey::takeSpeedValue, {QString::number(m_takeRate, 'f', 1)});
    if (m_paceUnit == PaceRhythm::Unit::characters)
        return L(L10nKey::paceCharactersValue, {int(m_pace.charactersPerMinute)});
    return L(L10nKey::paceWordsValue, {int(m_pace.wordsPerMinute)});
}
