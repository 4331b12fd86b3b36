#pragma once

#include "model/Script.h"
#include "model/ScriptJsonReader.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// What identifies one version of a file on disk without reading it. The change time moves on every write
// and cannot be set back by a program, so a file rewritten in place with its old size and modification
// time still reads as changed.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool regular = false;
    bool operator==(const FileIdentity&) const = default;

    // Follows links, as the store's reads do; nothing when the path cannot be examined.
    static std::optional<FileIdentity> of(const QString& path);
};

// The start-up list of a scripts folder kept between runs, so that files unchanged since the last run are
// listed without being read and checked again. One entry per script file the store took; a file it
// refused has no entry and is read again at every start.
namespace ScriptListingCache {

struct Entry {
    QString fileName;   // within the scripts folder
    FileIdentity identity;
    Script script;      // id, title, lines and dates; never a map
    ScriptJsonReader::MapInFile map = ScriptJsonReader::MapInFile::none;
};

QByteArray encode(const std::vector<Entry>& entries);
// Nothing unless the bytes are a whole, undamaged listing of this version, written on a machine of the same
// byte order: a damaged or foreign file is dropped as a whole, never taken in part.
std::optional<std::vector<Entry>> decode(const QByteArray& bytes);
// The whole file for a payload, header and hash included: encode() is framed(its payload). Lets a fuzzer
// reach the payload reader past the hash.
QByteArray framed(const QByteArray& payload);

} // namespace ScriptListingCache
