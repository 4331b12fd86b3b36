/*
 * Lets a test read only what the log gained after a remembered byte offset. logSize() gives that
 * offset, and both it and the later read flush the logger first, so buffered lines are neither
 * missed nor counted as new.
 */
#include "LogTail.h"

#include "log/LumoraLogger.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QByteArray logBytesSince(qint64 start)
{
    LumoraLogger::shared().flush();
    QFile f(LumoraLogger::logPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(start);
    return f.readAll();
}

} // namespace

qint64 logSize()
{
    LumoraLogger::shared().flush();
    return QFileInfo(LumoraLogger::logPath()).size();
}

QStringList logMessagesSince(qint64 start)
{
    static const QRegularExpression line(QStringLiteral(R"(^\[[^\]]+\] (?:DEBUG|INFO |WARN |ERROR) \S+:\d+ (.*)$)"));
    QStringList out;
    for (const QString& raw : QString::fromUtf8(logBytesSince(start)).split(u'\n', Qt::SkipEmptyParts)) {
        const auto m = line.match(raw);
        // A line in another format is kept whole rather than dropped.
        out.append(m.hasMatch() ? m.captured(1) : raw);
    }
    return out;
}

QString LogTail::raw() const
{
    return QString::fromUtf8(logBytesSince(m_start));
}
