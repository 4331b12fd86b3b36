#include "speech/ScriptAligner.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr char32_t wordStart = char32_t(1) << 31;

// ---- Normalised characters -------------------------------------------------------------------------------

// Compatibility forms folded (full-width letters, ligatures), case folded, and only letters and digits kept:
// what the speaker says, without how it is written.
std::vector<char32_t> normalised(const QString& text)
{
    std::vector<char32_t> out;
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            out.push_back(c);
    }
    return out;
}

bool isCJK(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return true;
    default:
        // The prolonged sound mark, the iteration marks and half-width kana belong to no single script.
        return c == 0x30FC || c == 0x3005 || c == 0x3006 || c == 0x303B || (c >= 0xFF66 && c <= 0xFF9F);
    }
}

bool isOpening(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Punctuation_Open || cat == QChar::Punctuation_InitialQuote;
}

// ---- Script side --------------------------------------------------------------------------------------------

struct Unit {
    QString text;
    int line = 0;
    int token = 0;   // units of one space-free stretch share it
    bool cjk = false;
    std::vector<char32_t> norm;
    // Filled by the alignment.
    bool heard = false;
    int recognizedWord = -1;   // the one recognized word all of its characters matched exactly, or -1
    double start = 0;
    double end = 0;
};

Unit makeUnit(const QString& text, int line, int token, bool cjk)
{
    Unit u;
    u.text = text;
    u.line = line;
    u.token = token;
    u.cjk = cjk;
    return u;
}

// Splits one line into units, numbering its space-free stretches on from tokenCounter.
std::vector<Unit> unitsOf(const QString& line, int lineIndex, int& tokenCounter)
{
    std::vector<Unit> units;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line.at(i).isSpace())
            ++i;
        qsizetype j = i;
        while (j < n && !line.at(j).isSpace())
            ++j;
        if (j == i)
            break;
        const QString token = line.mid(i, j - i);
        const int tokenId = tokenCounter++;
        const size_t first = units.size();
        QString pending;          // opening punctuation waiting for the word it opens
        bool latinOpen = false;   // the last unit is a spaced-text run still taking characters

        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, token);
        qsizetype from = 0;
        while (from < token.size()) {
            qsizetype to = graphemes.toNextBoundary();
            if (to <= from)
                to = token.size();
            const QString g = token.mid(from, to - from);
            from = to;
            const char32_t lead = g.toUcs4().value(0);
            const bool wordlike = !normalised(g).empty();
            if (wordlike && isCJK(lead)) {
                units.push_back(makeUnit(pending + g, lineIndex, tokenId, true));
                pending.clear();
                latinOpen = false;
            } else if (wordlike) {
                if (latinOpen && pending.isEmpty()) {
                    units.back().text += g;
                } else {
                    units.push_back(makeUnit(pending + g, lineIndex, tokenId, false));
                    pending.clear();
                    latinOpen = true;
                }
            } else if (units.size() > first && !isOpening(lead) && pending.isEmpty()) {
                units.back().text += g;   // closing or inner punctuation stays with the word before it
            } else {
                pending += g;
            }
        }
        if (!pending.isEmpty()) {
            if (units.size() > first)
                units.back().text += pending;
            else
                units.push_back(makeUnit(pending, lineIndex, tokenId, false));   // a lone dash or bullet
        }
        i = j;
    }
    for (Unit& u : units)
        u.norm = normalised(u.text);
    return units;
}

// ---- Alignment: Gotoh's affine gaps, with checkpointed rows for memory O(m * sqrt(n)) -------------------------

constexpr int matchScore = 2;
// A match of two word beginnings counts a little more, so that of equally good alignments the one that keeps
// heard words on script words wins (a heard "second" is not begun on the "s" of a skipped "first").
constexpr int wordStartBonus = 1;
constexpr int mismatchScore = -1;
constexpr int insertScore = -1;   // a heard character the script does not have
// Script characters left out: opening a run costs more than a few matches gain, so the heard text is not
// spread thinly over a long script (every script character not read is left out anyway; only the runs
// differ): a jump must pair at least three more characters than staying would.
constexpr int skipOpenScore = -8;
constexpr int skipExtendScore = -1;
constexpr int minusInfinity = -(1 << 29);

class Aligner {
public:
    // Characters with bit 31 set begin a word. pairOf[i] becomes the heard index paired with script i, or -1.
    Aligner(const std::vector<char32_t>& a, const std::vector<char32_t>& b, std::vector<int>& pairOf)
        : m_a(a), m_b(b), m_pairOf(pairOf)
    {
    }

    void run()
    {
        const int n = int(m_a.size());
        const int m = int(m_b.size());
        if (n == 0 || m == 0)
            return;
        // Rows are kept every `stride` script characters; a block between two is recomputed with its trace.
        const int stride = std::max(64, int(std::sqrt(double(n))));
        const size_t w = size_t(m) + 1;
        std::vector<int> checkpoints;   // (H, E) per kept row
        std::vector<int> h(w), e(w), hPrev(w), ePrev(w);
        initialRow(h, e);
        for (int i = 0; i <= n; ++i) {
            if (i > 0) {
                std::swap(h, hPrev);
                std::swap(e, ePrev);
                step(i, hPrev, ePrev, h, e, nullptr);
            }
            if (i % stride == 0 && i < n) {
                checkpoints.insert(checkpoints.end(), h.begin(), h.end());
                checkpoints.insert(checkpoints.end(), e.begin(), e.end());
            }
        }
        // Trace back block by block from the end.
        int j = m;
        bool inSkip = e[size_t(m)] >= h[size_t(m)];
        std::vector<std::uint8_t> trace;
        for (int blockStart = ((n - 1) / stride) * stride; blockStart >= 0; blockStart -= stride) {
            const int blockEnd = std::min(n, blockStart + stride);
            const size_t rows = size_t(blockEnd - blockStart);
            trace.assign(rows * w, 0);
            const size_t at = size_t(blockStart / stride) * 2 * w;
            std::copy_n(checkpoints.begin() + std::ptrdiff_t(at), w, hPrev.begin());
            std::copy_n(checkpoints.begin() + std::ptrdiff_t(at + w), w, ePrev.begin());
            for (int i = blockStart + 1; i <= blockEnd; ++i) {
                step(i, hPrev, ePrev, h, e, &trace[size_t(i - blockStart - 1) * w]);
                std::swap(h, hPrev);
                std::swap(e, ePrev);
            }
            int i = blockEnd;
            while (i > blockStart) {
                const std::uint8_t t = trace[size_t(i - blockStart - 1) * w + size_t(j)];
                if (inSkip) {
                    inSkip = (t & eFromE) != 0;   // the run goes on above, or opened from H above
                    --i;
                    continue;
                }
                if (j == 0) {   // the first column is reached only by leaving script characters out
                    inSkip = true;
                    continue;
                }
                switch (t & hSource) {
                case diagFromH:
                case diagFromE:
                    m_pairOf[size_t(i - 1)] = j - 1;
                    inSkip = (t & hSource) == diagFromE;
                    --i;
                    --j;
                    break;
                default:   // from the left, in this row
                    inSkip = (t & hSource) == leftFromE;
                    --j;
                    break;
                }
            }
        }
    }

private:
    static constexpr std::uint8_t diagFromH = 0, diagFromE = 1, leftFromH = 2, leftFromE = 3, hSource = 3,
                                  eFromE = 4;

    static int pairScore(char32_t x, char32_t y)
    {
        if (((x ^ y) & ~wordStart) != 0)
            return mismatchScore;
        return (x & y & wordStart) ? matchScore + wordStartBonus : matchScore;
    }

    void initialRow(std::vector<int>& h, std::vector<int>& e) const
    {
        for (size_t j = 0; j < h.size(); ++j) {
            h[j] = int(j) * insertScore;
            e[j] = minusInfinity;
        }
    }

    // Row i (script character i-1) from row i-1. H: the path's last move paired or inserted; E: it left the
    // script character out. Ties go to leaving out, so pairs sit as early as they can.
    void step(int i, const std::vector<int>& hPrev, const std::vector<int>& ePrev, std::vector<int>& h,
              std::vector<int>& e, std::uint8_t* trace) const
    {
        const size_t w = h.size();
        const char32_t ca = m_a[size_t(i - 1)];
        e[0] = std::max(hPrev[0] + skipOpenScore, ePrev[0] + skipExtendScore);
        h[0] = minusInfinity;
        if (trace)
            trace[0] = ePrev[0] + skipExtendScore >= hPrev[0] + skipOpenScore ? eFromE : 0;
        for (size_t j = 1; j < w; ++j) {
            const int open = hPrev[j] + skipOpenScore;
            const int extend = ePrev[j] + skipExtendScore;
            e[j] = std::max(open, extend);
            const int s = pairScore(ca, m_b[j - 1]);
            const int dH = hPrev[j - 1] + s;
            const int dE = ePrev[j - 1] + s;
            const int lH = h[j - 1] + insertScore;
            const int lE = e[j - 1] + insertScore;
            int best = dE;
            std::uint8_t src = diagFromE;
            if (dH > best) {
                best = dH;
                src = diagFromH;
            }
            if (lE > best) {
                best = lE;
                src = leftFromE;
            }
            if (lH > best) {
                best = lH;
                src = leftFromH;
            }
            h[j] = best;
            if (trace)
                trace[j] = std::uint8_t(src | (extend >= open ? eFromE : 0));
        }
    }

    const std::vector<char32_t>& m_a;
    const std::vector<char32_t>& m_b;
    std::vector<int>& m_pairOf;
};

// A word counts as heard when at least half its characters matched, and all of them for words of one or
// two characters: a stray letter in an added sentence must not put a skipped line on the clock.
bool heardEnough(int equal, size_t length)
{
    if (length == 0)
        return false;
    if (length <= 2)
        return size_t(equal) == length;
    return size_t(equal) * 2 >= length;
}

struct HeardChar {
    char32_t c;
    int word;   // index into the recognized words
    double start;
    double end;
};

} // namespace

namespace ScriptAligner {

QStringList lineWords(const QString& line)
{
    int tokens = 0;
    QStringList out;
    for (const Unit& u : unitsOf(line, 0, tokens))
        out.append(u.text);
    return out;
}

ScriptAlignment align(const QStringList& lines, const QList<Segment>& recognized)
{
    ScriptAlignment result;

    // The take's words in time order, each split evenly over its characters.
    struct Spoken {
        QString text;
        double start;
        double end;
    };
    std::vector<Spoken> spoken;
    for (const Segment& s : recognized) {
        if (s.words && !s.words->isEmpty()) {
            for (const Word& w : *s.words)
                spoken.push_back({w.text, w.startTime, std::max(w.startTime, w.endTime)});
        } else {
            spoken.push_back({s.text, s.startTime, std::max(s.startTime, s.endTime)});
        }
    }
    std::stable_sort(spoken.begin(), spoken.end(), [](const Spoken& x, const Spoken& y) { return x.start < y.start; });

    std::vector<HeardChar> heard;
    std::vector<int> charsOfWord;
    for (const Spoken& w : spoken) {
        const std::vector<char32_t> chars = normalised(w.text);
        const int word = int(charsOfWord.size());
        charsOfWord.push_back(int(chars.size()));
        const double step = chars.empty() ? 0 : (w.end - w.start) / double(chars.size());
        for (size_t k = 0; k < chars.size(); ++k)
            heard.push_back({chars[k], word, w.start + step * double(k), w.start + step * double(k + 1)});
    }

    std::vector<Unit> units;
    int tokens = 0;
    for (int l = 0; l < lines.size(); ++l) {
        std::vector<Unit> lineUnits = unitsOf(lines.at(l), l, tokens);
        units.insert(units.end(), std::make_move_iterator(lineUnits.begin()), std::make_move_iterator(lineUnits.end()));
    }

    std::vector<char32_t> scriptChars;
    std::vector<char32_t> marked;   // the same, word beginnings marked for the alignment
    for (const Unit& u : units) {
        scriptChars.insert(scriptChars.end(), u.norm.begin(), u.norm.end());
        for (size_t c = 0; c < u.norm.size(); ++c)
            marked.push_back(c == 0 && !u.cjk ? (u.norm[c] | wordStart) : u.norm[c]);
    }
    std::vector<char32_t> heardChars;
    std::vector<char32_t> heardMarked;
    heardChars.reserve(heard.size());
    for (size_t h = 0; h < heard.size(); ++h) {
        heardChars.push_back(heard[h].c);
        const bool begins = h == 0 || heard[h - 1].word != heard[h].word;
        heardMarked.push_back(begins ? (heard[h].c | wordStart) : heard[h].c);
    }

    std::vector<int> pairOf(scriptChars.size(), -1);
    Aligner(marked, heardMarked, pairOf).run();

    // Per unit: whether it was heard, the span of the take its paired characters cover, and the recognized
    // word it matched exactly, if just one.
    size_t k = 0;
    for (Unit& u : units) {
        int equal = 0;
        int firstPair = -1;
        int lastPair = -1;
        int sameWord = -2;   // -2: none yet; -1: not one exact word
        for (size_t c = 0; c < u.norm.size(); ++c, ++k) {
            const int p = pairOf[k];
            if (p < 0) {
                sameWord = -1;
                continue;
            }
            const bool eq = heardChars[size_t(p)] == scriptChars[k];
            equal += eq ? 1 : 0;
            if (firstPair < 0)
                firstPair = p;
            lastPair = p;
            const int w = heard[size_t(p)].word;
            sameWord = (!eq || sameWord == -1 || (sameWord >= 0 && sameWord != w)) ? -1 : w;
        }
        u.heard = heardEnough(equal, u.norm.size());
        if (u.heard) {
            u.start = heard[size_t(firstPair)].start;
            u.end = heard[size_t(lastPair)].end;
            u.recognizedWord = sameWord >= 0 ? sameWord : -1;
        }
    }

    int lastReached = -1;
    for (const Unit& u : units) {
        if (u.heard)
            lastReached = std::max(lastReached, u.line);
    }
    // A last line reached only by a stray word or two after lines not read at all is not where the take
    // stopped: a word said at the end also stands somewhere further on in the script.
    while (lastReached > 0) {
        int heardHere = 0;
        int counted = 0;
        bool previousHeard = false;
        for (const Unit& u : units) {
            if (u.line == lastReached) {
                heardHere += u.heard ? 1 : 0;
                counted += u.norm.empty() ? 0 : 1;
            } else if (u.line == lastReached - 1) {
                previousHeard |= u.heard;
            }
        }
        if (previousHeard || heardHere * 2 >= counted)
            break;
        for (Unit& u : units) {
            if (u.line == lastReached)
                u.heard = false;
        }
        lastReached = -1;
        for (const Unit& u : units) {
            if (u.heard)
                lastReached = std::max(lastReached, u.line);
        }
    }
    if (lastReached < 0) {
        result.unreachedLines = int(lines.size());
        return result;
    }

    std::vector<int> heardInLine(size_t(lastReached) + 1, 0);
    std::vector<int> countedInLine(size_t(lastReached) + 1, 0);
    size_t endUnit = 0;
    for (; endUnit < units.size() && units[endUnit].line <= lastReached; ++endUnit) {
        const Unit& u = units[endUnit];
        heardInLine[size_t(u.line)] += u.heard ? 1 : 0;
        countedInLine[size_t(u.line)] += u.norm.empty() ? 0 : 1;
    }
    auto skipped = [&](int line) { return heardInLine[size_t(line)] == 0; };

    std::vector<size_t> order;   // units of the lines that were read, in script order
    for (size_t u = 0; u < endUnit; ++u) {
        if (!skipped(units[u].line))
            order.push_back(u);
    }
    // The alignment is monotone; recognizers' overlapping words are clamped so times never run backwards.
    double floorTime = 0;
    for (const size_t u : order) {
        Unit& x = units[u];
        if (!x.heard)
            continue;
        x.start = std::max(x.start, floorTime);
        x.end = std::max(x.end, x.start);
        floorTime = x.end;
    }
    // Words not heard in lines that were read share the time between the heard words around them, by
    // length; before the first heard word the take's first word bounds them, after the last its last.
    const double takeStart = heard.empty() ? 0 : heard.front().start;
    const double takeEnd = heard.empty() ? 0 : heard.back().end;
    for (size_t q = 0; q < order.size();) {
        if (units[order[q]].heard) {
            ++q;
            continue;
        }
        size_t e = q;
        while (e < order.size() && !units[order[e]].heard)
            ++e;
        const double from = q > 0 ? units[order[q - 1]].end
                                  : std::min(takeStart, e < order.size() ? units[order[e]].start : takeStart);
        const double to = e < order.size() ? units[order[e]].start : std::max(takeEnd, from);
        double weight = 0;
        for (size_t r = q; r < e; ++r)
            weight += double(units[order[r]].norm.size());
        double at = from;
        for (size_t r = q; r < e; ++r) {
            Unit& x = units[order[r]];
            x.start = at;
            x.end = weight > 0 ? at + (to - from) * double(x.norm.size()) / weight : at;
            at = x.end;
        }
        q = e;
    }

    // Graphemes of one stretch that together matched exactly one whole recognized word show as that word.
    std::vector<int> groupEnd(endUnit);   // groupEnd[u]: one past the last unit shown together with u
    for (size_t u = 0; u < endUnit;) {
        size_t e = u + 1;
        const Unit& x = units[u];
        if (x.cjk && x.heard && x.recognizedWord >= 0) {
            int chars = int(x.norm.size());
            while (e < endUnit && units[e].cjk && units[e].token == x.token &&
                   units[e].recognizedWord == x.recognizedWord) {
                chars += int(units[e].norm.size());
                ++e;
            }
            if (chars != charsOfWord[size_t(x.recognizedWord)])
                e = u + 1;
        }
        for (size_t r = u; r < e; ++r)
            groupEnd[r] = int(e);
        u = e;
    }

    // One segment per line; a skipped line sits, with no length, where the reading passed it.
    double point = order.empty() ? takeStart : units[order.front()].start;
    size_t u = 0;
    for (int line = 0; line <= lastReached; ++line) {
        Segment seg;
        seg.index = line;
        seg.text = lines.at(line);
        QList<Word> words;
        const bool isSkipped = skipped(line);
        int heardCount = 0;
        while (u < endUnit && units[u].line == line) {
            if (isSkipped) {
                words.append({units[u].text, point, point});
                ++u;
                continue;
            }
            const size_t e = size_t(groupEnd[u]);
            Word w{units[u].text, units[u].start, units[e - 1].end};
            for (size_t r = u; r < e; ++r) {
                heardCount += units[r].heard ? 1 : 0;
                if (r > u)
                    w.text += units[r].text;
            }
            words.append(w);
            point = w.endTime;
            u = e;
        }
        seg.startTime = words.isEmpty() ? point : words.first().startTime;
        seg.endTime = words.isEmpty() ? point : words.last().endTime;
        const int counted = countedInLine[size_t(line)];
        seg.confidence = counted > 0 ? double(heardCount) / double(counted) : 0;
        seg.words = words;
        if (isSkipped)
            ++result.skippedLines;
        else if (heardCount >= counted)
            ++result.matchedLines;
        else
            ++result.interpolatedLines;
        result.segments.append(seg);
    }
    result.unreachedLines = int(lines.size()) - (lastReached + 1);
    return result;
}

} // namespace ScriptAligner
