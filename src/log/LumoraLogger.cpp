#include "log/LumoraLogger.h"

#include "log/LogPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifndef VEDUDED_VERSION
#define VEDUDED_VERSION ""
#endif

struct LumoraLogger::Impl {
    QString path;

    std::mutex mutex;
    std::condition_variable linesQueued;
    std::condition_variable linesWritten;
    std::vector<QByteArray> pending;
    quint64 queuedCount = 0;
    quint64 writtenCount = 0;
    bool stopping = false;
    // Set once the writer has drained and left at program end: later lines are written by their callers.
    bool direct = false;
    std::thread writer;

    QByteArray encodedPath;

    // Opened, appended and closed per batch; append mode never truncates, and a file that cannot be
    // opened loses these lines only. Plain stdio rather than QFile: a QObject made on this thread would
    // tie it to Qt's thread bookkeeping, which is torn down while exit handlers still run.
    void append(const std::vector<QByteArray>& lines) const
    {
        std::FILE* file = std::fopen(encodedPath.constData(), "ab");
        if (!file)
            return;
        for (const QByteArray& line : lines)
            std::fwrite(line.constData(), 1, size_t(line.size()), file);
        std::fclose(file);
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            linesQueued.wait(lock, [this] { return stopping || !pending.empty(); });
            if (pending.empty()) {
                direct = true;
                return;
            }
            std::vector<QByteArray> batch;
            batch.swap(pending);
            const quint64 upTo = queuedCount;
            lock.unlock();
            append(batch);
            lock.lock();
            writtenCount = upTo;
            linesWritten.notify_all();
        }
    }

    // Runs at normal program end: everything queued reaches the file before the process goes.
    void drainAndStop()
    {
        {
            std::lock_guard lock(mutex);
            if (direct || stopping)
                return;
            stopping = true;
        }
        linesQueued.notify_one();
        if (writer.joinable())
            writer.join();
        linesWritten.notify_all();
    }
};

namespace {

// "2025-03-14T09:26:53.123Z". Made without QDateTime, which may already be torn down when static
// destructors log at program end.
QByteArray utcTimestamp()
{
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{now - day};
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                                int(time.minutes().count()), int(time.seconds().count()),
                                int(time.subseconds().count()));
    return QByteArray(text, qBound(0, n, int(sizeof text) - 1));
}

QByteArray fileNameOf(const char* file)
{
    if (!file)
        return {};
    const char* name = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return QByteArray(name);
}

} // namespace

LumoraLogger& LumoraLogger::shared()
{
    // Never destroyed: static destructors and exit handlers may still log.
    static LumoraLogger* instance = new LumoraLogger;
    return *instance;
}

LumoraLogger::LumoraLogger()
    : d(new Impl)
{
    systemLogOpen();
    const QString folder = logFolderPath();
    QDir().mkpath(folder);   // an existing folder is fine; a failure only costs the file lines
    d->path = folder + QStringLiteral("/LumoraVeduded.log");
    d->encodedPath = QFile::encodeName(d->path);
    d->writer = std::thread([this] { d->run(); });

    std::atexit([] { shared().d->drainAndStop(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { shared().flush(); });

    const QChar dot(0x00B7);
    const QString banner = QStringLiteral("=========== Session start ") + dot + QStringLiteral(" v") + appVersion()
        + QLatin1Char(' ') + dot + QLatin1Char(' ') + logOsText() + QStringLiteral(" ===========");
    const std::source_location here = std::source_location::current();
    log(Level::info, banner, here.file_name(), int(here.line()));
}

LumoraLogger::~LumoraLogger()
{
    d->drainAndStop();
    delete d;
}

void LumoraLogger::log(Level level, const QString& message, const char* file, int line)
{
    const QByteArray text = message.toUtf8();
    QByteArray record;
    record.reserve(text.size() + 64);
    record += '[';
    record += utcTimestamp();
    record += "] ";
    record += levelRawValue(level).toLatin1();
    record += ' ';
    record += fileNameOf(file);
    record += ':';
    record += QByteArray::number(line);
    record += ' ';
    record += text;
    record += '\n';

    systemLogWrite(level, text);

    std::unique_lock lock(d->mutex);
    if (d->direct) {
        // The writer is gone (program ending); the lock keeps these lines whole and in order.
        d->append({record});
        return;
    }
    d->pending.push_back(std::move(record));
    ++d->queuedCount;
    lock.unlock();
    d->linesQueued.notify_one();
}

void LumoraLogger::flush()
{
    std::unique_lock lock(d->mutex);
    const quint64 target = d->queuedCount;
    d->linesWritten.wait(lock, [this, target] { return d->direct || d->writtenCount >= target; });
}

QString LumoraLogger::levelRawValue(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("DEBUG");
    case Level::info: return QStringLiteral("INFO ");
    case Level::warn: return QStringLiteral("WARN ");
    case Level::error: return QStringLiteral("ERROR");
    }
    return QStringLiteral("INFO ");
}

QString LumoraLogger::logPath()
{
    return logFolderPath() + QStringLiteral("/LumoraVeduded.log");
}

QString LumoraLogger::appVersion()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(VEDUDED_VERSION);
    return version.isEmpty() ? QStringLiteral("?") : version;
}

void logDebug(const QString& message, std::source_location where)
{
    LumoraLogger::shared().log(LumoraLogger::Level::debug, message, where.file_name(), int(where.line()));
}

void logInfo(const QString& message, std::source_location where)
{
    LumoraLogger::shared().log(LumoraLogger::Level::info, message, where.file_name(), int(where.line()));
}

void logWarn(const QString& message, std::source_location where)
{
    LumoraLogger::shared().log(LumoraLogger::Level::warn, message, where.file_name(), int(where.line()));
}

void logError(const QString& message, std::source_location where)
{
    LumoraLogger::shared().log(LumoraLogger::Level::error, message, where.file_name(), int(where.line()));
}

QString LumoraLogger::ensureLogFileForOpening()
{
    const QString path = logPath();
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // NewOnly: should the logger create the file meanwhile, its lines are never overwritten.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.write(QStringLiteral("(Lumora 还没产生日志)").toUtf8());
    }
    return path;
}
