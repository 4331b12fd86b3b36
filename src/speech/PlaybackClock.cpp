/*
 * Reads the steady clock as fractional seconds; only differences between readings carry meaning.
 */
#include "speech/PlaybackClock.h"

#include <chrono>

double PlaybackClock::nowSeconds() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
