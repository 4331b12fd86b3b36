#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;
class QTimer;
class RecordingWriter;

// Records one take from the default microphone into a 16 kHz mono 16-bit WAV file, reports the input
// level while recording and, at the end, the finished file with its duration or a failure message.
// Lives on the GUI thread: start, stop and the permission request are called there, and the callbacks
// run there.
class RecordingService : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { finished, failed, idle, requesting, recording };

        Kind kind = Kind::idle;
        QUrl file;                    // finished: the WAV file
        double durationSeconds = 0;   // finished
        QString message;              // failed: shown to the user unchanged
        bool almostEmpty = false;     // failed: the file holds (nearly) no sound, e.g. a take ended at once

        static State finished(const QUrl& file, double durationSeconds) { return {Kind::finished, file, durationSeconds, {}}; }
        static State failed(const QString& message) { return {Kind::failed, {}, 0, message}; }
        static State failedAlmostEmpty(const QString& message) { return {Kind::failed, {}, 0, message, true}; }
        static State idle() { return {Kind::idle, {}, 0, {}}; }
        static State requesting() { return {Kind::requesting, {}, 0, {}}; }
        static State recording() { return {Kind::recording, {}, 0, {}}; }

        bool is(Kind k) const { return kind == k; }
        bool operator==(const State&) const = default;

        // Form used in log lines: the case name, payloads in parentheses (e.g. failed("...")).
        QString description() const;
    };

    // The fixed text of a take too short to hold sound, with the platform's advice.
    static QString almostEmptyTakeMessage(qint64 sizeBytes);

    explicit RecordingService(QObject* parent = nullptr);
    ~RecordingService() override;

    // Asynchronous; the completion runs later on the GUI thread, never inside the call.
    static void requestMicrophonePermission(std::function<void(bool granted)> completion);
    // "已授权", "已拒绝", "未询问" or "未知".
    static QString microphonePermissionStatus();

    void start(const QUrl& saveTo);
    void stop();
    const State& state() const { return m_state; }

    std::function<void(const State&)> onStateChange;
    std::function<void(float level)> onLevel;   // 0..1, every 0.05 s while recording

    // saveTo with its extension replaced by "wav" (or "wav" appended when it has none).
    static QUrl outputURLFor(const QUrl& saveTo);
    // Average power in dBFS mapped linearly to 0..1: -50 dB and below give 0, 0 dB and above give 1.
    static float levelForPower(float powerDb);

    static constexpr int sampleRate = 16000;
    static constexpr int levelIntervalMs = 50;
    static constexpr qint64 minimumFileBytes = 1024;

private:
    void setState(const State& state);
    void resetToIdle();
    void levelTick();
    void readAvailable();
    // Closes the file; returns the reason when not every sample reached it.
    QString closeWriter();
    void handleWriteFailure(quint64 generation, const QString& reason);
    void failForWriteError(const QString& reason);
    void stopSource();

    State m_state;
    QAudioSource* m_recorder = nullptr;
    QIODevice* m_input = nullptr;
    QTimer* m_levelTimer = nullptr;
    std::optional<QElapsedTimer> m_startedAt;
    std::optional<QUrl> m_outputURL;
    std::unique_ptr<RecordingWriter> m_writer;
    quint64 m_resetGeneration = 0;   // a scheduled return to idle acts only if no reset came between
    QByteArray m_carry;              // odd trailing byte of the last read, completed by the next one

    // Level of the current interval: sum of squared samples (full scale = 1) and their count.
    double m_levelSumSquares = 0;
    qint64 m_levelSamples = 0;
};
