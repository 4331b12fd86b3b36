#include "speech/RhythmPlayback.h"

#include "speech/PlaybackClock.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// First item containing t (start inclusive, end exclusive; lowest index wins), else the highest-indexed
// item that has ended by t, else fallback.
template <typename Item>
int indexAt(const QList<Item>& items, double t, int fallback)
{
    int ended = -1;
    for (int i = 0; i < int(items.size()); ++i) {
        const Item& item = items[i];
        if (item.startTime <= t && t < item.endTime)
            return i;
        if (item.endTime <= t)
            ended = i;
    }
    return ended >= 0 ? ended : fallback;
}

} // namespace

RhythmPlayback::RhythmPlayback(std::shared_ptr<PlaybackClock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<PlaybackClock>())
{
}

RhythmPlayback::~RhythmPlayback() = default;

double RhythmPlayback::now() const
{
    return m_clock->nowSeconds();
}

void RhythmPlayback::load(const RhythmMap& rhythm)
{
    m_rhythm = rhythm;
}

void RhythmPlayback::start()
{
    if (!m_rhythm || m_isPlaying)
        return;
    if (!m_startedAt) {
        m_startedAt = now();
        m_startedAtMapTime = 0;
        m_totalPausedDuration = 0;
        m_currentIndex = 0;
    } else if (m_pausedAt) {
        m_totalPausedDuration += now() - *m_pausedAt;
        m_pausedAt.reset();
    }
    m_isPlaying = true;
    startTimer();
}

void RhythmPlayback::startTimer()
{
    if (m_timer)
        m_timer->stop();
    m_timer = std::make_unique<QTimer>();
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(tickIntervalMs);
    // The timer is owned by the engine and is its connection context, so a tick never outlives it.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { tick(); });
    m_timer->start();
}

void RhythmPlayback::pause()
{
    if (!m_isPlaying)
        return;
    m_pausedAt = now();
    m_isPlaying = false;
    if (m_timer)
        m_timer->stop();
}

void RhythmPlayback::reset()
{
    if (m_timer)
        m_timer->stop();
    m_startedAt.reset();
    m_startedAtMapTime = 0;
    m_pausedAt.reset();
    m_totalPausedDuration = 0;
    m_currentIndex = 0;
    m_currentWordIndex = -1;
    m_isPlaying = false;
}

void RhythmPlayback::toggle()
{
    if (m_isPlaying)
        pause();
    else
        start();
}

void RhythmPlayback::seek(int toIndex)
{
    if (!m_rhythm || toIndex < 0 || toIndex >= m_rhythm->segments.size())
        return;
    m_currentIndex = toIndex;
    const double at = now();
    m_startedAt = at;
    m_startedAtMapTime = m_rhythm->segments[toIndex].startTime;
    m_totalPausedDuration = 0;
    if (m_isPlaying)
        m_pausedAt.reset();
    else
        m_pausedAt = at;   // stands at the segment's start until the next start
}

void RhythmPlayback::seekTime(double mapTime)
{
    if (!m_rhythm || !m_startedAt || !std::isfinite(mapTime))
        return;
    const double at = m_pausedAt ? *m_pausedAt : now();
    m_startedAt = at;
    m_startedAtMapTime = std::max(mapTime, 0.0);
    m_totalPausedDuration = 0;
}

double RhythmPlayback::currentTime() const
{
    if (!m_startedAt)
        return 0;
    const double end = m_pausedAt ? *m_pausedAt : now();
    return m_startedAtMapTime + ((end - *m_startedAt) - m_totalPausedDuration) * m_rate;
}

void RhythmPlayback::setRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    rate = std::clamp(rate, minRate, maxRate);
    if (rate == m_rate)
        return;
    if (m_startedAt) {
        // Re-anchor at the present map time; a paused clock stays frozen where it is.
        const double t = currentTime();
        const double at = m_pausedAt ? *m_pausedAt : now();
        m_startedAt = at;
        m_startedAtMapTime = t;
        m_totalPausedDuration = 0;
    }
    m_rate = rate;
}

double RhythmPlayback::totalDuration() const
{
    return m_rhythm ? m_rhythm->totalDuration : 0;
}

double RhythmPlayback::progress() const
{
    const double total = totalDuration();
    if (!(total > 0))
        return 0;
    return std::min(currentTime() / total, 1.0);
}

bool RhythmPlayback::isTicking() const
{
    return m_timer && m_timer->isActive();
}

void RhythmPlayback::tick()
{
    if (!m_rhythm || m_rhythm->segments.isEmpty())
        return;
    const QList<Segment>& segments = m_rhythm->segments;
    const double t = currentTime();

    // A map loaded without a reset may be shorter than the index left from the previous one.
    if (m_currentIndex < 0 || m_currentIndex >= segments.size())
        m_currentIndex = 0;

    const int segment = indexAt(segments, t, m_currentIndex);
    if (segment != m_currentIndex) {
        m_currentIndex = segment;
        m_currentWordIndex = -1;
    }
    const std::optional<QList<Word>>& words = segments[segment].words;
    m_currentWordIndex = words ? indexAt(*words, t, -1) : -1;
    // Read before the callback: the owner may load another map from inside it.
    const double completesAt = segments.last().endTime + completionDelaySeconds;

    if (onTick)
        onTick(m_currentIndex, m_currentWordIndex, t);

    // Only a running clock completes, so a stray tick while paused cannot report completion twice.
    if (m_isPlaying && t >= completesAt) {
        pause();
        if (onComplete)
            onComplete();
    }
}
