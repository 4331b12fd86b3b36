#pragma once

#include <QString>
#include <QStringList>

// Reads back what the application log wrote (after flushing it).
qint64 logSize();
// The messages written since the byte offset start, without timestamp, level and source.
QStringList logMessagesSince(qint64 start);

// The log written since construction.
class LogTail {
public:
    LogTail() : m_start(logSize()) {}

    QStringList messages() const { return logMessagesSince(m_start); }
    QString text() const { return messages().join(u'\n'); }
    QString raw() const;   // whole lines, timestamps and levels included

private:
    qint64 m_start = 0;
};
