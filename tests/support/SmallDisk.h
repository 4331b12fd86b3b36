#pragma once

#include <QString>

// A real, tiny filesystem for full-disk tests: a 64 KB tmpfs mounted on a fresh directory, unmounted when
// the object goes. Mounting needs root (the test runner runs as root); where it is not permitted,
// isMounted() is false and skipReason() says why, for QSKIP.
class SmallDisk {
public:
    explicit SmallDisk(const QString& mountPoint, int sizeKilobytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_mountPoint; }

    // Fills the disk with a filler file until nothing is free, then gives back freeBytes (tmpfs counts
    // whole 4 KB pages). Returns false when the disk could not be filled.
    bool fillLeaving(qint64 freeBytes);
    // Removes the filler again.
    void drain();
    qint64 freeBytes() const;

private:
    QString m_mountPoint;
    QString m_skipReason;
    bool m_mounted = false;
};
