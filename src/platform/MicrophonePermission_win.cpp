#include "platform/MicrophonePermission.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

// Desktop applications on Windows get the microphone unless the user turned off desktop-app access in the
// privacy settings, which shows up here as no usable input device.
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
