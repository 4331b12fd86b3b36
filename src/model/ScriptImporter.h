#pragma once

#include "model/Script.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a script from a file another program wrote: plain text, Markdown, .docx, .odt, .srt, .vtt.
// Each paragraph becomes a line, blank lines drop, the title is the file's base name. Captions bring a
// rhythm map made from their cue times. Nothing here writes anywhere.
class ScriptImporter {
public:
    enum class Problem {
        none,
        unreadable,     // the file cannot be opened or read
        tooLarge,       // over maxTextBytes of text (or a zip entry that would inflate past it)
        brokenArchive,  // a .docx/.odt that is not a readable zip, or lacks its document part
        brokenXml,      // the document part is not well-formed XML
        invalidText,    // not UTF-8, UTF-16 with a byte-order mark, nor GB18030
        binary,         // control bytes: not text at all
        noText,         // readable, but no line of text in it
        brokenTimes,    // captions whose times do not read: lines imported, no rhythm map
    };

    struct Result {
        std::optional<Script> script;   // set when lines were read (also with brokenTimes)
        Problem problem = Problem::none;
    };

    enum class Kind { text, markdown, docx, odt, srt, vtt };

    static constexpr qint64 maxTextBytes = 50LL * 1024 * 1024;

    static Result importFile(const QString& path);
    // The same on bytes in memory; kind from the file name's suffix (content decides for an unknown one).
    static Result importBytes(const QByteArray& bytes, const QString& fileName);

    static Kind kindOf(const QString& fileName, const QByteArray& head);
    // The suffixes the open dialog offers, without dots.
    static QStringList knownSuffixes();

    // The message for a problem, in the user's language, naming the file.
    static QString problemText(Problem problem, const QString& fileName);

    // Text decoding used for plain text, Markdown and SubRip: UTF-8 (byte-order mark or not), UTF-16 with a
    // byte-order mark, GB18030 where UTF-8 fails.
    static std::optional<QString> decodeText(const QByteArray& bytes, Problem* problem);
};
