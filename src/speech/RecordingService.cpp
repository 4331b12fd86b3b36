#include "speech/RecordingService.h"

#include "log/LumoraLogger.h"
#include "platform/MicrophonePermission.h"
#include "platform/PlatformWords.h"
#include "platform/SoundInput.h"
#include "speech/RecordingWriter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <cmath>

// Threading: the audio source runs in push mode on the GUI thread, which only copies each block
// (a few hundred bytes every few tens of milliseconds) and sums it for the level meter. All file work
// (writes, header rewrites, close) runs on the writer's own thread, so a slow disk never stalls the
// interface while recording. Opening the file and the final close wait for that thread: the outcome of
// start and stop depends on them, and each is one small write.

namespace {

QAudioFormat takeFormat()
{
    QAudioFormat format;
    format.setSampleRate(RecordingService::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

const char* sourceErrorText(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError: return "no error";
    case QAudio::OpenError: return "the audio input device could not be opened";
    case QAudio::IOError: return "reading from the audio input device failed";
    case QAudio::UnderrunError: return "the audio input delivered no data";
    case QAudio::FatalError: return "the audio input device failed";
    }
    return "unknown";
}

} // namespace

QString RecordingService::State::description() const
{
    switch (kind) {
    case Kind::finished:
        return QStringLiteral("finished(%1, %2)").arg(file.toString(), QString::number(durationSeconds));
    case Kind::failed:
        return QStringLiteral("failed(\"%1\")").arg(message);
    case Kind::idle: return QStringLiteral("idle");
    case Kind::requesting: return QStringLiteral("requesting");
    case Kind::recording: return QStringLiteral("recording");
    }
    return QStringLiteral("idle");
}

RecordingService::RecordingService(QObject* parent) : QObject(parent) {}

RecordingService::~RecordingService()
{
    ++m_resetGeneration;
    stopSource();
    closeWriter();
    // A pending return to idle must not run while the base object and its children are torn down
    // (a child may still spin an event loop then).
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void RecordingService::requestMicrophonePermission(std::function<void(bool granted)> completion)
{
    ::requestMicrophonePermission(std::move(completion));
}

QString RecordingService::microphonePermissionStatus()
{
    switch (microphonePermission()) {
    case MicrophonePermission::granted: return QStringLiteral("已授权");
    case MicrophonePermission::denied: return QStringLiteral("已拒绝");
    case MicrophonePermission::undetermined: return QStringLiteral("未询问");
    case MicrophonePermission::other: break;
    }
    return QStringLiteral("未知");
}

QUrl RecordingService::outputURLFor(const QUrl& saveTo)
{
    QString path = saveTo.isLocalFile() ? saveTo.toLocalFile() : saveTo.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name (".take") is no extension; one in a folder name is none either.
    if (dot > slash + 1)
        path.truncate(dot);
    path += QStringLiteral(".wav");
    if (saveTo.isLocalFile() || saveTo.scheme().isEmpty())
        return QUrl::fromLocalFile(path);
    QUrl out = saveTo;
    out.setPath(path);
    return out;
}

float RecordingService::levelForPower(float powerDb)
{
    if (std::isnan(powerDb))
        return 0.0f;
    float level = (powerDb + 50.0f) / 50.0f;
    if (level > 1.0f)
        level = 1.0f;
    if (level < 0.0f)
        level = 0.0f;
    return level;
}

void RecordingService::start(const QUrl& saveTo)
{
    if (!m_state.is(State::Kind::idle)) {
        logWarn(QStringLiteral("RecordingService.start: forcing reset from state=") + m_state.description());
        resetToIdle();
    }

    const QUrl output = outputURLFor(saveTo);
    m_outputURL = output;
    logInfo(QStringLiteral("[REC] start saveTo=") + output.fileName() + QStringLiteral(" settings=16kHz/16bit/mono"));

    auto initFailed = [this](const QString& description) {
        logError(QStringLiteral("[REC] AVAudioRecorder init failed: ") + description);
        setState(State::failed(QStringLiteral("初始化录音失败：") + description));
    };

    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        initFailed(QStringLiteral("没有可用的音频输入设备"));
        return;
    }
    if (!output.isLocalFile()) {
        initFailed(QStringLiteral("不是本地文件：") + output.toString());
        return;
    }

    const QString path = output.toLocalFile();
    auto writer = std::make_unique<RecordingWriter>(sampleRate, 1, 16);
    // From the writer thread; the service (and so the writer) outlives the queued call or removes it.
    const quint64 generation = m_resetGeneration;
    writer->onWriteFailed = [this, generation](const QString& reason) {
        QMetaObject::invokeMethod(this, [this, generation, reason] { handleWriteFailure(generation, reason); },
                                  Qt::QueuedConnection);
    };
    const QString openError = writer->open(path);
    if (!openError.isEmpty()) {
        initFailed(openError);
        return;
    }

    const QAudioFormat format = takeFormat();
    if (!device.isFormatSupported(format)) {
        logError(QStringLiteral("[REC] prepareToRecord returned false"));
        writer.reset();
        QFile::remove(path);   // nothing was recorded into it
        setState(State::failed(QStringLiteral("无法准备录音设备。请检查麦克风权限。")));
        return;
    }

    auto* source = new QAudioSource(device, format, this);
    QIODevice* input = source->start();
    if (!input || source->error() != QAudio::NoError || source->state() == QAudio::StoppedState) {
        logError(QStringLiteral("[REC] record() returned false"));
        source->stop();
        source->deleteLater();
        writer.reset();
        QFile::remove(path);
        setState(State::failed(QStringLiteral("无法开始录音。请检查麦克风权限或换个输入设备。")));
        return;
    }

    // The source reports its end and its faults like a recorder delegate: only logged, after the fact.
    connect(source, &QAudioSource::stateChanged, this, [source](QAudio::State state) {
        if (state != QAudio::StoppedState)
            return;
        const QAudio::Error error = source->error();
        QTimer::singleShot(0, [error] {
            logInfo(QStringLiteral("[REC] delegate finished, success=")
                    + (error == QAudio::NoError ? QStringLiteral("true") : QStringLiteral("false")));
            if (error != QAudio::NoError)
                logError(QStringLiteral("[REC] encode error: ") + QString::fromLatin1(sourceErrorText(error)));
        });
    });
    connect(input, &QIODevice::readyRead, this, &RecordingService::readAvailable);

    m_recorder = source;
    m_input = input;
    m_writer = std::move(writer);
    m_levelSumSquares = 0;
    m_levelSamples = 0;
    m_carry.clear();
    m_startedAt.emplace();
    m_startedAt->start();

    // Started before the report so that an observer that stops at once also stops the timer.
    m_levelTimer = new QTimer(this);
    m_levelTimer->setInterval(levelIntervalMs);
    connect(m_levelTimer, &QTimer::timeout, this, &RecordingService::levelTick);
    m_levelTimer->start();

    setState(State::recording());
    logInfo(QStringLiteral("[REC] recording started"));
}

void RecordingService::readAvailable()
{
    if (!m_input || !m_writer)
        return;
    QByteArray bytes = m_input->readAll();
    if (bytes.isEmpty())
        return;
    if (!m_carry.isEmpty()) {
        bytes.prepend(m_carry);
        m_carry.clear();
    }
    if (bytes.size() % 2) {
        m_carry = bytes.right(1);
        bytes.chop(1);
    }
    const auto* samples = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = qFromLittleEndian<qint16>(samples + 2 * i) / 32768.0;
        sum += s * s;
    }
    m_levelSumSquares += sum;
    m_levelSamples += count;
    m_writer->append(bytes);
}

void RecordingService::levelTick()
{
    if (!m_recorder || m_recorder->state() == QAudio::StoppedState || !m_state.is(State::Kind::recording))
        return;
    readAvailable();
    // Average power of the samples since the last tick; an interval without samples reads as silence.
    float powerDb = -160.0f;
    if (m_levelSamples > 0 && m_levelSumSquares > 0)
        powerDb = float(10.0 * std::log10(m_levelSumSquares / double(m_levelSamples)));
    m_levelSumSquares = 0;
    m_levelSamples = 0;
    if (onLevel) {
        auto callback = onLevel;
        callback(levelForPower(powerDb));
    }
}

void RecordingService::stop()
{
    if (!m_state.is(State::Kind::recording) || !m_recorder) {
        logWarn(QStringLiteral("[REC] stop ignored: state=") + m_state.description());
        return;
    }
    logInfo(QStringLiteral("[REC] stop called"));
    readAvailable();
    stopSource();
    delete m_levelTimer;
    m_levelTimer = nullptr;

    const double durationSeconds = m_startedAt ? double(m_startedAt->nsecsElapsed()) / 1e9 : 0.0;
    if (!m_outputURL) {
        closeWriter();
        setState(State::failed(QStringLiteral("录音输出路径丢失")));
        return;
    }
    const QString writeError = closeWriter();
    if (!writeError.isEmpty()) {
        failForWriteError(writeError);
        return;
    }

    const QFileInfo info(m_outputURL->toLocalFile());
    const qint64 size = info.exists() ? info.size() : 0;
    logInfo(QStringLiteral("[REC] finished file=%1 duration=%2s size=%3 bytes")
                .arg(m_outputURL->fileName(), QString::number(durationSeconds, 'f', 2), QString::number(size)));
    if (size >= minimumFileBytes) {
        setState(State::finished(*m_outputURL, durationSeconds));
        return;
    }
    logError(QStringLiteral("[REC] file too small (%1 bytes), microphone may not be granted").arg(size));
    setState(State::failedAlmostEmpty(almostEmptyTakeMessage(size)));
}

QString RecordingService::almostEmptyTakeMessage(qint64 sizeBytes)
{
    // Only macOS and Windows have a per-application microphone permission to point at; on Linux an
    // empty take means nothing reached the program from the sound server.
    if (platformWording() == PlatformWording::mac)
        return QStringLiteral("录音文件几乎为空（%1 字节）。可能麦克风权限被拒绝。\n\n"
                              "打开 系统设置 → 隐私与安全 → 麦克风，确认 Lumora Veduded 已勾选。")
            .arg(sizeBytes);
    if (microphoneAccessIsPerApplication())
        return QStringLiteral("录音文件几乎为空（%1 字节）。可能麦克风权限被拒绝。\n\n"
                              "打开 设置 → 隐私和安全性 → 麦克风，确认已允许桌面应用访问麦克风。")
            .arg(sizeBytes);
    return QStringLiteral("录音文件几乎为空（%1 字节）。可能没有声音传进来。\n\n"
                          "打开声音设置，确认麦克风已接上、被选为输入设备且没有静音。")
        .arg(sizeBytes);
}

void RecordingService::setState(const State& state)
{
    m_state = state;
    // Taken before the report: a start made by the observer resets first, and this outcome's return to
    // idle must then leave the new take alone.
    const quint64 generation = m_resetGeneration;
    if (onStateChange) {
        // A copy, so an observer may replace the callback while it runs.
        auto callback = onStateChange;
        const QPointer<RecordingService> self(this);
        callback(state);
        if (!self)
            return;   // the observer destroyed us in its report
    }
    if (state.is(State::Kind::finished) || state.is(State::Kind::failed)) {
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_resetGeneration)
                resetToIdle();
        });
    }
}

void RecordingService::stopSource()
{
    if (m_input) {
        m_input->disconnect(this);
        m_input = nullptr;
    }
    if (m_recorder && m_recorder->state() != QAudio::StoppedState)
        m_recorder->stop();
}

QString RecordingService::closeWriter()
{
    return m_writer ? m_writer->close() : QString();
}

void RecordingService::handleWriteFailure(quint64 generation, const QString& reason)
{
    // A take that already ended (stop, reset, a new start) has reported its own outcome.
    if (generation != m_resetGeneration || !m_state.is(State::Kind::recording))
        return;
    logError(QStringLiteral("[REC] take ended by a write failure: ") + reason);
    stopSource();
    delete m_levelTimer;
    m_levelTimer = nullptr;
    const QString closeError = closeWriter();
    failForWriteError(closeError.isEmpty() ? reason : closeError);
}

void RecordingService::failForWriteError(const QString& reason)
{
    // The samples written before the failure stay in the file, which is closed with a header for them.
    const QString path = m_outputURL ? m_outputURL->toLocalFile() : QString();
    const qint64 size = QFileInfo(path).size();
    logError(QStringLiteral("[REC] write failed, file kept with %1 bytes: %2 (%3)")
                 .arg(QString::number(size), QFileInfo(path).fileName(), reason));
    setState(State::failed(QStringLiteral("录音写入失败，磁盘空间可能不足。已录下的部分保留在 %1\n\n原因：%2")
                               .arg(QDir::toNativeSeparators(path), reason)));
}

void RecordingService::resetToIdle()
{
    ++m_resetGeneration;
    stopSource();
    delete m_levelTimer;
    m_levelTimer = nullptr;
    closeWriter();
    m_writer.reset();
    if (m_recorder) {
        m_recorder->deleteLater();
        m_recorder = nullptr;
    }
    m_startedAt.reset();
    m_outputURL.reset();
    m_carry.clear();
    m_levelSumSquares = 0;
    m_levelSamples = 0;
    m_state = State::idle();
}
