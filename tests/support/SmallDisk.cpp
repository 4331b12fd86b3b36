/*
 * Mounts a small tmpfs and controls how much of it is free. The constructor runs mount and records
 * success or a reason; fillLeaving() grows one filler file until writes fail and then shortens it,
 * and drain() deletes that file. The destructor unmounts only what the constructor mounted.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString fillerPath(const QString& mountPoint)
{
    return QDir(mountPoint).filePath(QStringLiteral(".filler"));
}

} // namespace

SmallDisk::SmallDisk(const QString& mountPoint, int sizeKilobytes)
    : m_mountPoint(mountPoint)
{
    QDir().mkpath(mountPoint);
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1k").arg(sizeKilobytes), QStringLiteral("tmpfs"),
                                          mountPoint});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        m_skipReason = QStringLiteral("a small tmpfs cannot be mounted here (needs root and mount permission): ")
                       + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed() + mount.errorString();
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    QProcess umount;
    umount.start(QStringLiteral("umount"), {m_mountPoint});
    umount.waitForFinished(30000);
}

bool SmallDisk::fillLeaving(qint64 freeBytes)
{
    const QByteArray path = QFile::encodeName(fillerPath(m_mountPoint));
    // O_APPEND lets a repeated call go on from an existing filler instead of overwriting its
    // start.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // A last partial page may still fit.
    while (::write(fd, block.constData(), 1) > 0) {
    }
    // Read errno before another call can change it: only a full disk counts, not some other write
    // error.
    const bool full = errno == ENOSPC;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = full && size >= freeBytes;
    // With a 65536 byte filler, leaving 4096 cuts it to 61440 and gives back one 4 KB page.
    if (ok && freeBytes > 0)
        ok = ::ftruncate(fd, size - freeBytes) == 0;
    ::close(fd);
    return ok;
}

void SmallDisk::drain()
{
    QFile::remove(fillerPath(m_mountPoint));
}

qint64 SmallDisk::freeBytes() const
{
    QStorageInfo info(m_mountPoint);
    info.refresh();
    return info.bytesAvailable();
}
