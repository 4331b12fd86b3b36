#pragma once

#include "model/Script.h"

#include <functional>
#include <memory>
#include <optional>

class PlaybackClock;
class QTimer;

// Replays a rhythm map in real time: a play clock that can be started, paused, reset and moved to the
// start of any segment, and a 0.033 s tick that reports the current segment and word to the owner.
// Main thread only.
class RhythmPlayback {
public:
    static constexpr int tickIntervalMs = 33;
    // The clock keeps running this long past the end of the last segment before completion.
    static constexpr double completionDelaySeconds = 1.0;

    // Without a clock, a monotonic one is used.
    explicit RhythmPlayback(std::shared_ptr<PlaybackClock> clock = nullptr);
    ~RhythmPlayback();
    RhythmPlayback(const RhythmPlayback&) = delete;
    RhythmPlayback& operator=(const RhythmPlayback&) = delete;

    // Takes a copy of the map; clock, indices and timer stay as they are (callers reset first).
    void load(const RhythmMap& rhythm);
    // Starts or resumes; ignored without a map or while playing.
    void start();
    // Freezes the clock and stops the timer; ignored unless playing.
    void pause();
    // Back to idle: clock at 0, index 0, word -1, timer stopped. The map stays loaded.
    void reset();
    void toggle();
    // Moves the clock to the start of segment toIndex, playing or paused; out-of-range indices are ignored.
    void seek(int toIndex);
    // Moves the clock to a map time (clamped at 0), playing or paused; ignored while idle or without a map.
    void seekTime(double mapTime);

    // Map seconds per clock second (1: as recorded). A change keeps the current map time, so the word
    // being shown stays; values outside minRate..maxRate are brought inside. Kept across reset and load.
    static constexpr double minRate = 0.5;
    static constexpr double maxRate = 2.0;
    void setRate(double rate);
    double rate() const { return m_rate; }

    double currentTime() const;    // seconds of map time, not clamped
    double totalDuration() const;  // the map's totalDuration, 0 without a map
    double progress() const;       // 0..1, capped at 1

    bool isPlaying() const { return m_isPlaying; }
    int currentIndex() const { return m_currentIndex; }
    int currentWordIndex() const { return m_currentWordIndex; }
    bool hasRhythm() const { return m_rhythm.has_value(); }
    // True while the tick timer runs.
    bool isTicking() const;

    // One step of the tick timer: find the segment and word at the clock, report them, complete at the end.
    // The timer calls it; tests call it directly after moving their clock.
    void tick();

    // (segment index, word index or -1, clock time in seconds); called on every tick.
    std::function<void(int segmentIndex, int wordIndex, double time)> onTick;
    // Called once the clock has run completionDelaySeconds past the end of the last segment.
    std::function<void()> onComplete;

private:
    void startTimer();
    double now() const;

    std::shared_ptr<PlaybackClock> m_clock;
    std::optional<RhythmMap> m_rhythm;
    std::unique_ptr<QTimer> m_timer;
    std::optional<double> m_startedAt;   // clock instant of map time m_startedAtMapTime; absent while idle
    double m_startedAtMapTime = 0;
    double m_rate = 1;
    std::optional<double> m_pausedAt;    // clock instant the play clock froze; absent while running
    double m_totalPausedDuration = 0;
    bool m_isPlaying = false;
    int m_currentIndex = 0;
    int m_currentWordIndex = -1;
};
