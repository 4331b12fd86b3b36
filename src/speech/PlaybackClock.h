#pragma once

// The player's time source: seconds on a monotonic clock, so that a change of the wall clock
// (NTP step, manual change, suspend/resume adjustments) cannot make playback jump.
// Tests subclass it to move time by hand.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    // Seconds since an arbitrary fixed origin; never goes backwards.
    virtual double nowSeconds() const;
};
