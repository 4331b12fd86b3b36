#pragma once

#include "model/Script.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Captions and a transcript from a rhythm map. Pure functions: no files, no settings.
class CaptionWriter {
public:
    enum class Format { srt, vtt, txt };

    struct Cue {
        qint64 startMs = 0;
        qint64 endMs = 0;
        QStringList lines;   // one or two, never empty, no line breaks inside
        bool operator==(const Cue&) const = default;
    };

    // Reading limits of subtitling style guides.
    static constexpr int maxLines = 2;
    static constexpr int maxCharsSpaced = 42;   // grapheme clusters a line, space-separated writing
    static constexpr int maxCharsCjk = 16;      // grapheme clusters a line, Chinese and Japanese
    static constexpr qint64 maxDurationMs = 7000;
    static constexpr qint64 minDurationMs = 834;   // 5/6 s, rounded up so a cue is never shorter

    // One cue per timed segment, split at line-break opportunities where a segment is too long to read;
    // in time order, never overlapping. Segments with no duration or no text make none.
    static QList<Cue> cues(const RhythmMap& map);

    // Whole files, UTF-8 without a byte-order mark.
    static QByteArray srt(const QList<Cue>& cues);
    static QByteArray vtt(const QList<Cue>& cues);
    // The spoken text, one timed segment a line.
    static QByteArray transcript(const RhythmMap& map);
    static QByteArray write(const RhythmMap& map, Format format);

    // "01:02:03,456" (SRT) or "01:02:03.456" (WebVTT).
    static QString timestamp(qint64 ms, QChar fractionSeparator);

    // Breaks text into at most as many lines as needed, each within maxChars grapheme clusters, at
    // Unicode line-break opportunities.
    static QStringList breakLines(const QString& text, int maxChars);
    // Whether text is written without spaces between words (Han, kana, Hangul present).
    static bool isCjk(const QString& text);
    static int graphemeCount(const QString& text);

    static QString suffix(Format format);   // "srt", "vtt", "txt"
    static std::optional<Format> formatFromName(const QString& name);
};
