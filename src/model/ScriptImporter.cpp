/*
 * Turns a file or a block of bytes into a script, or into a problem that problemText can word for
 * the user. importFile guards the read and hands the bytes to importBytes, which lets kindOf pick
 * the format and then decodes text or unpacks a zip entry. Plain text, Markdown and the two XML
 * formats end as a list of lines; captions also try to build a rhythm map. Script lines go through
 * collapsedPlainText and empty ones are dropped, so input without words is reported as noText.
 */
#include "model/ScriptImporter.h"

#include "l10n/L10n.h"
#include "model/CaptionWriter.h"
#include "model/PlainText.h"
#include "platform/LazyModule.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>

using Problem = ScriptImporter::Problem;

namespace {

// ---- text ----

// Joins two pieces of one paragraph: no space between Chinese or Japanese characters.
QString joinParts(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // Only the two characters at the seam count, and both have to be CJK: "你好" and "世界" become
    // "你好世界", while "你好" and "world" get a space between them.
    const bool cjk = CaptionWriter::isCjk(a.right(1)) && CaptionWriter::isCjk(b.left(1));
    return cjk ? a + b : a + QLatin1Char(' ') + b;
}

// A NUL settles it at once; other control characters may make up one percent. In 200 characters 2
// controls pass (200 > 200 is false) and 3 do not (300 > 200). Tabs, line ends, form feeds and
// vertical tabs count as ordinary text.
bool looksBinary(const QString& text)
{
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            return true;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v')
            ++controls;
    }
    return controls > 0 && controls * 100 > text.size();
}

// The decoders passed in are stateless, so a sequence cut off at the end of the bytes is an error
// instead of waiting for more input.
std::optional<QString> decode(QStringDecoder& decoder, const QByteArray& bytes)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Goes from the surest sign to the weakest: byte order marks, then strict UTF-8, then GB18030 if
// allowLegacy is set. A byte order mark is final, so bytes that break its encoding are refused and
// not tried in another one. Text comes back only while *problem is none.
std::optional<QString> decodeWith(const QByteArray& bytes, bool allowLegacy, Problem* problem)
{
    *problem = Problem::none;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        std::optional<QString> text = decode(utf8, bytes.mid(3));
        if (!text)
            *problem = Problem::invalidText;
        else if (looksBinary(*text))
            *problem = Problem::binary;
        return *problem == Problem::none ? text : std::nullopt;
    }
    // Has to come before the NUL test below, since every ASCII letter in UTF-16 carries a zero
    // byte and such a file would be called binary.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto encoding = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder utf16(encoding, QStringConverter::Flag::Stateless);
        std::optional<QString> text = decode(utf16, bytes.mid(2));
        if (!text || (bytes.size() % 2) != 0)
            *problem = Problem::invalidText;
        else if (looksBinary(*text))
            *problem = Problem::binary;
        return *problem == Problem::none ? text : std::nullopt;
    }
    // A NUL byte never occurs in UTF-8 or GB18030 text.
    if (bytes.contains('\0')) {
        *problem = Problem::binary;
        return std::nullopt;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // UTF-8 goes first because its rules are strict, while GB18030 would also accept many UTF-8
    // files with wrong characters: the six bytes of "你好" read as three other ones.
    std::optional<QString> text = decode(utf8, bytes);
    if (!text && allowLegacy) {
        // Chinese text files from older Windows programs; the decoder rejects what GB18030 cannot hold.
        QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
        // The codec may not be available at run time; the text then stays unset and ends as
        // invalidText.
        if (gb.isValid())
            text = decode(gb, bytes);
    }
    if (!text) {
        *problem = Problem::invalidText;
        return std::nullopt;
    }
    if (looksBinary(*text)) {
        *problem = Problem::binary;
        return std::nullopt;
    }
    return text;
}

QStringList textLines(const QString& text)
{
    QStringList lines;
    // U+2028 and U+2029 have to split here, since collapsedPlainText counts them as whitespace and
    // would join the lines they separate.
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n|\u2028|\u2029")))) {
        const QString line = collapsedPlainText(raw);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// ---- Markdown ----

QString stripInlineMarkdown(QString s)
{
    // The order of the replacements matters. Images go before links, because the link pattern also
    // fits inside "![a](b)" and would leave "!a" behind.
    static const QRegularExpression image(QStringLiteral(R"(!\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression refLink(QStringLiteral(R"(\[([^\]]*)\]\[[^\]]*\])"));
    static const QRegularExpression autolink(QStringLiteral(R"(<((?:https?|mailto):[^>\s]+)>)"));
    static const QRegularExpression html(QStringLiteral(R"(</?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?/?>)"));
    // A marker goes if one side of it is not a word character, so "snake_case" and "2*3" keep
    // theirs while "*word*" loses both. \w is ASCII here, so the stars in "节奏**很重要**吧" go as well.
    static const QRegularExpression emphasis(QStringLiteral(R"((?<![\w\\])[*_]{1,3}|[*_]{1,3}(?![\w]))"));
    static const QRegularExpression strike(QStringLiteral("~~"));
    static const QRegularExpression code(QStringLiteral("`+"));
    static const QRegularExpression escaped(QStringLiteral(R"(\\([\\`*_{}\[\]()#+\-.!~|<>]))"));
    s.replace(image, QStringLiteral("\\1"));
    s.replace(link, QStringLiteral("\\1"));
    s.replace(refLink, QStringLiteral("\\1"));
    s.replace(autolink, QStringLiteral("\\1"));
    s.replace(html, QString());
    s.replace(strike, QString());
    s.replace(code, QString());
    s.replace(emphasis, QString());
    // Escapes are resolved last: in "\*word" the backslash shields the star from the emphasis
    // pattern, and only then is it dropped.
    s.replace(escaped, QStringLiteral("\\1"));
    return collapsedPlainText(s);
}

// Goes line by line with two pieces of state: the open paragraph, which collects wrapped lines,
// and inCode. Whatever starts or ends a block flushes the paragraph first, so the lines keep the
// order of the document.
QStringList markdownLines(const QString& text)
{
    static const QRegularExpression fence(QStringLiteral(R"(^\s{0,3}(```|~~~))"));
    // Needs a space or the end of the line after the hashes, so "#tag" stays text. The closing
    // hashes of "## Title ##" are left out of the capture.
    static const QRegularExpression heading(QStringLiteral(R"(^\s{0,3}#{1,6}(?:\s+|$)(.*?)(?:\s+#+\s*)?$)"));
    static const QRegularExpression setext(QStringLiteral(R"(^\s{0,3}(=+|-+)\s*$)"));
    static const QRegularExpression rule(QStringLiteral(R"(^\s{0,3}([-*_])(\s*\1){2,}\s*$)"));
    static const QRegularExpression quote(QStringLiteral(R"(^\s{0,3}>\s?)"));
    static const QRegularExpression list(QStringLiteral(R"(^\s*(?:[-*+]|\d{1,9}[.)])\s+(?:\[[ xX]\]\s+)?)"));
    static const QRegularExpression reference(QStringLiteral(R"(^\s{0,3}\[[^\]]+\]:\s)"));

    QStringList lines;
    QString paragraph;
    auto endParagraph = [&] {
        if (!paragraph.isEmpty())
            lines.append(paragraph);
        paragraph.clear();
    };
    bool inCode = false;
    // \r\n comes first in the pattern: taken as two breaks it would yield a blank line in between
    // and end each paragraph after one line.
    for (QString raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (fence.match(raw).hasMatch()) {
            endParagraph();
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            // Code is kept as it stands, a line each.
            const QString line = collapsedPlainText(raw);
            if (!line.isEmpty())
                lines.append(line);
            continue;
        }
        // One pass removes one level of quoting, so "> > text" needs two. It runs before the tests
        // below so that headings and lists inside a quote are recognised.
        while (quote.match(raw).hasMatch())
            raw.remove(quote);
        if (raw.trimmed().isEmpty()) {
            endParagraph();
            continue;
        }
        if (reference.match(raw).hasMatch())
            continue;
        if (const QRegularExpressionMatch m = heading.match(raw); m.hasMatch()) {
            endParagraph();
            const QString line = stripInlineMarkdown(m.captured(1));
            if (!line.isEmpty())
                lines.append(line);
            continue;
        }
        // "Title" over "=====" or "-----" is a heading too; the underline carries no words.
        if (setext.match(raw).hasMatch() && (!paragraph.isEmpty() || raw.contains(u'='))) {
            endParagraph();
            continue;
        }
        // Tested before list items, since "- - -" also fits the list pattern and would become an
        // item reading "- -".
        if (rule.match(raw).hasMatch()) {
            endParagraph();
            continue;
        }
        if (const QRegularExpressionMatch m = list.match(raw); m.hasMatch()) {
            endParagraph();
            // The item stays open as the paragraph so that wrapped lines join it. Marker and
            // checkbox fall away: "3. [x] Cut the intro" becomes "Cut the intro".
            paragraph = stripInlineMarkdown(raw.mid(m.capturedEnd()));
            continue;
        }
        paragraph = joinParts(paragraph, stripInlineMarkdown(raw));
    }
    endParagraph();
    return lines;
}

// ---- zip documents ----

// One entry of a zip held in memory, never more than maxBytes of it inflated. libzip (with bzip2 and
// libcrypto behind it) sits in a module opened with the first document imported, not at start-up.
std::optional<QByteArray> zipEntry(const QByteArray& archive, const char* name, qint64 maxBytes, Problem* problem)
{
    using Read = bool (*)(const QByteArray& archive, const char* name, qint64 maxBytes, QByteArray* out, Problem* problem);
    QString error;
    // Read must match the function the module exports exactly, since the cast keeps the compiler
    // from checking it.
    const auto read = reinterpret_cast<Read>(LazyModule::resolve(QStringLiteral("veduded-zip"), "veduded_zip_entry", &error));
    if (!read) {
        *problem = Problem::unreadable;   // the document may be fine; this program cannot read it now
        return std::nullopt;
    }
    QByteArray bytes;
    if (!read(archive, name, maxBytes, &bytes, problem))
        return std::nullopt;
    return bytes;
}

// Elements are matched by namespace URI, because the prefix in front of a name is the document's
// own choice.
constexpr auto wordNs = QLatin1StringView("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
constexpr auto odfTextNs = QLatin1StringView("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
constexpr auto odfOfficeNs = QLatin1StringView("urn:oasis:names:tc:opendocument:xmlns:office:1.0");

// Paragraph texts of a WordprocessingML body: w:t runs, tabs and breaks as spaces, deleted text skipped.
std::optional<QStringList> docxParagraphs(const QByteArray& xml, Problem* problem)
{
    // paragraphDepth lets a paragraph nest in another, as text boxes do: only the outermost one
    // clears and ends the text, so the inner words join its line. inText limits the text to w:t,
    // which leaves out the whitespace between elements and deleted runs, as those use w:delText.
    QXmlStreamReader reader(xml);
    QStringList lines;
    QString paragraph;
    int paragraphDepth = 0;
    bool inText = false;
    qint64 total = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == wordNs) {
            const QStringView n = reader.name();
            if (n == u"p") {
                if (paragraphDepth++ == 0)
                    paragraph.clear();
            } else if (n == u"t") {
                inText = true;
            } else if (n == u"tab" || n == u"br" || n == u"cr") {
                paragraph += QLatin1Char(' ');
            }
        } else if (reader.isEndElement() && reader.namespaceUri() == wordNs) {
            const QStringView n = reader.name();
            if (n == u"t") {
                inText = false;
            } else if (n == u"p" && paragraphDepth > 0 && --paragraphDepth == 0) {
                const QString line = collapsedPlainText(paragraph);
                if (!line.isEmpty())
                    lines.append(line);
            }
        } else if (reader.isCharacters() && inText && paragraphDepth > 0) {
            paragraph += reader.text();
            total += reader.text().size();
            // total counts UTF-16 units over all paragraphs, two bytes each, so the limit holds
            // for the decoded text as a whole and stops the loop early.
            if (total * 2 > ScriptImporter::maxTextBytes) {
                *problem = Problem::tooLarge;
                return std::nullopt;
            }
        }
    }
    // atEnd() is also true after a parse error, so without this check a damaged document would
    // come out as a shorter one.
    if (reader.hasError()) {
        *problem = Problem::brokenXml;
        return std::nullopt;
    }
    return lines;
}

// Paragraphs and headings of an OpenDocument text body; notes and annotations are not read aloud.
std::optional<QStringList> odtParagraphs(const QByteArray& xml, Problem* problem)
{
    QXmlStreamReader reader(xml);
    QStringList lines;
    QString paragraph;
    int paragraphDepth = 0;
    // Above zero while inside a note or annotation. Each element opened there adds one and each
    // end takes one off, so a note with a citation inside goes 1, 2, 1, 0, and the paragraph
    // around it then carries on.
    int skipDepth = 0;
    qint64 total = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView ns = reader.namespaceUri();
            const QStringView n = reader.name();
            if (skipDepth > 0 || (ns == odfTextNs && n == u"note") || (ns == odfOfficeNs && n == u"annotation")) {
                ++skipDepth;
            } else if (ns == odfTextNs && (n == u"p" || n == u"h")) {
                if (paragraphDepth++ == 0)
                    paragraph.clear();
            } else if (ns == odfTextNs && n == u"s") {
                // A missing or unreadable count becomes 1 and 50000 becomes 1000, which bounds the
                // memory; collapsedPlainText leaves one space of them anyway.
                const int count = std::clamp(reader.attributes().value(QString(odfTextNs), QStringLiteral("c")).toInt(), 1, 1000);
                paragraph += QString(count, QLatin1Char(' '));
            } else if (ns == odfTextNs && (n == u"tab" || n == u"line-break")) {
                paragraph += QLatin1Char(' ');
            }
        } else if (reader.isEndElement()) {
            const QStringView ns = reader.namespaceUri();
            const QStringView n = reader.name();
            if (skipDepth > 0) {
                --skipDepth;
            } else if (ns == odfTextNs && (n == u"p" || n == u"h") && paragraphDepth > 0 && --paragraphDepth == 0) {
                const QString line = collapsedPlainText(paragraph);
                if (!line.isEmpty())
                    lines.append(line);
            }
        } else if (reader.isCharacters() && paragraphDepth > 0 && skipDepth == 0) {
            paragraph += reader.text();
            total += reader.text().size();
            if (total * 2 > ScriptImporter::maxTextBytes) {
                *problem = Problem::tooLarge;
                return std::nullopt;
            }
        }
    }
    if (reader.hasError()) {
        *problem = Problem::brokenXml;
        return std::nullopt;
    }
    return lines;
}

// ---- captions ----

struct CaptionCue {
    // Both times or neither: a cue never carries a start without a usable end.
    std::optional<std::pair<double, double>> times;
    QString text;
};

std::optional<double> captionTime(const QString& text, bool vtt)
{
    // SubRip writes "00:01:02,345"; WebVTT "01:02.345" or "00:01:02.345". Readers of both meet a dot or
    // a comma in the wild, so either is taken.
    static const QRegularExpression form(QStringLiteral(R"(^(?:(\d{1,9}):)?(\d{1,2}):(\d{1,2})[,.](\d{1,3})$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    if (!vtt && m.captured(1).isEmpty())
        return std::nullopt;
    // A double because the pattern allows nine digits of hours, and 999999999 * 3600 does not fit
    // an int.
    const double hours = m.captured(1).isEmpty() ? 0 : m.captured(1).toDouble();
    const int minutes = m.captured(2).toInt();
    const int seconds = m.captured(3).toInt();
    if (minutes > 59 || seconds > 59)
        return std::nullopt;
    // Padded on the right, since the digits are a decimal fraction: ",5" becomes 500 and means
    // half a second, not 5 ms. "00:01:02,345" yields 60 + 2 + 0.345 = 62.345.
    QString fraction = m.captured(4);
    while (fraction.size() < 3)
        fraction.append(QLatin1Char('0'));
    return hours * 3600 + minutes * 60 + seconds + fraction.toInt() / 1000.0;
}

QString cueText(const QStringList& lines, bool vtt)
{
    static const QRegularExpression tags(QStringLiteral(R"(<[^>]*>)"));
    static const QRegularExpression assOverrides(QStringLiteral(R"(\{\\[^}]*\})"));
    QString joined;
    for (QString line : lines) {
        // Tags go before the entities are decoded, so escaped angle brackets end up as visible
        // text instead of being removed as a tag.
        line.remove(tags);
        line.remove(assOverrides);
        if (vtt) {
            line.replace(QLatin1String("&lt;"), QLatin1String("<"));
            line.replace(QLatin1String("&gt;"), QLatin1String(">"));
            line.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
            line.replace(QLatin1String("&lrm;"), QString());
            line.replace(QLatin1String("&rlm;"), QString());
            // Comes last, so that an escaped ampersand followed by "lt;" is not decoded a second
            // time into an angle bracket.
            line.replace(QLatin1String("&amp;"), QLatin1String("&"));
        }
        joined = joinParts(joined, collapsedPlainText(line));
    }
    return joined;
}

// Cues in file order; a block whose time line does not read keeps its text without times.
QList<CaptionCue> captionCues(const QString& text, bool vtt, bool* headerOk)
{
    QList<QStringList> blocks;
    QStringList current;
    // Blank lines separate the cues, so \r\n must count as one break here; taken as two it would
    // put each line in a block of its own.
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (raw.trimmed().isEmpty()) {
            if (!current.isEmpty())
                blocks.append(current);
            current.clear();
        } else {
            current.append(raw);
        }
    }
    if (!current.isEmpty())
        blocks.append(current);

    *headerOk = true;
    // The whole header block goes, with any lines directly under the header. Without a proper
    // header the first block stays and is read as a cue, so its words are not lost.
    if (vtt) {
        static const QRegularExpression header(QStringLiteral(R"(^\x{FEFF}?WEBVTT(?:[ \t].*)?$)"));
        if (blocks.isEmpty() || !header.match(blocks.first().first()).hasMatch())
            *headerOk = false;
        else
            blocks.removeFirst();
    }

    QList<CaptionCue> cues;
    for (const QStringList& block : blocks) {
        if (vtt) {
            const QString first = block.first().trimmed();
            if (first.startsWith(QLatin1String("NOTE")) || first == QLatin1String("STYLE")
                || first == QLatin1String("REGION"))
                continue;
        }
        // The time line is the first line with an arrow (SubRip: after the number; WebVTT: after an id).
        qsizetype arrowLine = -1;
        // Only the first two lines are searched, so an arrow further down in the caption's words
        // is not taken for a time line.
        for (qsizetype i = 0; i < std::min<qsizetype>(block.size(), 2); ++i) {
            if (block.at(i).contains(QLatin1String("-->"))) {
                arrowLine = i;
                break;
            }
        }
        CaptionCue cue;
        QStringList textLines;
        if (arrowLine >= 0) {
            const QString line = block.at(arrowLine);
            const qsizetype arrow = line.indexOf(QLatin1String("-->"));
            QString endPart = line.mid(arrow + 3).trimmed();
            // WebVTT puts cue settings after the end time; SubRip sometimes puts coordinates there.
            endPart = endPart.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
            const std::optional<double> start = captionTime(line.left(arrow), vtt);
            const std::optional<double> end = captionTime(endPart, vtt);
            if (start && end && *end >= *start)
                cue.times = std::make_pair(*start, *end);
            textLines = block.mid(arrowLine + 1);
        } else {
            // With no time line, a leading number is taken for the SubRip counter and dropped,
            // while a WebVTT block keeps all its lines.
            static const QRegularExpression number(QStringLiteral(R"(^\s*\d+\s*$)"));
            textLines = block;
            if (!vtt && number.match(textLines.first()).hasMatch())
                textLines.removeFirst();
        }
        cue.text = cueText(textLines, vtt);
        // Drops only cues with times but no words. An empty one without times is kept, since
        // captionScript needs it to see that the timing is broken.
        if (!cue.text.isEmpty() || !cue.times)
            cues.append(cue);
    }
    return cues;
}

// Keeps every caption text, but the rhythm map is all or nothing: one missing time, one start
// earlier than the cue before or a bad header drops the map, and the script comes back with
// brokenTimes.
ScriptImporter::Result captionScript(const QString& text, bool vtt, const QString& title)
{
    bool headerOk = true;
    const QList<CaptionCue> cues = captionCues(text, vtt, &headerOk);
    QStringList lines;
    RhythmMap map;
    bool timesOk = headerOk;
    double lastStart = -1;
    for (const CaptionCue& cue : cues) {
        if (cue.text.isEmpty()) {
            if (!cue.times)
                timesOk = false;
            continue;
        }
        if (!cue.times || cue.times->first < lastStart) {
            timesOk = false;
        } else {
            lastStart = cue.times->first;
            // Runs before the line is appended, so lines.size() is the index that line will have:
            // 0 for the first, 1 for the second.
            map.segments.append(Segment{lines.size(), cue.times->first, cue.times->second, cue.text, 1.0, std::nullopt});
            // The latest end, which need not be the last cue's: cues of 1 to 9 and 2 to 5 seconds
            // give 9.
            map.totalDuration = std::max(map.totalDuration, cue.times->second);
        }
        lines.append(cue.text);
    }
    ScriptImporter::Result result;
    if (lines.isEmpty()) {
        result.problem = Problem::noText;
        return result;
    }
    Script script(title, lines);
    if (timesOk) {
        map.createdAt = QDateTime::currentDateTimeUtc();
        script.rhythm = map;
    } else {
        // The script is still set below, so callers have to look at script and problem separately.
        result.problem = Problem::brokenTimes;
    }
    result.script = script;
    return result;
}

// Cuts only the last suffix: "talk.v2.srt" gives "talk.v2". A name like ".srt" has nothing before
// the dot and gets the untitled text.
QString titleFor(const QString& fileName)
{
    const QString base = collapsedPlainText(QFileInfo(fileName).completeBaseName());
    return base.isEmpty() ? L(L10nKey::untitledScript) : base;
}

} // namespace

std::optional<QString> ScriptImporter::decodeText(const QByteArray& bytes, Problem* problem)
{
    return decodeWith(bytes, true, problem);
}

// Has to stay in step with the suffixes in kindOf; they are lower case and without the dot.
QStringList ScriptImporter::knownSuffixes()
{
    return {QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("md"), QStringLiteral("markdown"),
            QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("srt"), QStringLiteral("vtt")};
}

// A known suffix wins, and the content is looked at only without one. A zip counts as OpenDocument
// if it opens with the uncompressed mimetype entry: 30 bytes of header, 8 of name and 39 of
// content end at byte 77, within the 128 that importBytes passes. Any other zip is tried as docx.
ScriptImporter::Kind ScriptImporter::kindOf(const QString& fileName, const QByteArray& head)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown"))
        return Kind::markdown;
    if (suffix == QLatin1String("docx"))
        return Kind::docx;
    if (suffix == QLatin1String("odt"))
        return Kind::odt;
    if (suffix == QLatin1String("srt"))
        return Kind::srt;
    if (suffix == QLatin1String("vtt"))
        return Kind::vtt;
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("text"))
        return Kind::text;
    // No telling suffix: the content decides.
    if (head.startsWith("PK\x03\x04"))
        return head.contains("mimetypeapplication/vnd.oasis.opendocument.text") ? Kind::odt : Kind::docx;
    if (head.startsWith("WEBVTT") || head.startsWith("\xEF\xBB\xBFWEBVTT"))
        return Kind::vtt;
    return Kind::text;
}

ScriptImporter::Result ScriptImporter::importBytes(const QByteArray& bytes, const QString& fileName)
{
    Result result;
    const Kind kind = kindOf(fileName, bytes.left(128));
    const QString title = titleFor(fileName);
    Problem problem = Problem::none;
    std::optional<QStringList> lines;

    switch (kind) {
    case Kind::text:
    case Kind::markdown:
    case Kind::srt:
    case Kind::vtt: {
        // Checked here too, since bytes can come in without importFile. For zip formats the limit
        // goes to zipEntry and applies to the unpacked entry.
        if (bytes.size() > maxTextBytes) {
            result.problem = Problem::tooLarge;
            return result;
        }
        // WebVTT is UTF-8 by definition; the others come from every kind of editor.
        const std::optional<QString> text = decodeWith(bytes, kind != Kind::vtt, &problem);
        if (!text) {
            result.problem = problem;
            return result;
        }
        if (kind == Kind::srt || kind == Kind::vtt)
            return captionScript(*text, kind == Kind::vtt, title);
        lines = kind == Kind::markdown ? markdownLines(*text) : textLines(*text);
        break;
    }
    case Kind::docx:
    case Kind::odt: {
        const std::optional<QByteArray> xml =
            zipEntry(bytes, kind == Kind::docx ? "word/document.xml" : "content.xml", maxTextBytes, &problem);
        if (!xml) {
            result.problem = problem;
            return result;
        }
        lines = kind == Kind::docx ? docxParagraphs(*xml, &problem) : odtParagraphs(*xml, &problem);
        if (!lines) {
            result.problem = problem;
            return result;
        }
        break;
    }
    }

    if (!lines || lines->isEmpty()) {
        result.problem = Problem::noText;
        return result;
    }
    result.script = Script(title, *lines);
    return result;
}

ScriptImporter::Result ScriptImporter::importFile(const QString& path)
{
    Result result;
    const QFileInfo info(path);
    // Only regular files: a named pipe or a device would block or never end.
    if (!info.isFile()) {
        result.problem = Problem::unreadable;
        return result;
    }
    if (info.size() > maxTextBytes) {
        result.problem = Problem::tooLarge;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.problem = Problem::unreadable;
        return result;
    }
    // One byte over the limit is enough to notice a file that grew after the size check, without
    // reading all of it.
    const QByteArray bytes = file.read(maxTextBytes + 1);
    // read() may return the bytes it got before a failure, so without this check a cut-off file
    // could be imported as complete.
    if (file.error() != QFileDevice::NoError) {
        result.problem = Problem::unreadable;
        return result;
    }
    if (bytes.size() > maxTextBytes) {
        result.problem = Problem::tooLarge;
        return result;
    }
    return importBytes(bytes, info.fileName());
}

// There is no default case, so compilers can warn about a Problem without a text. The last return
// covers values outside the enum.
QString ScriptImporter::problemText(Problem problem, const QString& fileName)
{
    switch (problem) {
    case Problem::none:
        return {};
    case Problem::unreadable:
        return L(L10nKey::importUnreadable, {fileName});
    case Problem::tooLarge:
        return L(L10nKey::importTooLarge, {fileName});
    case Problem::brokenArchive:
        return L(L10nKey::importBrokenArchive, {fileName});
    case Problem::brokenXml:
        return L(L10nKey::importBrokenXml, {fileName});
    case Problem::invalidText:
        return L(L10nKey::importInvalidText, {fileName});
    case Problem::binary:
        return L(L10nKey::importBinary, {fileName});
    case Problem::noText:
        return L(L10nKey::importNoText, {fileName});
    case Problem::brokenTimes:
        return L(L10nKey::importBrokenTimes, {fileName});
    }
    return {};
}
