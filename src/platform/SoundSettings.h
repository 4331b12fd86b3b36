#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The page of the desktop's settings that governs microphone access.
struct SoundSettingsCommand {
    QString program;        // empty: none on this system
    QStringList arguments;  // fixed; never built from outside input
    QUrl url;               // where the platform opens a link instead of a program
};

// What openSoundSettings would start or open; empty when the desktop offers nothing.
SoundSettingsCommand soundSettingsCommand();

// Opens it (detached). Returns false when there is none or it could not be started.
bool openSoundSettings();
