#include "platform/SoundSettings.h"

#include <QDesktopServices>

SoundSettingsCommand soundSettingsCommand()
{
    return {QString(), QStringList(), QUrl(QStringLiteral("ms-settings:privacy-microphone"))};
}

bool openSoundSettings() { return QDesktopServices::openUrl(soundSettingsCommand().url); }
