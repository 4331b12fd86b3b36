#include "speech/ScriptAligner.h"

#include <QTextBoundaryFinder>
#include <algorithm>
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

// ---- Alignment: Needleman-Wunsch scores, Hirschberg's split for linear memory ------------------------------

constexpr int matchScore = 2;
// A match of two word beginnings counts a little more, so that of equally good alignments the one that keeps
// heard words on script words wins (a heard "second" is not begun on the "s" of a skipped "first").
constexpr int wordStartBonus = 1;
constexpr int mismatchScore = -1;
constexpr int gapScore = -1;
// Blocks up to this many cells are solved directly with a full trace (256 KiB of scores).
constexpr size_t directCells = size_t(1) << 16;

class Aligner {
public:
    // Characters with bit 31 set begin a word.
    Aligner(const std::vector<char32_t>& a, const std::vector<char32_t>& b, std::vector<int>& pairOf)
        : m_a(a), m_b(b), m_pairOf(pairOf)
    {
    }

    void run() { solve(0, int(m_a.size()), 0, int(m_b.size())); }

private:
    static int pairScore(char32_t x, char32_t y)
    {
        if (((x ^ y) & ~wordStart) != 0)
            return mismatchScore;
        return (x & y & wordStart) ? matchScore + wordStartBonus : matchScore;
    }
    int score(int i, int j) const { return pairScore(m_a[size_t(i)], m_b[size_t(j)]); }

    // Last row of the scores of a[a0,a1) against b[b0,b1); backwards, row[k] scores against the last k
    // characters of b[b0,b1) from the ends.
    void lastRow(int a0, int a1, int b0, int b1, bool backwards, std::vector<int>& row) const
    {
        const int m = b1 - b0;
        row.resize(size_t(m) + 1);
        for (int j = 0; j <= m; ++j)
            row[size_t(j)] = j * gapScore;
        const int count = a1 - a0;
        for (int r = 0; r < count; ++r) {
            const char32_t ca = m_a[size_t(backwards ? a1 - 1 - r : a0 + r)];
            int diag = row[0];
            row[0] += gapScore;
            for (int j = 1; j <= m; ++j) {
                const char32_t cb = m_b[size_t(backwards ? b1 - j : b0 + j - 1)];
                const int up = row[size_t(j)];
                const int s = diag + pairScore(ca, cb);
                diag = up;
                row[size_t(j)] = std::max({s, up + gapScore, row[size_t(j) - 1] + gapScore});
            }
        }
    }

    void direct(int a0, int a1, int b0, int b1)
    {
        const int n = a1 - a0;
        const int m = b1 - b0;
        const size_t w = size_t(m) + 1;
        std::vector<int> h(w * (size_t(n) + 1));
        for (int j = 0; j <= m; ++j)
            h[size_t(j)] = j * gapScore;
        for (int i = 1; i <= n; ++i) {
            h[size_t(i) * w] = i * gapScore;
            for (int j = 1; j <= m; ++j) {
                const int s = h[size_t(i - 1) * w + size_t(j - 1)] + score(a0 + i - 1, b0 + j - 1);
                const int up = h[size_t(i - 1) * w + size_t(j)] + gapScore;
                const int left = h[size_t(i) * w + size_t(j - 1)] + gapScore;
                h[size_t(i) * w + size_t(j)] = std::max({s, up, left});
            }
        }
        int i = n;
        int j = m;
        while (i > 0 && j > 0) {
            // On a tie a script character is left out rather than paired: pairs then sit as early as they
            // can, so a heard word is matched to its own word, not spread onto a skipped word after it.
            const int here = h[size_t(i) * w + size_t(j)];
            if (here == h[size_t(i - 1) * w + size_t(j)] + gapScore) {
                --i;
            } else if (here == h[size_t(i - 1) * w + size_t(j - 1)] + score(a0 + i - 1, b0 + j - 1)) {
                m_pairOf[size_t(a0 + i - 1)] = b0 + j - 1;
                --i;
                --j;
            } else {
                --j;
            }
        }
    }

    void solve(int a0, int a1, int b0, int b1)
    {
        if (a1 <= a0 || b1 <= b0)
            return;   // only gaps: nothing pairs
        if (size_t(a1 - a0) * size_t(b1 - b0) <= directCells || a1 - a0 == 1) {
            direct(a0, a1, b0, b1);
            return;
        }
        const int mid = a0 + (a1 - a0) / 2;
        lastRow(a0, mid, b0, b1, false, m_left);
        lastRow(mid, a1, b0, b1, true, m_right);
        const int m = b1 - b0;
        int split = 0;
        int best = m_left[0] + m_right[size_t(m)];
        for (int j = 1; j <= m; ++j) {
            const int s = m_left[size_t(j)] + m_right[size_t(m - j)];
            if (s >= best) {   // the same tie rule as the direct trace: the later split
                best = s;
                split = j;
            }
        }
        solve(a0, mid, b0, b0 + split);
        solve(mid, a1, b0 + split, b1);
    }

    const std::vector<char32_t>& m_a;
    const std::vector<char32_t>& m_b;
    std::vector<int>& m_pairOf;
    std::vector<int> m_left;
    std::vector<int> m_right;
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
