#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes linear PCM into a RIFF/WAVE file with the canonical 44-byte header. The header's sizes are
// rewritten by updateHeader() and close(), so a file cut off between two updates still opens with
// everything up to the last update.
class WavWriter {
public:
    WavWriter(int sampleRate, int channels, int bitsPerSample);
    ~WavWriter();

    // Creates or truncates the file and writes a header for no samples.
    bool open(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

    // False when not every byte reached the file; the first failure's reason stays in errorString().
    bool append(const QByteArray& pcm);
    bool hasFailed() const { return m_failed; }
    // Rewrites the RIFF and data sizes for what has been appended and hands everything to the system.
    bool updateHeader();
    // Final header, pad byte when the data size is odd, then closes the file. After a failed append the
    // data is cut to whole samples, so the file stays playable up to there; returns false then.
    bool close();

    qint64 dataBytes() const { return m_dataBytes; }

    static QByteArray header(int sampleRate, int channels, int bitsPerSample, quint32 dataBytes);
    static constexpr int headerBytes = 44;

private:
    int m_sampleRate;
    int m_channels;
    int m_bitsPerSample;
    QFile m_file;
    qint64 m_dataBytes = 0;
    bool m_failed = false;
    QString m_error;
};
