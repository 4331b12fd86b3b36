#pragma once

#include <QString>
#include <source_location>

// Appends one line per call to the log file on a background thread and mirrors it to syslog.
class LumoraLogger {
public:
    enum class Level { debug, info, warn, error };

    static LumoraLogger& shared();

    // Returns at once; the file write happens on the writer thread in call order.
    void log(Level level, const QString& message, const char* file, int line);

    // Blocks until every queued line is on disk (also run at normal exit).
    void flush();

    static QString levelRawValue(Level level);   // "DEBUG", "INFO ", "WARN ", "ERROR"
    static QString logPath();
    static QString appVersion();                 // "?" when the build carries none

    // For the "open log" commands: when no log file exists yet, writes a one-line placeholder so
    // there is something to open. Never touches an existing file. Returns logPath().
    static QString ensureLogFileForOpening();

private:
    LumoraLogger();
    ~LumoraLogger();
    struct Impl;
    Impl* d;
};

void logDebug(const QString& message, std::source_location where = std::source_location::current());
void logInfo(const QString& message, std::source_location where = std::source_location::current());
void logWarn(const QString& message, std::source_location where = std::source_location::current());
void logError(const QString& message, std::source_location where = std::source_location::current());
