#pragma once

#include "model/Script.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// Decodes the script file form in one pass over its UTF-8 bytes, straight into the records, without a
// QJsonDocument in between. It takes and refuses exactly what the QJsonDocument decoder does (Qt's
// leniencies included: ".5", "1.", unknown escapes such as "\q", lone "\uD800", one UTF-8 BOM) so that a
// file one build opens the other opens too, with the same values. One difference: QJsonDocument drops a
// leading U+FEFF from a string value written without escapes; the reader keeps it, as the writer wrote it.
class ScriptJsonReader {
public:
    static std::optional<Script> read(const QByteArray& bytes);

    // What a file holds of its rhythm map, for a list that leaves maps in their files.
    enum class MapInFile { none, empty, withSegments };
    // read() without building the rhythm map: the map is checked exactly as read() checks it, so the same
    // files are taken and refused, but the script comes back without it and *map says what there is.
    static std::optional<Script> readListing(const QByteArray& bytes, MapInFile* map);

    // The decoder the reader replaced, built on QJsonDocument; kept so the two can be checked against
    // each other. Defined in Script.cpp.
    static std::optional<Script> readWithQJsonDocument(const QByteArray& bytes);

    // operator== and, beyond it, the sign of every zero: the two decoders must agree bit for bit.
    static bool identical(const std::optional<Script>& a, const std::optional<Script>& b);
    // identical(), allowing the one difference: a string of ours may be the reference's behind one U+FEFF.
    static bool agreesWithQJsonDocument(const std::optional<Script>& ours, const std::optional<Script>& reference);
};

// The value forms both decoders check, defined in Script.cpp.
std::optional<QDateTime> scriptDateFromText(const QString& text);
std::optional<QUuid> scriptIdFromText(const QString& text);
