#include "speech/PaceRhythm.h"

#include "model/TextScript.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace PaceRhythm {

namespace {

bool isPunctuation(char32_t c)
{
    return QChar::isPunct(c);
}

// Opening brackets and quotes belong to the word after them.
bool opensForward(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Punctuation_Open || cat == QChar::Punctuation_InitialQuote;
}

bool endsSentence(char32_t c)
{
    switch (c) {
    case U'.': case U'!': case U'?': case U'\u2026': case U'\u3002': case U'\uFF01': case U'\uFF1F':
    case U'\uFF0E': case U'\u203C': case U'\u2047': case U'\u2048': case U'\u2049':
        return true;
    default:
        return false;
    }
}

bool isComma(char32_t c)
{
    switch (c) {
    case U',': case U';': case U':': case U'\uFF0C': case U'\u3001': case U'\uFF1B': case U'\uFF1A':
    case U'\u2014': case U'\u2013':
        return true;
    default:
        return false;
    }
}

// How long the pause after a word is, in units, from the punctuation it ends with.
double pauseAfter(const QString& word)
{
    // Closing quotes and brackets may follow the full stop: look through all trailing punctuation.
    const QList<uint> ucs4 = word.toUcs4();
    double pause = 0;
    for (auto it = ucs4.crbegin(); it != ucs4.crend() && isPunctuation(*it); ++it) {
        if (endsSentence(*it))
            pause = std::max(pause, sentencePauseUnits);
        else if (isComma(*it))
            pause = std::max(pause, commaPauseUnits);
    }
    return pause;
}

// Letters and digits of a spaced word; at least 1, so a lone symbol still takes time.
int lengthOf(const QString& word)
{
    int n = 0;
    for (const uint c : word.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            ++n;
    }
    return std::max(n, 1);
}

double usable(double perMinute, double fallback)
{
    if (!std::isfinite(perMinute))
        return fallback;
    return std::max(perMinute, 1.0);
}

} // namespace

bool isCharacterWord(const QString& word)
{
    for (const uint c : word.toUcs4()) {
        if (!isPunctuation(c))
            return TextScript::isCharacterWord(c);
    }
    return false;
}

QStringList wordsOf(const QString& line)
{
    QStringList words;
    QString current;       // the word being gathered
    bool currentOpen = false;   // more characters of spaced writing may join it
    QString leading;       // opening punctuation waiting for its word
    bool afterSpace = true;   // at the start of the line or after a space

    auto flush = [&] {
        if (!current.isEmpty())
            words.append(current);
        current.clear();
        currentOpen = false;
    };
    auto attachBack = [&](const QString& text) {
        if (!current.isEmpty())
            current += text;
        else if (!words.isEmpty())
            words.last() += text;
        else
            leading += text;
    };

    for (const uint c : line.toUcs4()) {
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        const bool wasAfterSpace = std::exchange(afterSpace, QChar::isSpace(c));
        if (QChar::isSpace(c)) {
            flush();
            continue;
        }
        if (isPunctuation(c)) {
            // A straight quote opens when it follows a space or starts the line, and closes otherwise.
            const bool straightQuote = c == U'"' || c == U'\'';
            if (opensForward(c) || (straightQuote && wasAfterSpace)) {
                flush();
                leading += text;
            } else if (!leading.isEmpty() && current.isEmpty()) {
                leading += text;   // punctuation among opening marks stays with them
            } else {
                attachBack(text);
            }
            continue;
        }
        if (TextScript::isCharacterWord(c)) {
            flush();
            current = std::exchange(leading, {}) + text;
            continue;   // a character is a word of its own; punctuation after it still joins it
        }
        if (QChar::script(c) == QChar::Script_Inherited && !current.isEmpty()) {
            current += text;   // a combining mark belongs to the letter before it
            continue;
        }
        if (!currentOpen) {
            flush();
            current = std::exchange(leading, {});
            currentOpen = true;
        }
        current += text;
    }
    flush();
    if (!leading.isEmpty()) {
        if (words.isEmpty())
            words.append(leading);   // a line of nothing but punctuation shows as it is
        else
            words.last() += leading;
    }
    return words;
}

Unit unitOf(const QStringList& lines)
{
    qsizetype characters = 0;
    qsizetype spaced = 0;
    for (const QString& line : lines) {
        for (const QString& w : wordsOf(line))
            (isCharacterWord(w) ? characters : spaced) += 1;
    }
    return characters > spaced ? Unit::characters : Unit::words;
}

RhythmMap generate(const QStringList& lines, const Pace& pace)
{
    const double secondsPerWord = 60.0 / usable(pace.wordsPerMinute, 150);
    const double secondsPerCharacter = 60.0 / usable(pace.charactersPerMinute, 240);

    QList<QStringList> words;
    words.reserve(lines.size());
    qsizetype spacedCount = 0;
    qsizetype characterCount = 0;
    qint64 spacedLetters = 0;
    for (const QString& line : lines) {
        words.append(wordsOf(line));
        for (const QString& w : words.last()) {
            if (isCharacterWord(w)) {
                ++characterCount;
            } else {
                ++spacedCount;
                spacedLetters += lengthOf(w);
            }
        }
    }
    const qsizetype tokenCount = spacedCount + characterCount;
    // The whole script at the pace; the pauses are carved out of it, so the total stays at the pace.
    double total = spacedCount * secondsPerWord + characterCount * secondsPerCharacter;
    const double meanLetters = spacedCount > 0 ? double(spacedLetters) / double(spacedCount) : 1;
    const double unit = tokenCount > 0 ? total / double(tokenCount) : secondsPerWord;

    // Pause after each word (the last word of a line takes the longer of its own and the line end's).
    QList<QList<double>> pauses;
    QList<double> emptyLinePause(lines.size(), 0);
    double pauseUnits = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QList<double> p;
        for (qsizetype k = 0; k < words[i].size(); ++k) {
            double units = pauseAfter(words[i][k]);
            if (k == words[i].size() - 1)
                units = std::max(units, lineEndPauseUnits);
            p.append(units);
            pauseUnits += units;
        }
        if (words[i].isEmpty()) {
            emptyLinePause[i] = lineEndPauseUnits;
            pauseUnits += lineEndPauseUnits;
        }
        pauses.append(p);
    }
    if (tokenCount == 0)
        total = pauseUnits * unit;   // only blank lines: they keep their pauses
    // Pauses never take more than this share of the time, so dense punctuation still leaves room to speak.
    constexpr double maxPauseShare = 0.4;
    double pauseSeconds = pauseUnits * unit;
    const double pauseScale =
        tokenCount > 0 && pauseSeconds > maxPauseShare * total ? maxPauseShare * total / pauseSeconds : 1.0;
    pauseSeconds *= pauseScale;
    const double speechScale = tokenCount > 0 ? (total - pauseSeconds) / total : 0;

    RhythmMap map;
    double cursor = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        Segment segment;
        segment.index = i;
        segment.text = lines[i];
        segment.confidence = 1;
        segment.startTime = cursor;
        QList<Word> timed;
        timed.reserve(words[i].size());
        for (qsizetype k = 0; k < words[i].size(); ++k) {
            const QString& w = words[i][k];
            const double base = isCharacterWord(w) ? secondsPerCharacter
                                                   : secondsPerWord * double(lengthOf(w)) / meanLetters;
            const double end = cursor + base * speechScale;
            timed.append(Word{w, cursor, end});
            cursor = end;
            segment.endTime = end;
            cursor += pauses[i][k] * unit * pauseScale;
        }
        if (words[i].isEmpty()) {
            cursor += emptyLinePause[i] * unit * pauseScale;
            segment.endTime = cursor;
        }
        segment.words = timed;
        map.segments.append(segment);
    }
    map.totalDuration = cursor;
    return map;
}

double equivalentTime(const RhythmMap& from, double t, const RhythmMap& to)
{
    if (from.segments.isEmpty() || to.segments.isEmpty() || !std::isfinite(t))
        return 0;
    if (t <= 0)
        return 0;
    if (t >= from.totalDuration)
        return to.totalDuration + (t - from.totalDuration);

    // Every segment and word as a span from its start to the next start (its pause included), in order.
    struct Span {
        double start;
        double end;
    };
    auto spans = [](const RhythmMap& map) {
        QList<Span> out;
        for (qsizetype i = 0; i < map.segments.size(); ++i) {
            const Segment& s = map.segments[i];
            const double next = i + 1 < map.segments.size() ? map.segments[i + 1].startTime : map.totalDuration;
            const QList<Word> words = s.words.value_or(QList<Word>{});
            if (words.isEmpty()) {
                out.append({s.startTime, next});
                continue;
            }
            if (words.first().startTime > s.startTime)
                out.append({s.startTime, words.first().startTime});
            for (qsizetype k = 0; k < words.size(); ++k)
                out.append({words[k].startTime, k + 1 < words.size() ? words[k + 1].startTime : next});
        }
        return out;
    };
    const QList<Span> a = spans(from);
    const QList<Span> b = spans(to);
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        if (t < a[i].end || i + 1 == a.size()) {
            const double length = a[i].end - a[i].start;
            const double fraction = length > 0 ? std::clamp((t - a[i].start) / length, 0.0, 1.0) : 0;
            return b[i].start + fraction * (b[i].end - b[i].start);
        }
    }
    return to.totalDuration;
}

} // namespace PaceRhythm
