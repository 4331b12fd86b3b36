/*
 * Runs one blocking synthesis per call. collect gathers samples and word events in a Capture while
 * espeak_Synth works, and synthesize then writes the samples to a temporary WAV, has sox convert
 * it, and turns the events into word onsets. Each step returns early with a message in *error, so
 * error must point to a real string. Duration and onsets come from the captured data, not from the
 * converted file.
 */
#include "support/EspeakSpeech.h"

#include "speech/WavWriter.h"

#include <QFile>
#include <QProcess>
#include <espeak-ng/speak_lib.h>
#include <vector>

namespace {

// Lives on the stack of synthesize and reaches collect through user_data. Both lists grow
// together, so wordEvents[i] and wordLengths[i] describe the same word.
struct Capture {
    std::vector<short> samples;
    QList<std::pair<int, int>> wordEvents;   // (text position from 1, audio position in ms)
    QList<int> wordLengths;
};

// espeak calls this repeatedly with successive pieces of audio, so samples are appended. A null
// wav marks the end of synthesis but still comes with an event list, which is why the events are
// read either way. Returning 0 tells espeak to go on.
int collect(short* wav, int count, espeak_EVENT* events)
{
    auto* capture = static_cast<Capture*>(events->user_data);
    if (wav && count > 0)
        capture->samples.insert(capture->samples.end(), wav, wav + count);
    for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD) {
            capture->wordEvents.append({e->text_position, e->audio_position});
            capture->wordLengths.append(e->length);
        }
    }
    return 0;
}

} // namespace

std::optional<EspeakSpeech::Result> EspeakSpeech::synthesize(const QString& text, const QString& voice,
                                                              int wordsPerMinute, const QString& wavPath,
                                                              QString* error)
{
    // The static runs initialisation once per process and keeps the sample rate, so a failure here
    // also fails later calls.
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        *error = QStringLiteral("espeak_Initialize failed");
        return std::nullopt;
    }
    espeak_SetSynthCallback(&collect);
    if (espeak_SetVoiceByName(voice.toUtf8().constData()) != EE_OK) {
        *error = QStringLiteral("no espeak-ng voice ") + voice;
        return std::nullopt;
    }
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);

    Capture capture;
    const QByteArray utf8 = text.toUtf8();
    // The size includes the terminating zero byte.
    if (espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     &capture) != EE_OK ||
        espeak_Synchronize() != EE_OK) {
        *error = QStringLiteral("espeak_Synth failed");
        return std::nullopt;
    }

    // The raw synthesis at espeak's own rate, then sox to 16 kHz mono 16-bit.
    const QString rawPath = wavPath + QStringLiteral(".espeak.wav");
    {
        WavWriter writer(rate, 1, 16);
        if (!writer.open(rawPath) ||
            !writer.append(QByteArray(reinterpret_cast<const char*>(capture.samples.data()),
                                      qsizetype(capture.samples.size() * sizeof(short)))) ||
            !writer.close()) {
            *error = QStringLiteral("cannot write ") + rawPath;
            return std::nullopt;
        }
    }
    QProcess sox;
    sox.start(QStringLiteral("sox"), {rawPath, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                      QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wavPath});
    if (!sox.waitForFinished(60000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0) {
        *error = QStringLiteral("sox failed: ") + QString::fromLocal8Bit(sox.readAllStandardError());
        return std::nullopt;
    }
    QFile::remove(rawPath);

    Result result;
    result.wavPath = wavPath;
    // Sample count over espeak's own rate: 44100 samples at 22050 Hz give 2 seconds.
    result.durationSeconds = double(capture.samples.size()) / rate;
    // espeak counts positions in code points from 1; callers index UTF-16 strings.
    const QList<uint> codePoints = text.toUcs4();
    // Maps code point index to UTF-16 index, with one extra entry for the end of the text. For "a😀
    // b" it holds 0, 1, 3, 4, 5, so a word at espeak position 4 with length 1 becomes UTF-16
    // position 4, length 1.
    QList<qsizetype> utf16Index(codePoints.size() + 1);
    qsizetype u = 0;
    for (qsizetype k = 0; k < codePoints.size(); ++k) {
        utf16Index[k] = u;
        u += codePoints[k] > 0xFFFF ? 2 : 1;
    }
    utf16Index[codePoints.size()] = u;
    for (qsizetype i = 0; i < capture.wordEvents.size(); ++i) {
        const auto [position, ms] = capture.wordEvents[i];
        // Clamping keeps both lookups inside utf16Index, even if an event points outside the text.
        const qsizetype first = std::clamp<qsizetype>(position - 1, 0, codePoints.size());
        const qsizetype end = std::clamp<qsizetype>(first + capture.wordLengths[i], first, codePoints.size());
        result.words.append({utf16Index[first], utf16Index[end] - utf16Index[first], ms / 1000.0});
    }
    return result;
}
