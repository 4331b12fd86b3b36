#include "log/LogPlatform.h"

#include <QDir>
#include <QSysInfo>
#include <syslog.h>

QString logFolderPath()
{
    // XDG: an unset, empty or relative XDG_STATE_HOME is ignored in favour of ~/.local/state.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/LumoraVeduded"));
}

QString logOsText()
{
    return QSysInfo::prettyProductName();
}

void systemLogOpen()
{
    // The ident must outlive every syslog() call: a string literal does.
    openlog("ai.lumora.veduded", LOG_PID, LOG_USER);
}

void systemLogWrite(LumoraLogger::Level level, const QByteArray& utf8Message)
{
    int priority = LOG_ERR;
    switch (level) {
    case LumoraLogger::Level::debug: priority = LOG_DEBUG; break;
    case LumoraLogger::Level::info: priority = LOG_INFO; break;
    case LumoraLogger::Level::warn:
    case LumoraLogger::Level::error: priority = LOG_ERR; break;
    }
    // Never use the message as the format: it may contain '%'.
    syslog(priority, "%s", utf8Message.constData());
}
