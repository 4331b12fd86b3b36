#include "platform/MicrophonePermission.h"

#include <QCoreApplication>
#include <QMetaObject>

#import <AVFoundation/AVFoundation.h>

MicrophonePermission microphonePermission()
{
    switch (AVAudioApplication.sharedInstance.recordPermission) {
    case AVAudioApplicationRecordPermissionGranted:
        return MicrophonePermission::granted;
    case AVAudioApplicationRecordPermissionDenied:
        return MicrophonePermission::denied;
    case AVAudioApplicationRecordPermissionUndetermined:
        return MicrophonePermission::undetermined;
    }
    return MicrophonePermission::other;
}

void requestMicrophonePermission(std::function<void(bool granted)> completion)
{
    if (!completion)
        return;
    auto* app = QCoreApplication::instance();
    const MicrophonePermission now = microphonePermission();
    if (now != MicrophonePermission::undetermined) {
        const bool granted = now == MicrophonePermission::granted;
        QMetaObject::invokeMethod(app, [completion, granted] { completion(granted); }, Qt::QueuedConnection);
        return;
    }
    // The system prompt answers on an arbitrary queue; hop back to the GUI thread.
    [AVAudioApplication requestRecordPermissionWithCompletionHandler:^(BOOL granted) {
        QMetaObject::invokeMethod(app, [completion, ok = bool(granted)] { completion(ok); }, Qt::QueuedConnection);
    }];
}
