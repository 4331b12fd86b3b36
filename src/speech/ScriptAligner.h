#pragma once

#include "model/Script.h"

#include <QList>
#include <QString>
#include <QStringList>

// A take laid onto the script it was read from: one segment per script line, whose words are the line's
// own words, timed from what the recognizer heard.
struct ScriptAlignment {
    // One per line from the first to the last line reached, in order; segments[i].index == i.
    QList<Segment> segments;
    int matchedLines = 0;        // every word timed from the take
    int interpolatedLines = 0;   // some words timed between their neighbours
    int skippedLines = 0;        // not read at all: a zero-length segment where it was skipped
    int unreachedLines = 0;      // after the last line reached (the take stopped there)
};

namespace ScriptAligner {

// The words a line is shown as: spaced text split at spaces with its punctuation kept; Chinese and Japanese
// one grapheme cluster each (punctuation joins its neighbour). Empty for a line with nothing but spaces.
QStringList lineWords(const QString& line);

// Aligns the recognized words to the lines character by character over normalised text (case, width,
// punctuation and spaces ignored), in memory O(take * sqrt(script)), time O(take * script). Chinese and Japanese graphemes
// that together are exactly one recognized word become that one word. Segments carry the line's text;
// confidence is the share of the line's words heard. Empty when no line was heard at all.
ScriptAlignment align(const QStringList& lines, const QList<Segment>& recognized);

} // namespace ScriptAligner
