/*
 * Loads a whole file into memory and walks its RIFF chunks until it reaches the sample data. The
 * format chunk has to come first, because read() converts the samples and returns as soon as it
 * meets the data chunk. Chunks of other kinds are stepped over by their declared size. Each
 * failure writes to *error unchecked, so callers must pass a valid pointer.
 */
#include "speech/ondevice/WavReader.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }

bool looksLikeChunkID(const char* p, qsizetype left)
{
    if (left < 8)
        return false;
    // Space counts as printable because IDs such as "fmt " contain it. Quiet samples hold bytes
    // like 0x00 or 0xff and fail here.
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

} // namespace

std::optional<WavReader::Audio> WavReader::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const char* d = bytes.constData();
    const qsizetype n = bytes.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        *error = QStringLiteral("not a RIFF/WAVE file");
        return std::nullopt;
    }

    Audio audio;
    bool haveFormat = false;
    qsizetype pos = 12;
    while (pos + 8 <= n) {
        const quint32 size = le32(d + pos + 4);
        const qsizetype body = pos + 8;
        if (std::memcmp(d + pos, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > n) {
                *error = QStringLiteral("truncated format chunk");
                return std::nullopt;
            }
            const quint16 format = le16(d + body);
            audio.channels = le16(d + body + 2);
            audio.sampleRate = int(le32(d + body + 4));
            const quint16 bits = le16(d + body + 14);
            // 1 = PCM; 0xFFFE = WAVE_FORMAT_EXTENSIBLE, whose sub-format we take on trust for 16 bits.
            if ((format != 1 && format != 0xFFFE) || bits != 16 || audio.channels < 1 || audio.sampleRate < 1) {
                *error = QStringLiteral("not 16-bit linear PCM (format %1, %2 bits)").arg(format).arg(bits);
                return std::nullopt;
            }
            haveFormat = true;
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            if (!haveFormat) {
                *error = QStringLiteral("data before the format chunk");
                return std::nullopt;
            }
            const qsizetype available = n - body;
            // The declared size is only a first guess. With 1000 declared, 5000 bytes left and no
            // chunk ID after the first 1000, all 5000 are read, giving 2500 samples.
            qsizetype dataBytes = qsizetype(size);
            // Past a stale size comes more audio, not another chunk: take the rest of the file.
            if (dataBytes > available || (dataBytes < available && !looksLikeChunkID(d + body + dataBytes, n - body - dataBytes)))
                dataBytes = available;
            // A file cut off in the middle of a sample leaves one odd byte, which is dropped.
            dataBytes -= dataBytes % 2;
            audio.samples.resize(size_t(dataBytes / 2));
            for (qsizetype i = 0; i < dataBytes / 2; ++i)
                audio.samples[size_t(i)] = qFromLittleEndian<qint16>(d + body + 2 * i);
            return audio;
        }
        // RIFF pads chunks to an even length without counting the pad byte: a body at 20 with size
        // 5 puts the next chunk at 26.
        pos = body + qsizetype(size) + (size % 2);
    }
    *error = haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
    return std::nullopt;
}
