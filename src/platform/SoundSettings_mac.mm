#include "platform/SoundSettings.h"

#include <QDesktopServices>

SoundSettingsCommand soundSettingsCommand()
{
    return {QString(), QStringList(),
            QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"))};
}

bool openSoundSettings() { return QDesktopServices::openUrl(soundSettingsCommand().url); }
