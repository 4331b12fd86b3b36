#include "platform/MicrophonePermission.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

// Outside sandboxes Linux has no per-application microphone permission: an application may record
// whenever the system offers an input device. With no input device at all there is nothing to grant,
// which the rest of the program shows as denied.
MicrophonePermission microphonePermission()
{
    return QMediaDevices::defaultAudioInput().isNull() ? MicrophonePermission::denied : MicrophonePermission::granted;
}

void requestMicrophonePermission(std::function<void(bool granted)> completion)
{
    if (!completion)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion)] {
        completion(microphonePermission() == MicrophonePermission::granted);
    });
}
