/*
 * Gives the application log its macOS side: the per-user log folder, the system name for the
 * banner and a mirror into unified logging.
 */
#include "log/LogPlatform.h"

#include <QDir>
#include <QSysInfo>
#include <os/log.h>

QString logFolderPath()
{
    return QDir::homePath() + QStringLiteral("/Library/Logs");
}

QString logOsText()
{
    return QStringLiteral("macOS ") + QSysInfo::productVersion();
}

namespace {
os_log_t systemLog()
{
    static os_log_t handle = os_log_create("ai.lumora.veduded", "default");
    return handle;
}
} // namespace

void systemLogOpen()
{
    systemLog();
}

void systemLogWrite(LumoraLogger::Level level, const QByteArray& utf8Message)
{
    os_log_type_t type = OS_LOG_TYPE_ERROR;
    switch (level) {
    case LumoraLogger::Level::debug: type = OS_LOG_TYPE_DEBUG; break;
    case LumoraLogger::Level::info: type = OS_LOG_TYPE_INFO; break;
    case LumoraLogger::Level::warn:
    case LumoraLogger::Level::error: type = OS_LOG_TYPE_ERROR; break;
    }
    // Without public, unified logging may redact the string; the fixed format also keeps any '%'
    // in the message literal.
    os_log_with_type(systemLog(), type, "%{public}s", utf8Message.constData());
}
