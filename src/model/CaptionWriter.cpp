/*
 * Turns a rhythm map's timed segments into SRT, WebVTT or plain-text bytes. For captions, each
 * segment's text is cleaned, cut into unbreakable pieces and packed greedily into cues, while a
 * TextClock built on the same text converts character offsets into times. The cues of all segments
 * are then sorted and their times adjusted together, so the serializers write them as given.
 * Offsets are UTF-16 positions in the cleaned text, whereas line limits count grapheme clusters.
 * The transcript skips the cue stage and writes whole segments.
 */
#include "model/CaptionWriter.h"

#include "model/PlainText.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks that must not start a line. Unicode categories cover closing brackets and final quotes;
// the list adds marks such as the comma and '%', which Unicode files under other punctuation.
bool isClosing(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Punctuation_Close || cat == QChar::Punctuation_FinalQuote)
        return true;
    static const std::u32string closing = U",.!?:;%、。，．！？：；…‥";
    return closing.find(c) != std::u32string::npos;
}

bool isOpening(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Punctuation_Open || cat == QChar::Punctuation_InitialQuote)
        return true;
    // Unicode classes both as other punctuation, so the category test above misses them.
    return c == U'¿' || c == U'¡';
}

char32_t firstCodePoint(const QString& s)
{
    const QList<uint> ucs = s.toUcs4();
    return ucs.isEmpty() ? 0 : char32_t(ucs.first());
}

char32_t lastCodePoint(const QString& s)
{
    // Trimmed because a piece keeps its trailing space: for "( " the answer must be the bracket,
    // not the space.
    const QList<uint> ucs = s.trimmed().toUcs4();
    return ucs.isEmpty() ? 0 : char32_t(ucs.last());
}

// Unbreakable runs of text: [begin, end) in the cleaned text, trailing space included.
struct Piece {
    int begin = 0;
    int end = 0;
};

// Cluster ends after from, up to and including to; from itself is not in the list.
QList<int> graphemeBoundaries(const QString& text, int from, int to)
{
    QList<int> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(from);
    for (qsizetype p = finder.toNextBoundary(); p != -1 && p <= to; p = finder.toNextBoundary())
        out.append(int(p));
    return out;
}

// wordStarts: where the segment's timed words begin; when given, a cue or line breaks only there, so a
// word of Chinese or Japanese (written without spaces) is never cut in two.
QList<Piece> pieces(const QString& text, int maxChars, const QList<int>& wordStarts = {})
{
    QList<Piece> raw;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int previous = 0;
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary()) {
        if (p > previous) {
            // A break outside wordStarts extends the previous piece instead of opening a new one.
            // With word starts {0, 2} and breaks at 1, 2 and 3, the pieces are [0,2) and [2,3).
            if (!raw.isEmpty() && !wordStarts.isEmpty() && !wordStarts.contains(previous))
                raw.last().end = int(p);
            else
                raw.append({previous, int(p)});
        }
        previous = int(p);
    }
    if (previous < text.size())
        raw.append({previous, int(text.size())});

    // The line breaker already keeps most punctuation with its word; these merges make the rule hold for
    // every mark the caption rules name, whatever the break table says.
    QList<Piece> merged;
    for (const Piece& piece : raw) {
        const QString s = text.mid(piece.begin, piece.end - piece.begin);
        // Looks at both sides of the break: a closing mark joins what precedes it, and whatever
        // follows an opening mark joins that mark. Merging runs before the length check below,
        // since it can make a piece longer than a line.
        const bool glueToPrevious = !merged.isEmpty()
            && (isClosing(firstCodePoint(s))
                || isOpening(lastCodePoint(text.mid(merged.last().begin, merged.last().end - merged.last().begin))));
        if (glueToPrevious)
            merged.last().end = piece.end;
        else
            merged.append(piece);
    }

    // A run longer than a whole line (a long URL, a word without break opportunities) is cut between
    // grapheme clusters.
    QList<Piece> out;
    for (const Piece& piece : merged) {
        const QString s = text.mid(piece.begin, piece.end - piece.begin);
        if (CaptionWriter::graphemeCount(s.trimmed()) <= maxChars) {
            out.append(piece);
            continue;
        }
        const QList<int> bounds = graphemeBoundaries(text, piece.begin, piece.end);
        int start = piece.begin;
        int count = 0;
        for (int b : bounds) {
            ++count;
            // With maxChars 16, a run of 20 clusters becomes 16 and 4, and one of 32 becomes 16
            // and 16; the last part is added after the loop.
            if (count == maxChars && b < piece.end) {
                out.append({start, b});
                start = b;
                count = 0;
            }
        }
        if (start < piece.end)
            out.append({start, piece.end});
    }
    return out;
}

// Drops trailing space from a range so that a cue ends with its last visible character; an
// all-space range gives begin.
int trimmedEnd(const QString& text, int begin, int end)
{
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    return end;
}

// Times along a segment's text: anchors at the segment's ends and at every word found in the text, straight
// lines between them.
class TextClock {
public:
    TextClock(const QString& text, qint64 startMs, qint64 endMs, const std::optional<QList<Word>>& words)
    {
        // Anchors are added in rising offset and time order, which at() relies on. The clamps
        // below need startMs <= endMs, and appendSegmentCues() checks this before building the
        // clock.
        m_anchors.append({0, startMs});
        if (words) {
            int cursor = 0;
            qint64 last = startMs;
            bool missed = false;
            for (const Word& word : *words) {
                const QString w = collapsedPlainText(word.text);
                if (w.isEmpty() || !std::isfinite(word.startTime) || !std::isfinite(word.endTime))
                    continue;
                // Searching from cursor makes a repeated word match its next occurrence rather
                // than the first one again. A word that isn't found leaves cursor alone, so later
                // words can still match.
                const qsizetype at = text.indexOf(w, cursor, Qt::CaseInsensitive);
                if (at < 0) {
                    missed = true;
                    continue;
                }
                // Times are held inside the segment and never run backwards: if the previous word
                // ended at 1500 ms and this one claims 1.4 s, it starts at 1500.
                const qint64 ws = std::clamp(std::max(qint64(std::llround(word.startTime * 1000)), last), startMs, endMs);
                const qint64 we = std::clamp(std::max(qint64(std::llround(word.endTime * 1000)), ws), startMs, endMs);
                m_anchors.append({int(at), ws});
                m_anchors.append({int(at + w.size()), we});
                m_wordStarts.append(int(at));
                cursor = int(at + w.size());
                last = we;
            }
            // With a word missing, its start is unknown and the list would forbid a valid break
            // there, so breaks follow the text alone. The anchors of the words that were found
            // still serve for timing.
            if (missed)
                m_wordStarts.clear();
        }
        m_anchors.append({int(text.size()), endMs});
    }

    // A cue that starts at offset takes the latest time there (the next word's start), one that ends there
    // the earliest (the previous word's end).
    qint64 startAt(int offset) const { return at(offset, true); }
    qint64 endAt(int offset) const { return at(offset, false); }
    // Where the words begin, when every word was found in the text (else none: breaks follow the text alone).
    const QList<int>& wordStarts() const { return m_wordStarts; }

private:
    struct Anchor {
        int offset;
        qint64 ms;
    };

    // An offset may carry several anchors, as when one word ends where the next begins without a
    // space. With 1200 and 1500 ms at the same offset, latest gives 1500 and otherwise the first,
    // 1200, is kept.
    qint64 at(int offset, bool latest) const
    {
        std::optional<qint64> exact;
        for (const Anchor& a : m_anchors) {
            if (a.offset == offset && (!exact || latest))
                exact = a.ms;
        }
        if (exact)
            return *exact;
        for (qsizetype i = 1; i < m_anchors.size(); ++i) {
            const Anchor& a = m_anchors.at(i - 1);
            const Anchor& b = m_anchors.at(i);
            if (offset > a.offset && offset < b.offset) {
                // Linear between neighbouring anchors: offset 5 between (0, 1000 ms) and (10, 3000
                // ms) gives f = 0.5 and 2000 ms.
                const double f = double(offset - a.offset) / double(b.offset - a.offset);
                return a.ms + qint64(std::llround(f * double(b.ms - a.ms)));
            }
        }
        return m_anchors.last().ms;
    }

    QList<Anchor> m_anchors;
    QList<int> m_wordStarts;
};

// Shared by the cues and the transcript so both show the same words. The words are used only when
// the segment's own text is empty after cleaning.
QString segmentText(const Segment& segment)
{
    QString text = collapsedPlainText(segment.text);
    if (!text.isEmpty() || !segment.words)
        return text;
    // A segment may carry its words only; join them the way their writing does.
    QStringList words;
    for (const Word& w : *segment.words) {
        const QString t = collapsedPlainText(w.text);
        if (!t.isEmpty())
            words.append(t);
    }
    const QString joined = words.join(QString());
    return CaptionWriter::isCjk(joined) ? joined : words.join(QLatin1Char(' '));
}

// Milliseconds from seconds, or nothing for a value that is not a time.
std::optional<qint64> toMs(double seconds)
{
    // The bound keeps the product with 1000 well inside qint64 before rounding. Negative times
    // within it become 0.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e9)
        return std::nullopt;
    return std::max<qint64>(0, std::llround(seconds * 1000));
}

void appendSegmentCues(const Segment& segment, QList<CaptionWriter::Cue>& out)
{
    const std::optional<qint64> startMs = toMs(segment.startTime);
    const std::optional<qint64> endMs = toMs(segment.endTime);
    if (!startMs || !endMs || *endMs <= *startMs)
        return;   // unread line
    const QString text = segmentText(segment);
    if (text.isEmpty())
        return;

    // A single Han or kana character puts the whole segment under the shorter limit, even if the
    // rest is Latin text.
    const int maxChars = CaptionWriter::isCjk(text) ? CaptionWriter::maxCharsCjk : CaptionWriter::maxCharsSpaced;
    const TextClock clock(text, *startMs, *endMs, segment.words);
    // The pieces and the clock must come from the same text, since the pieces' offsets are looked
    // up in the clock.
    const QList<Piece> runs = pieces(text, maxChars, clock.wordStarts());

    struct Building {
        // Offset of the cue's first piece, kept so that its start time can be looked up when the
        // cue is closed.
        int begin = 0;
        int end = 0;   // trimmed
        QStringList lines;
        QString line;
    };
    std::optional<Building> cue;
    // Closes the cue being built, if there is one. The current line is still outside lines at this
    // point, so it is added first, and lines that trim to nothing are dropped to keep a cue from
    // holding empty ones.
    auto flush = [&] {
        if (!cue)
            return;
        cue->lines.append(cue->line.trimmed());
        cue->lines.removeAll(QString());
        if (!cue->lines.isEmpty()) {
            const qint64 s = clock.startAt(cue->begin);
            const qint64 e = std::max(clock.endAt(cue->end), s);
            out.append({s, e, cue->lines});
        }
        cue.reset();
    };

    for (const Piece& piece : runs) {
        const QString s = text.mid(piece.begin, piece.end - piece.begin);
        // Measured without trailing space, so the duration runs to the end of the last word and
        // not across the pause before the next.
        const int end = trimmedEnd(text, piece.begin, piece.end);
        if (cue) {
            const bool newLine = CaptionWriter::graphemeCount((cue->line + s).trimmed()) > maxChars;
            // Counts finished lines, the current one and the one this piece would open. With one
            // finished line and a piece that doesn't fit, 1 + 1 + 1 = 3 exceeds maxLines and the
            // cue is closed first.
            const int lines = int(cue->lines.size()) + 1 + (newLine ? 1 : 0);
            const qint64 duration = clock.endAt(end) - clock.startAt(cue->begin);
            if (lines > CaptionWriter::maxLines || duration > CaptionWriter::maxDurationMs) {
                flush();
            } else {
                if (newLine) {
                    cue->lines.append(cue->line.trimmed());
                    cue->line = s;
                } else {
                    cue->line += s;
                }
                cue->end = end;
                continue;
            }
        }
        // Reached by the first piece and by one that has just forced a flush. It is accepted
        // without a duration check, so a single piece may span more than maxDurationMs; cues()
        // shortens it later.
        cue = Building{piece.begin, end, {}, s};
    }
    flush();
}

QString escapeVtt(const QString& line)
{
    QString out = line;
    // The ampersand goes first; otherwise the '&' of a fresh "&lt;" would be escaped again into
    // "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

} // namespace

// Counts what a reader sees as characters: a letter followed by a combining accent is two code
// points but counts once.
int CaptionWriter::graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// One Han, Hiragana or Katakana character anywhere is enough. Working on UCS-4 lets ideographs
// outside the basic plane, stored as surrogate pairs, be recognised.
bool CaptionWriter::isCjk(const QString& text)
{
    for (const uint c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana)
            return true;
    }
    return false;
}

QStringList CaptionWriter::breakLines(const QString& text, int maxChars)
{
    const QString clean = collapsedPlainText(text);
    QStringList lines;
    QString line;
    for (const Piece& piece : pieces(clean, maxChars)) {
        const QString s = clean.mid(piece.begin, piece.end - piece.begin);
        // The joined text is trimmed before counting, so a trailing space never pushes a word to
        // the next line. The empty-line test keeps the first piece from producing a blank line.
        if (!line.isEmpty() && graphemeCount((line + s).trimmed()) > maxChars) {
            lines.append(line.trimmed());
            line = s;
        } else {
            line += s;
        }
    }
    if (!line.trimmed().isEmpty())
        lines.append(line.trimmed());
    return lines;
}

QList<CaptionWriter::Cue> CaptionWriter::cues(const RhythmMap& map)
{
    QList<Cue> out;
    for (const Segment& segment : map.segments)
        appendSegmentCues(segment, out);
    // Stable, so segments with equal starts keep their order in the map.
    std::stable_sort(out.begin(), out.end(), [](const Cue& a, const Cue& b) { return a.startMs < b.startMs; });

    // Overlapping segments (a map edited by hand) still give cues one after another.
    for (qsizetype i = 1; i < out.size(); ++i) {
        // Makes starts strictly rise: three cues all starting at 1000 ms become 1000, 1001 and
        // 1002. The final pass depends on this, because cutting a cue at the next start then still
        // leaves at least 1 ms.
        if (out[i].startMs <= out[i - 1].startMs)
            out[i].startMs = out[i - 1].startMs + 1;
        if (out[i].endMs <= out[i].startMs)
            out[i].endMs = out[i].startMs + 1;
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        Cue& cue = out[i];
        const qint64 next = i + 1 < out.size() ? out[i + 1].startMs : std::numeric_limits<qint64>::max();
        if (cue.endMs - cue.startMs > maxDurationMs)
            cue.endMs = cue.startMs + maxDurationMs;
        // A cue of 1000 to 1200 ms is stretched to 1834; if the next starts at 1500, the cut below
        // brings it back to 1500. A cue can thus stay under the minimum when its neighbour is
        // close.
        if (cue.endMs - cue.startMs < minDurationMs)
            cue.endMs = cue.startMs + minDurationMs;   // into the gap that follows...
        cue.endMs = std::min(cue.endMs, next);          // ...never over the next cue
    }
    return out;
}

QString CaptionWriter::timestamp(qint64 ms, QChar fractionSeparator)
{
    // For 3723456 ms the divisions give 1 h, 62 % 60 = 2 min, 3723 % 60 = 3 s and 456 ms. Negative
    // input counts as 0, and the hours field widens past two digits from 100 hours on.
    ms = std::max<qint64>(0, ms);
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 millis = ms % 1000;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(fractionSeparator)
        .arg(millis, 3, 10, QLatin1Char('0'));
}

QByteArray CaptionWriter::srt(const QList<Cue>& cues)
{
    QString out;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues.at(i);
        // A blank line separates cues, so none precedes the first. Numbering starts at 1, and an
        // empty list gives an empty file.
        if (i > 0)
            out += QLatin1Char('\n');
        out += QString::number(i + 1) + QLatin1Char('\n');
        out += timestamp(cue.startMs, QLatin1Char(',')) + QLatin1String(" --> ")
            + timestamp(cue.endMs, QLatin1Char(',')) + QLatin1Char('\n');
        for (const QString& line : cue.lines)
            out += line + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QByteArray CaptionWriter::vtt(const QList<Cue>& cues)
{
    QString out = QStringLiteral("WEBVTT\n");
    for (const Cue& cue : cues) {
        // Ends the header block before the first cue and the previous cue before later ones. With
        // no cues, only the header line is written.
        out += QLatin1Char('\n');
        out += timestamp(cue.startMs, QLatin1Char('.')) + QLatin1String(" --> ")
            + timestamp(cue.endMs, QLatin1Char('.')) + QLatin1Char('\n');
        for (const QString& line : cue.lines)
            out += escapeVtt(line) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QByteArray CaptionWriter::transcript(const RhythmMap& map)
{
    // Pointers into map.segments, valid because map outlives this call and isn't modified here.
    QList<const Segment*> timed;
    for (const Segment& segment : map.segments) {
        const std::optional<qint64> s = toMs(segment.startTime);
        const std::optional<qint64> e = toMs(segment.endTime);
        // The same conditions as in appendSegmentCues(), so the transcript covers the segments
        // that captions are made from.
        if (s && e && *e > *s && !segmentText(segment).isEmpty())
            timed.append(&segment);
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Segment* a, const Segment* b) { return a->startTime < b->startTime; });
    QString out;
    for (const Segment* segment : timed)
        out += segmentText(*segment) + QLatin1Char('\n');
    return out.toUtf8();
}

QByteArray CaptionWriter::write(const RhythmMap& map, Format format)
{
    switch (format) {
    case Format::srt:
        return srt(cues(map));
    case Format::vtt:
        return vtt(cues(map));
    case Format::txt:
        return transcript(map);
    }
    // Reached only by a value outside the enum; the result is then empty bytes.
    return {};
}

QString CaptionWriter::suffix(Format format)
{
    switch (format) {
    case Format::srt:
        return QStringLiteral("srt");
    case Format::vtt:
        return QStringLiteral("vtt");
    case Format::txt:
        return QStringLiteral("txt");
    }
    return {};
}

std::optional<CaptionWriter::Format> CaptionWriter::formatFromName(const QString& name)
{
    // Case and surrounding space don't matter: " WebVTT " selects vtt. An unrecognised name gives
    // nullopt, leaving the choice to the caller.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("srt"))
        return Format::srt;
    if (n == QLatin1String("vtt") || n == QLatin1String("webvtt"))
        return Format::vtt;
    if (n == QLatin1String("txt") || n == QLatin1String("text"))
        return Format::txt;
    return std::nullopt;
}
