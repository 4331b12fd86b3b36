#include "speech/WavWriter.h"

#include <QtEndian>

#include <limits>

namespace {

void putU32(char* at, quint32 v) { qToLittleEndian(v, at); }
void putU16(char* at, quint16 v) { qToLittleEndian(v, at); }

// RIFF sizes are 32-bit; a take longer than ~37 hours at 16 kHz mono saturates instead of wrapping.
quint32 clampedSize(qint64 bytes)
{
    return bytes > qint64(std::numeric_limits<quint32>::max() - WavWriter::headerBytes)
               ? std::numeric_limits<quint32>::max() - WavWriter::headerBytes
               : quint32(bytes);
}

} // namespace

WavWriter::WavWriter(int sampleRate, int channels, int bitsPerSample)
    : m_sampleRate(sampleRate), m_channels(channels), m_bitsPerSample(bitsPerSample)
{
}

WavWriter::~WavWriter()
{
    if (m_file.isOpen())
        close();
}

QByteArray WavWriter::header(int sampleRate, int channels, int bitsPerSample, quint32 dataBytes)
{
    QByteArray h(headerBytes, '\0');
    char* p = h.data();
    const quint16 blockAlign = quint16(channels * bitsPerSample / 8);
    const quint32 padded = dataBytes + (dataBytes & 1u);
    memcpy(p, "RIFF", 4);
    putU32(p + 4, 36 + padded);
    memcpy(p + 8, "WAVE", 4);
    memcpy(p + 12, "fmt ", 4);
    putU32(p + 16, 16);
    putU16(p + 20, 1);   // linear PCM
    putU16(p + 22, quint16(channels));
    putU32(p + 24, quint32(sampleRate));
    putU32(p + 28, quint32(sampleRate) * blockAlign);
    putU16(p + 32, blockAlign);
    putU16(p + 34, quint16(bitsPerSample));
    memcpy(p + 36, "data", 4);
    putU32(p + 40, dataBytes);
    return h;
}

bool WavWriter::open(const QString& path)
{
    m_file.setFileName(path);
    m_dataBytes = 0;
    m_failed = false;
    m_error.clear();
    // Unbuffered: a buffered write is accepted into memory and may be lost at the next flush on a full
    // disk, and the header would then announce samples the file does not hold.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    if (m_file.write(header(m_sampleRate, m_channels, m_bitsPerSample, 0)) != headerBytes || !m_file.flush()) {
        m_error = m_file.errorString();   // close() clears it
        m_file.close();
        return false;
    }
    return true;
}

bool WavWriter::append(const QByteArray& pcm)
{
    if (!m_file.isOpen() || pcm.isEmpty())
        return m_file.isOpen();
    // A short write reports no error; the next write of the rest then fails with the system's reason.
    qint64 done = 0;
    while (done < pcm.size()) {
        const qint64 written = m_file.write(pcm.constData() + done, pcm.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    m_dataBytes += done;
    if (done == pcm.size())
        return true;
    m_failed = true;
    if (m_error.isEmpty())
        m_error = m_file.errorString();
    return false;
}

bool WavWriter::updateHeader()
{
    if (!m_file.isOpen())
        return false;
    // QFile buffers; flush first so the data the new sizes announce is with the system before them.
    if (!m_file.flush())
        return false;
    const qint64 end = m_file.pos();
    const QByteArray h = header(m_sampleRate, m_channels, m_bitsPerSample, clampedSize(m_dataBytes));
    bool ok = m_file.seek(0) && m_file.write(h) == headerBytes;
    ok = m_file.seek(end) && ok;
    return m_file.flush() && ok;
}

bool WavWriter::close()
{
    if (!m_file.isOpen())
        return false;
    bool ok = true;
    if (m_failed) {
        // Keep whole samples only, and nothing after them, so the header describes exactly what is there.
        // Shrinking and rewriting the header need no new space on a full disk.
        const int blockAlign = qMax(1, m_channels * m_bitsPerSample / 8);
        m_dataBytes -= m_dataBytes % blockAlign;
        ok = m_file.resize(headerBytes + m_dataBytes) && m_file.seek(headerBytes + m_dataBytes);
    }
    if (m_dataBytes & 1)
        ok = m_file.write("\0", 1) == 1 && ok;
    ok = updateHeader() && ok;
    m_file.close();
    return ok && !m_failed;
}
