#pragma once

#include "model/Script.h"

#include <QStringList>

// A rhythm map made from the text alone, for scripts that were never read aloud: words per minute for
// space-separated writing, characters per minute for Chinese and Japanese. Each word takes time in
// proportion to its length; sentence punctuation, commas and line ends add pauses. The whole map lasts
// exactly the words and characters at the pace, pauses included. Pure: no clock, no settings.
namespace PaceRhythm {

struct Pace {
    double wordsPerMinute = 150;
    double charactersPerMinute = 240;
};

// Which figure a script is paced and shown by: the one that counts more of its text.
enum class Unit { words, characters };

// The line cut into the words the word run shows: each Chinese or Japanese character on its own, a run of
// spaced writing as one word; punctuation stays with the word before it (or the first word after it).
QStringList wordsOf(const QString& line);
// Whether a word is counted in characters (it is made of unspaced writing) rather than as one word.
bool isCharacterWord(const QString& word);
Unit unitOf(const QStringList& lines);

// One segment per line, in order, with one timed word per entry of wordsOf(); a line without words gets a
// segment of its line-end pause and an empty word list. Times start at 0. Paces below 1 count as 1.
RhythmMap generate(const QStringList& lines, const Pace& pace);

// The time in `to` that stands where time t stands in `from`: the same segment and word, the same fraction
// of that word or of the pause after it. Both maps must come from the same lines (a pace change), so a
// change of pace mid-line keeps the word being read.
double equivalentTime(const RhythmMap& from, double t, const RhythmMap& to);

// The share of a unit's time that the pauses take (tests read them to check the gaps).
inline constexpr double sentencePauseUnits = 0.6;
inline constexpr double commaPauseUnits = 0.25;
inline constexpr double lineEndPauseUnits = 0.8;

} // namespace PaceRhythm
