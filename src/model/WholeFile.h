#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path through QSaveFile, with the final flush checked before the rename: a short
// write can "succeed" into the buffer, and a failed one must leave any old file as it was.
bool writeFileWhole(const QString& path, const QByteArray& bytes);
