#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class WavWriter;

// Writes one take's WAV file on its own thread, so the GUI thread only copies samples and never waits on
// the disk while recording. The header is brought up to date at least once a second, which keeps the file
// playable up to that point if the program dies mid-take.
class RecordingWriter {
public:
    RecordingWriter(int sampleRate, int channels, int bitsPerSample);
    ~RecordingWriter();   // closes the file if still open

    // Creates the file; returns an empty string or the reason it could not be created.
    QString open(const QString& path);
    // Queues samples for the writer thread; returns at once.
    void append(const QByteArray& pcm);
    // Waits until every queued sample is written, writes the final header and closes the file.
    // Bounded by the samples queued since the last write (a few milliseconds of disk work).
    // Returns an empty string, or the reason not every sample reached the file.
    QString close();

    // Called once, on the writer thread, when a write fails (a full disk): later samples are dropped and
    // the file keeps what was written. Set before open().
    std::function<void(const QString& reason)> onWriteFailed;

    static constexpr int headerIntervalMs = 500;

private:
    QThread m_thread;
    QObject* m_context = nullptr;         // lives on m_thread; queued work runs through it
    std::unique_ptr<WavWriter> m_wav;     // touched only on m_thread
    bool m_open = false;                  // GUI-thread view
};
