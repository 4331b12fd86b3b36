/*
 * Writes to a temporary file that commit() renames over path, or drops once cancelWriting() has
 * been called.
 */
#include "model/WholeFile.h"

#include <QSaveFile>

bool writeFileWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}
