#pragma once

#include "log/LumoraLogger.h"

#include <QByteArray>
#include <QString>

// What the application log needs from the operating system; one implementation file per OS.

// The per-user folder that holds "LumoraVeduded.log".
QString logFolderPath();
// How the start banner names the operating system.
QString logOsText();
// The system log mirror. Open once before the first write; writes take the message alone, as UTF-8.
void systemLogOpen();
void systemLogWrite(LumoraLogger::Level level, const QByteArray& utf8Message);
