// test-needs: pulse
#include "log/LumoraLogger.h"
#include "speech/RecordingService.h"
#include "platform/PlatformWords.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <limits>

using State = RecordingService::State;

namespace {

// exitCode stays -1 unless the program ended normally, so a test for 0 also rules out a crash, a
// timeout and a program that could not be started.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends. A program that cannot be started makes waitForFinished() return
// false as well, so a missing tool is also reported as "did not finish".
Run run(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Wait again after the kill, so that the QProcess is not destroyed while its process is
        // still running.
        p.waitForFinished();
        r.err = QStringLiteral("did not finish: ") + program;
        return r;
    }
    // After a crash exitCode() has no meaning, hence the check of exitStatus() first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString soxi(const QString& flag, const QString& file)
{
    const Run r = run(QStringLiteral("soxi"), {flag, file});
    return r.exitCode == 0 ? r.out : QStringLiteral("soxi failed: ") + r.err;
}

// "Maximum amplitude" from `sox file -n stat`, or -1 when sox cannot read the file.
double maximumAmplitude(const QString& file)
{
    const Run r = run(QStringLiteral("sox"), {file, QStringLiteral("-n"), QStringLiteral("stat")});
    // sox writes the stat report to standard error, so the figure is looked for in r.err, not in
    // r.out.
    const auto m = QRegularExpression(QStringLiteral("Maximum amplitude:\\s*([0-9.]+)")).match(r.err);
    return r.exitCode == 0 && m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// Flushes first, because the file is read through a handle of its own and would lack lines still
// held by the logger. If the log cannot be opened the result is empty, and the contains() checks
// fail.
QString logText()
{
    LumoraLogger::shared().flush();
    QFile f(LumoraLogger::logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Repeats the service's wording for the current platform, so a change of that text has to be made
// here too. The size is that of the whole file, header included.
QString almostEmptyMessage(qint64 size)
{
    if (platformWording() == PlatformWording::mac)
        return QStringLiteral("录音文件几乎为空（%1 字节）。可能麦克风权限被拒绝。\n\n"
                              "打开 系统设置 → 隐私与安全 → 麦克风，确认 Lumora Veduded 已勾选。")
            .arg(size);
    // Linux: no permission to grant, so the advice is the sound settings, never macOS's privacy pane.
    return QStringLiteral("录音文件几乎为空（%1 字节）。可能没有声音传进来。\n\n"
                          "打开声音设置，确认麦克风已接上、被选为输入设备且没有静音。")
        .arg(size);
}

// Records what the service reports, the way the main view observes it.
struct Observer {
    QList<State> states;
    QList<float> levels;
    // What service.state() returned during each report, to prove that the state is already set
    // when the observer hears of it.
    QList<State::Kind> stateSeenInCallback;

    // The callbacks keep a pointer to this observer and a reference to the service, so neither may
    // be copied elsewhere and dropped while reports can still arrive.
    void attach(RecordingService& service)
    {
        service.onStateChange = [this, &service](const State& s) {
            states.append(s);
            stateSeenInCallback.append(service.state().kind);
        };
        service.onLevel = [this](float level) { levels.append(level); };
    }
};

} // namespace

class TestRecordingService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outputName_data();
    void outputName();
    void levelMapping_data();
    void levelMapping();
    void permissionWithInputDevice();
    void recordsSpeechAsSixteenKilohertzMono();
    void stopAtOnceFailsAsAlmostEmpty();
    void stopWhileIdleReportsNothing();
    void secondStartAbandonsFirstTake();
    void startFromFailureReportKeepsNewTake();
    void unusableLocationFails_data();
    void unusableLocationFails();
    void killedRecordingLeavesPlayableFile();
    void fullDiskEndsTakeAsFailure_data();
    void fullDiskEndsTakeAsFailure();

private:
    // Shared by all tests and deleted with the test object. Each test uses file names of its own
    // so that no take meets another's file.
    QTemporaryDir m_dir;
    // Synthesized once in initTestCase(), then played as the sound to be recorded.
    QString m_speech;
};

void TestRecordingService::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip all the other tests, so a missing sound setup
    // or speech tool shows up once, here.
    QVERIFY(m_dir.isValid());
    QVERIFY2(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_PULSE_SINK"), "run through scripts/with-test-env pulse");
    m_speech = m_dir.filePath(QStringLiteral("speech.wav"));
    const Run r = run(QStringLiteral("espeak-ng"),
                      {QStringLiteral("-w"), m_speech, QStringLiteral("Hello, this is a take for the teleprompter.")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

void TestRecordingService::outputName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    // Only the last extension is replaced, and a name without one gets .wav added.
    QTest::newRow("caf") << "/r/take.caf" << "/r/take.wav";
    QTest::newRow("no extension") << "/r/take" << "/r/take.wav";
    QTest::newRow("already wav") << "/r/take.wav" << "/r/take.wav";
    QTest::newRow("upper case") << "/r/TAKE.CAF" << "/r/TAKE.wav";
    QTest::newRow("two extensions") << "/r/take.tar.caf" << "/r/take.tar.wav";
    // The dot is taken as an empty extension, so the result is not "take..wav".
    QTest::newRow("trailing dot") << "/r/take." << "/r/take.wav";
    QTest::newRow("leading dot is a name") << "/r/.take" << "/r/.take.wav";
    // The dot is searched for in the file name alone; cutting at the last dot of the whole path
    // would give /r/takes.wav.
    QTest::newRow("dot in folder only") << "/r/takes.d/take" << "/r/takes.d/take.wav";
    QTest::newRow("non-ASCII and blanks") << "/r/录音 第1条.caf" << "/r/录音 第1条.wav";
}

void TestRecordingService::outputName()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(RecordingService::outputURLFor(QUrl::fromLocalFile(given)), QUrl::fromLocalFile(expected));
}

void TestRecordingService::levelMapping_data()
{
    QTest::addColumn<float>("powerDb");
    QTest::addColumn<float>("level");
    QTest::newRow("below floor") << -60.0f << 0.0f;
    // The rows fit (powerDb + 50) / 50 held to 0..1: -25 gives 25 / 50 = 0.5, while 3 would give
    // 1.06 and is held at 1.
    QTest::newRow("floor") << -50.0f << 0.0f;
    QTest::newRow("middle") << -25.0f << 0.5f;
    QTest::newRow("full scale") << 0.0f << 1.0f;
    QTest::newRow("above full scale") << 3.0f << 1.0f;
    QTest::newRow("silence reading") << -160.0f << 0.0f;
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 0.0f;
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << 1.0f;
    // NaN compares false with everything, so a plain pair of limits can let it through; the meter
    // must get 0 instead.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
}

void TestRecordingService::levelMapping()
{
    QFETCH(float, powerDb);
    QFETCH(float, level);
    QCOMPARE(RecordingService::levelForPower(powerDb), level);
}

void TestRecordingService::permissionWithInputDevice()
{
    QCOMPARE(RecordingService::microphonePermissionStatus(), QStringLiteral("已授权"));
    bool called = false;
    bool granted = false;
    RecordingService::requestMicrophonePermission([&](bool ok) {
        called = true;
        granted = ok;
    });
    // Callers may rely on the completion arriving later, from the event loop, which QTRY_VERIFY
    // runs below.
    QVERIFY2(!called, "the completion must not run inside the request");
    QTRY_VERIFY(called);
    QVERIFY(granted);
}

void TestRecordingService::recordsSpeechAsSixteenKilohertzMono()
{
    RecordingService service;
    Observer observer;
    observer.attach(service);

    // The service is asked for a .caf file but has to write and report the .wav name from
    // outputURLFor(); the .caf must never appear.
    const QString caf = m_dir.filePath(QStringLiteral("speech take.caf"));
    const QString wav = m_dir.filePath(QStringLiteral("speech take.wav"));
    service.start(QUrl::fromLocalFile(caf));
    // start() reports before it returns: no event loop has run between the two lines.
    QCOMPARE(observer.states, QList<State>{State::recording()});
    QCOMPARE(service.state(), State::recording());

    // Played while the event loop runs, as in the program: level ticks and reads keep coming.
    QProcess play;
    play.start(QStringLiteral("paplay"), {QStringLiteral("-d"), qEnvironmentVariable("VEDUDED_TEST_PULSE_SINK"), m_speech});
    QVERIFY(play.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(play.state() == QProcess::NotRunning, 30000);
    // Checked before the recording, so that a failed playback is not mistaken for a silent take.
    QVERIFY2(play.exitStatus() == QProcess::NormalExit && play.exitCode() == 0, play.readAllStandardError().constData());
    QTest::qWait(300);   // the source's latency: let the last words arrive
    service.stop();

    // Just two reports, recording and finished, and the second comes from within stop().
    QCOMPARE(observer.states.size(), 2);
    const State finished = observer.states.last();
    QCOMPARE(finished.kind, State::Kind::finished);
    QCOMPARE(finished.file, QUrl::fromLocalFile(wav));
    QVERIFY(finished.durationSeconds > 1.0);
    // The observer still sees the outcome while it is told; the service returns to idle afterwards.
    QCOMPARE(observer.stateSeenInCallback.last(), State::Kind::finished);
    // Still finished right after stop(): the return to idle needs the event loop, which
    // QTRY_COMPARE runs on the next line.
    QCOMPARE(service.state().kind, State::Kind::finished);
    QTRY_COMPARE(service.state(), State::idle());
    QCOMPARE(observer.states.size(), 2);   // the return to idle is not reported

    QVERIFY(!QFileInfo::exists(caf));
    QCOMPARE(soxi(QStringLiteral("-r"), wav), QStringLiteral("16000"));
    QCOMPARE(soxi(QStringLiteral("-c"), wav), QStringLiteral("1"));
    QCOMPARE(soxi(QStringLiteral("-b"), wav), QStringLiteral("16"));
    QCOMPARE(soxi(QStringLiteral("-e"), wav), QStringLiteral("Signed Integer PCM"));
    // The header's sizes describe exactly the samples on disk.
    const qint64 samples = soxi(QStringLiteral("-s"), wav).toLongLong();
    // 44 header bytes and 2 bytes per 16-bit mono sample: one second is 16000 samples, or 44 +
    // 32000 = 32044 bytes.
    QCOMPARE(44 + 2 * samples, QFileInfo(wav).size());
    // The reported duration may differ from the samples by under half a second, that is 8000
    // samples.
    QVERIFY2(std::abs(samples / 16000.0 - finished.durationSeconds) < 0.5,
             qPrintable(QStringLiteral("%1 samples for %2 s").arg(samples).arg(finished.durationSeconds)));
    // Full scale is 1.0. An unreadable file gives -1 and fails the check below too.
    const double peak = maximumAmplitude(wav);
    QVERIFY2(peak > 0.05, qPrintable(QStringLiteral("peak %1: the take is silent").arg(peak)));

    // Must come before max_element, whose result could not be dereferenced for an empty list.
    QVERIFY(observer.levels.size() >= 10);
    for (float level : std::as_const(observer.levels))
        QVERIFY2(level >= 0.0f && level <= 1.0f, qPrintable(QString::number(level)));
    QVERIFY2(*std::max_element(observer.levels.cbegin(), observer.levels.cend()) > 0.3f, "speech shows on the level");

    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("[REC] start saveTo=speech take.wav settings=16kHz/16bit/mono")));
    QVERIFY(log.contains(QStringLiteral("[REC] recording started")));
    // The log line gives the file name without its folder, the duration with one decimal, and the
    // exact size on disk.
    QVERIFY(log.contains(QRegularExpression(
        QStringLiteral("\\[REC\\] finished file=speech take\\.wav duration=\\d+\\.\\d\\ds size=%1 bytes").arg(QFileInfo(wav).size()))));
}

void TestRecordingService::stopAtOnceFailsAsAlmostEmpty()
{
    RecordingService service;
    Observer observer;
    observer.attach(service);
    const QString wav = m_dir.filePath(QStringLiteral("at once.wav"));
    // stop() follows with no event loop in between, so next to no sound can have arrived.
    service.start(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("at once.caf"))));
    service.stop();

    QCOMPARE(observer.states.size(), 2);
    const qint64 size = QFileInfo(wav).size();
    // At least the header, and under 1024 bytes: at most (1023 - 44) / 2 = 489 samples, about 0.03
    // s.
    QVERIFY(size >= 44 && size < 1024);
    // The message has to quote the size the file really has once the take is closed.
    QCOMPARE(observer.states.last(), State::failedAlmostEmpty(almostEmptyMessage(size)));
    QTRY_COMPARE(service.state(), State::idle());
    QVERIFY(logText().contains(QStringLiteral("[REC] file too small (%1 bytes), microphone may not be granted").arg(size)));
    // Even the empty take is a well-formed WAV file.
    QCOMPARE(soxi(QStringLiteral("-r"), wav), QStringLiteral("16000"));
}

void TestRecordingService::stopWhileIdleReportsNothing()
{
    RecordingService service;
    Observer observer;
    observer.attach(service);
    service.stop();
    // Gives a report that was queued instead of sent at once the chance to show up.
    QCoreApplication::processEvents();
    QVERIFY(observer.states.isEmpty());
    QCOMPARE(service.state(), State::idle());
    QVERIFY(logText().contains(QStringLiteral("[REC] stop ignored: state=idle")));
}

void TestRecordingService::secondStartAbandonsFirstTake()
{
    RecordingService service;
    Observer observer;
    observer.attach(service);
    const QString first = m_dir.filePath(QStringLiteral("first.wav"));
    const QString second = m_dir.filePath(QStringLiteral("second.wav"));
    service.start(QUrl::fromLocalFile(first));
    // Waits for signs that the first take is really running; the pause after it lets enough sound
    // in for the sample count below.
    QTRY_VERIFY(QFileInfo(first).size() > 2048 || observer.levels.size() > 20);
    QTest::qWait(1200);
    service.start(QUrl::fromLocalFile(second));
    // The abandoned take gets no finished or failed report; the observer just sees recording
    // twice.
    QCOMPARE(observer.states, (QList<State>{State::recording(), State::recording()}));
    QVERIFY(logText().contains(QStringLiteral("RecordingService.start: forcing reset from state=recording")));

    // The abandoned take stays on disk, closed with a valid header.
    const qint64 firstSamples = soxi(QStringLiteral("-s"), first).toLongLong();
    // Catches a failed soxi call as well, since its text converts to 0.
    QVERIFY(firstSamples > 0);
    QCOMPARE(44 + 2 * firstSamples, QFileInfo(first).size());

    // Half a second is about 16000 bytes, enough for the second take to end as finished and not as
    // almost empty.
    QTest::qWait(500);
    service.stop();
    QCOMPARE(observer.states.size(), 3);
    QCOMPARE(observer.states.last().kind, State::Kind::finished);
    QCOMPARE(observer.states.last().file, QUrl::fromLocalFile(second));
}

void TestRecordingService::startFromFailureReportKeepsNewTake()
{
    // An observer that starts again from inside the failure report must keep that new take:
    // the pending return to idle belongs to the take that failed.
    RecordingService service;
    Observer observer;
    observer.attach(service);
    const QString retry = m_dir.filePath(QStringLiteral("retry.wav"));
    // Replaces the handler set by attach() but keeps its level handler. start() is called here
    // while stop() is still delivering the failure.
    service.onStateChange = [&](const State& s) {
        observer.states.append(s);
        if (s.is(State::Kind::failed))
            service.start(QUrl::fromLocalFile(retry));
    };
    service.start(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("empty.wav"))));
    service.stop();
    // All three reports, recording, failed and recording again, have arrived by the time stop()
    // returns.
    QCOMPARE(observer.states.size(), 3);
    QCOMPARE(observer.states.at(1).kind, State::Kind::failed);
    QCOMPARE(observer.states.at(2), State::recording());
    // Long enough for a leftover return to idle to strike the new take if it were not cancelled,
    // and for that take to gather enough sound to finish.
    QTest::qWait(1200);
    QCOMPARE(service.state(), State::recording());
    service.stop();
    QCOMPARE(observer.states.last().kind, State::Kind::finished);
    QCOMPARE(observer.states.last().file, QUrl::fromLocalFile(retry));
}

void TestRecordingService::unusableLocationFails_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("blocker");   // a folder made where the WAV file would go
    QTest::newRow("missing folder") << "no such folder/take.caf" << "";
    QTest::newRow("folder in the way") << "taken.caf" << "taken.wav";
    QTest::newRow("non-ASCII missing folder") << "不存在/录音.caf" << "";
}

void TestRecordingService::unusableLocationFails()
{
    QFETCH(QString, location);
    QFETCH(QString, blocker);
    // A folder that already bears the name of the WAV file keeps it from being opened for writing.
    if (!blocker.isEmpty())
        QVERIFY(QDir(m_dir.path()).mkpath(blocker));
    RecordingService service;
    Observer observer;
    observer.attach(service);
    service.start(QUrl::fromLocalFile(m_dir.filePath(location)));
    // One report only: a take that cannot open its file fails without ever being announced as
    // recording.
    QCOMPARE(observer.states.size(), 1);
    const State failed = observer.states.first();
    QCOMPARE(failed.kind, State::Kind::failed);
    QVERIFY2(failed.message.startsWith(QStringLiteral("初始化录音失败：")), qPrintable(failed.message));
    // The fixed opening must be followed by an actual reason.
    QVERIFY(failed.message.size() > QStringLiteral("初始化录音失败：").size());
    QVERIFY(logText().contains(QStringLiteral("[REC] AVAudioRecorder init failed: ")));
    QTRY_COMPARE(service.state(), State::idle());
    service.stop();   // nothing to stop
    QCOMPARE(observer.states.size(), 1);
}

// Starts this same executable in child mode, since a real kill would otherwise end the test run
// itself.
void TestRecordingService::killedRecordingLeavesPlayableFile()
{
    const QString wav = m_dir.filePath(QStringLiteral("killed.wav"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--record-child"), wav});
    QVERIFY(child.waitForStarted());
    // The child prints a line once its first state is reported; the text is compared next, as
    // "failed" would arrive the same way.
    QVERIFY2(child.waitForReadyRead(30000), "the child never started recording");
    QCOMPARE(child.readLine().trimmed(), QByteArray("recording"));
    QTest::qWait(2500);
    child.kill();   // SIGKILL: no chance to close the file
    QVERIFY(child.waitForFinished());
    // Proves that the kill ended the child, not an exit of its own.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(soxi(QStringLiteral("-r"), wav), QStringLiteral("16000"));
    QCOMPARE(soxi(QStringLiteral("-c"), wav), QStringLiteral("1"));
    // About 2.5 s were recorded and 1 s must be readable, so the header has to be kept up to date
    // during the take; sound from the last moments may be lost.
    const double seconds = soxi(QStringLiteral("-D"), wav).toDouble();
    QVERIFY2(seconds >= 1.0, qPrintable(QStringLiteral("%1 s survived").arg(seconds)));
    QVERIFY(maximumAmplitude(wav) >= 0);   // sox reads it through
}

void TestRecordingService::fullDiskEndsTakeAsFailure_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<QString>("messageStart");
    // Here start() itself fails, so the message is the one for a failed setup; the other rows fail
    // while recording.
    QTest::newRow("0 bytes free: the header cannot be written") << qint64(0) << QStringLiteral("初始化录音失败：");
    // Room for roughly (4096 - 44) / 2 = 2026 samples, about 0.13 s; the 16 KB row holds about 0.5
    // s.
    QTest::newRow("4 KB free") << qint64(4096) << QStringLiteral("录音写入失败，磁盘空间可能不足。");
    QTest::newRow("16 KB free") << qint64(16384) << QStringLiteral("录音写入失败，磁盘空间可能不足。");
}

// A real full disk: the take ends at the first failed write, as a failure, and the samples written so
// far stay in a file whose header describes them.
void TestRecordingService::fullDiskEndsTakeAsFailure()
{
    QFETCH(qint64, freeBytes);
    QFETCH(QString, messageStart);
    // Named after the row's byte count, so each row gets a disk of its own.
    SmallDisk disk(m_dir.filePath(QStringLiteral("disk%1").arg(freeBytes)));
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fillLeaving(freeBytes));

    RecordingService service;
    Observer observer;
    observer.attach(service);
    const QString wav = QDir(disk.path()).filePath(QStringLiteral("take.wav"));
    service.start(QUrl::fromLocalFile(QDir(disk.path()).filePath(QStringLiteral("take.caf"))));
    // The keep-alive stream feeds the microphone all the time: the disk fills within a second.
    QTRY_VERIFY_WITH_TIMEOUT(!observer.states.isEmpty() && observer.states.last().is(State::Kind::failed), 10000);
    const State failed = observer.states.last();
    QVERIFY2(failed.message.startsWith(messageStart), qPrintable(failed.message));
    QVERIFY2(failed.message.contains(QStringLiteral("No space left on device")), qPrintable(failed.message));
    QTRY_COMPARE(service.state(), State::idle());
    service.stop();   // ignored: the take is over
    // No further report may follow the failure, neither for the return to idle nor for the late
    // stop().
    QCOMPARE(observer.states.last(), failed);
    // With no room for the header no take ever started, so there is no recording state and no
    // samples to check.
    if (freeBytes == 0)
        return;

    QCOMPARE(observer.states.first(), State::recording());
    QVERIFY2(failed.message.contains(wav), qPrintable(failed.message));
    QVERIFY(logText().contains(QStringLiteral("[REC] take ended by a write failure: ")));
    QCOMPARE(soxi(QStringLiteral("-r"), wav), QStringLiteral("16000"));
    const qint64 samples = soxi(QStringLiteral("-s"), wav).toLongLong();
    QVERIFY2(samples > 0, qPrintable(soxi(QStringLiteral("-s"), wav)));
    // Holds only if the failed write left no partial sample behind and the header counts what was
    // really stored.
    QCOMPARE(44 + 2 * samples, QFileInfo(wav).size());
    QVERIFY(maximumAmplitude(wav) >= 0);   // sox reads it through
}

// Child mode for the crash test: record into argv[2] until killed.
static int recordUntilKilled(int argc, char** argv)
{
    // Built here because main() branches off before creating its own application object.
    QGuiApplication app(argc, argv);
    RecordingService service;
    // Set before start(), which reports its first state before returning.
    service.onStateChange = [](const State& s) {
        std::fputs(s.is(State::Kind::recording) ? "recording\n" : "failed\n", stdout);
        // Standard output to a pipe is buffered in blocks; without the flush the parent would wait
        // in vain for the line.
        std::fflush(stdout);
    };
    service.start(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
    // Recording goes on only while events are handled, so the child stays in the loop until it is
    // killed.
    return app.exec();
}

// Written out in place of QTEST_MAIN so that child mode is chosen before Qt Test parses the
// arguments, among which --record-child is unknown.
int main(int argc, char** argv)
{
    // Needing three arguments guarantees that argv[2], the file to record into, exists.
    if (argc >= 3 && qstrcmp(argv[1], "--record-child") == 0)
        return recordUntilKilled(argc, argv);
    QGuiApplication app(argc, argv);
    TestRecordingService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordingservice.moc"
