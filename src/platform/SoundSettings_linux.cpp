#include "platform/SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>

// Linux has no microphone privacy page; the sound settings (input device, volume, mute) are the
// nearest thing. Programs are looked up on PATH and started with fixed arguments.
SoundSettingsCommand soundSettingsCommand()
{
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"pavucontrol", {QStringLiteral("--tab=4")}},   // the input devices tab
    };
    for (const auto& c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (!path.isEmpty())
            return {path, c.arguments, QUrl()};
    }
    return {};
}

bool openSoundSettings()
{
    const SoundSettingsCommand command = soundSettingsCommand();
    if (command.program.isEmpty())
        return false;
    return QProcess::startDetached(command.program, command.arguments);
}
