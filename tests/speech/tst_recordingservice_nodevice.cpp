/*
 * Checks RecordingService on a machine without audio inputs: the microphone permission reads as
 * denied, and a start ends in a failed state, leaves no file behind and then settles back to idle
 * without a further call.
 */
#include "speech/RecordingService.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

using State = RecordingService::State;

// No sound server runs here, so the system offers no audio input at all.
class TestRecordingServiceNoDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QMediaDevices::audioInputs().isEmpty(), "this test needs a machine without audio inputs");
    }

    void permissionIsDenied()
    {
        QCOMPARE(RecordingService::microphonePermissionStatus(), QStringLiteral("已拒绝"));
        bool called = false;
        // Starts as true, so the false checked below must have come from the callback.
        bool granted = true;
        RecordingService::requestMicrophonePermission([&](bool ok) {
            called = true;
            granted = ok;
        });
        // The answer has to arrive through the event loop: the callback has not run when the
        // request returns, and QTRY_VERIFY spins the loop until it has.
        QVERIFY(!called);
        QTRY_VERIFY(called);
        QVERIFY(!granted);
    }

    void startFailsWithoutWritingAFile()
    {
        QTemporaryDir dir;
        RecordingService service;
        QList<State> states;
        service.onStateChange = [&](const State& s) { states.append(s); };
        service.start(QUrl::fromLocalFile(dir.filePath(QStringLiteral("take.caf"))));
        QCOMPARE(states, QList<State>{State::failed(QStringLiteral("初始化录音失败：没有可用的音频输入设备"))});
        QVERIFY(QDir(dir.path()).isEmpty());
        // The return to idle is not reported: states still holds one entry at the end.
        QTRY_COMPARE(service.state(), State::idle());
        service.stop();
        QCOMPARE(states.size(), 1);
    }
};

QTEST_MAIN(TestRecordingServiceNoDevice)
#include "tst_recordingservice_nodevice.moc"
