#include "speech/ondevice/PocketSphinxPass.h"

#include "log/LumoraLogger.h"
#include "speech/ASRError.h"
#include "speech/ondevice/SpeechRegions.h"
#include "speech/ondevice/WavReader.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>

namespace {

constexpr int sampleRate = 16000;
constexpr double framesPerSecond = 100.0;   // PocketSphinx's 10 ms frames
// Language weight of our networks, the decoder's own default for n-gram search.
constexpr float languageWeight = 6.5f;
// The script network for one stretch of speech covers this many words per second of it, at least
// minWindowWords, and grows when the reading reaches its edge.
constexpr double windowWordsPerSecond = 4.0;
constexpr qsizetype minWindowWords = 40;

// PocketSphinx reports through one process-wide callback. Its progress chatter (hundreds of lines a
// pass) is dropped; warnings and errors go to our log at debug level, one line each.
void sphinxLog(void*, err_lvl_t level, const char* format, ...)
{
    static thread_local QByteArray pending;
    if (level < ERR_WARN && level != ERR_INFOCONT)
        return;
    if (level == ERR_INFOCONT && pending.isEmpty())
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    pending += buffer;
    if (pending.endsWith('\n')) {
        pending.chop(1);
        logDebug(QStringLiteral("[ASR] pocketsphinx: ") + QString::fromUtf8(pending));
        pending.clear();
    }
}

void installSphinxLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        err_set_logfp(nullptr);
        err_set_callback(&sphinxLog, nullptr);
    });
}

// A transition's log probability, scaled by the language weight as the decoder's own grammars are.
int32 transitionLog(ps_decoder_t* ps, double probability)
{
    return int32(logmath_log(ps_get_logmath(ps), probability) * languageWeight);
}

struct DecoderDeleter {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

// A dictionary pronunciation, or empty.
QString lookup(ps_decoder_t* ps, const QString& word)
{
    const QByteArray key = word.toUtf8();
    char* phones = ps_lookup_word(ps, key.constData());
    if (!phones)
        return {};
    QString result = QString::fromUtf8(phones);
    std::free(phones);
    return result;
}

// The dictionary's alternative pronunciations of a word: "read", "read(2)", ...
QStringList pronunciations(ps_decoder_t* ps, const QString& word)
{
    QStringList list;
    const QString first = lookup(ps, word);
    if (first.isEmpty())
        return list;
    list.append(first);
    for (int i = 2; i < 10; ++i) {
        const QString alt = lookup(ps, word + QStringLiteral("(%1)").arg(i));
        if (alt.isEmpty())
            break;
        list.append(alt);
    }
    return list;
}

// The dictionary form of one script token: lower case, straight apostrophes, accents dropped,
// surrounding punctuation removed. Empty when nothing speakable is left.
QString dictionaryKey(const QString& token)
{
    QString t = token.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    for (QChar c : t) {
        if (c == QChar(0x2019) || c == QChar(0x2018))
            c = QLatin1Char('\'');
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out.append(c);
    }
    static const QRegularExpression edges(QStringLiteral("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$"));
    out.remove(edges);
    return out;
}

bool isAsciiWord(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('\'')))
            return false;
    return true;
}

struct ScriptWord {
    int line = 0;
    QString text;            // as written in the script
    QStringList phones;      // one entry per pronunciation; empty: left out, interpolated later
};

QList<ScriptWord> scriptWords(ps_decoder_t* ps, const QStringList& lines)
{
    QHash<QString, QString> analogyCache;
    const auto dictionaryLookup = [&](const QString& w) { return lookup(ps, w); };
    QList<ScriptWord> words;
    for (int line = 0; line < lines.size(); ++line) {
        for (const QString& token : lines[line].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            ScriptWord w;
            w.line = line;
            w.text = token;
            const QString key = dictionaryKey(token);
            w.phones = pronunciations(ps, key);
            if (w.phones.isEmpty() && !key.isEmpty()) {
                // Compounds ("well-known", "co-op") are their parts said in a row.
                QStringList parts;
                bool ok = true;
                for (const QString& part : key.split(QRegularExpression(QStringLiteral("[^\\p{L}']+")), Qt::SkipEmptyParts)) {
                    QString p = lookup(ps, part);
                    if (p.isEmpty() && isAsciiWord(part)) {
                        auto cached = analogyCache.constFind(part);
                        p = cached != analogyCache.constEnd()
                                ? *cached
                                : *analogyCache.insert(part, PocketSphinxPass::pronunciationByAnalogy(part, dictionaryLookup));
                    }
                    if (p.isEmpty()) {
                        ok = false;
                        break;
                    }
                    parts.append(p);
                }
                if (ok && !parts.isEmpty())
                    w.phones.append(parts.join(QLatin1Char(' ')));
            }
            words.append(w);
        }
    }
    return words;
}

struct DecodedWord {
    QString name;
    int firstFrame = 0;
    int lastFrame = 0;
    double posterior = 1;
};

bool isFiller(const char* word)
{
    return !word || word[0] == '<' || word[0] == '[' || std::strncmp(word, "++", 2) == 0 || std::strcmp(word, "(NULL)") == 0;
}

// Decodes one stretch of speech as one utterance (the model normalises cepstra over the whole utterance,
// which is the most accurate way to feed it).
bool decodeRegion(ps_decoder_t* ps, const qint16* samples, size_t count, QList<DecodedWord>* words)
{
    if (ps_start_utt(ps) < 0)
        return false;
    if (ps_process_raw(ps, samples, count, FALSE, TRUE) < 0) {
        ps_end_utt(ps);
        return false;
    }
    if (ps_end_utt(ps) < 0)
        return false;
    logmath_t* lmath = ps_get_logmath(ps);
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        int32 ascr = 0, lscr = 0, lback = 0;
        const int32 post = ps_seg_prob(seg, &ascr, &lscr, &lback);
        const char* name = ps_seg_word(seg);
        if (words && !isFiller(name) && ef >= sf)
            words->append({QString::fromUtf8(name), sf, ef, logmath_exp(lmath, post)});
    }
    return true;
}

// The dictionary word of a decoded name: "read(2)" -> "read".
QString baseWord(const QString& name)
{
    const qsizetype paren = name.indexOf(QLatin1Char('('));
    return paren > 0 ? name.left(paren) : name;
}

bool setNetwork(ps_decoder_t* ps, const char* name, fsg_model_t* fsg)
{
    const int rv = ps_set_fsg(ps, name, fsg);
    fsg_model_free(fsg);   // the search keeps its own reference
    return rv >= 0 && ps_set_search(ps, name) >= 0;
}

// Names of the per-position words of the script network: "+w17+", "+w17+(2)" for alternatives. Each
// script position has its own word, so the decoded path says exactly which word of which line was read.
QByteArray positionWord(qsizetype position, qsizetype alternative)
{
    QByteArray name = "+w" + QByteArray::number(position) + "+";
    if (alternative > 0)
        name += "(" + QByteArray::number(alternative + 1) + ")";
    return name;
}

qsizetype positionOf(const QString& name)
{
    if (!name.startsWith(QLatin1String("+w")))
        return -1;
    const qsizetype end = name.indexOf(QLatin1Char('+'), 2);
    bool ok = false;
    const qsizetype position = name.mid(2, end - 2).toLongLong(&ok);
    return ok ? position : -1;
}

// How many words of a line beyond the window the network holds, so that a speaker who jumped far ahead
// is still found there.
constexpr qsizetype landingWords = 3;

// The script network over the spoken positions [from, to). State k is "before word from + k"; words are
// read in order, up to three may be skipped, a later line in the window may be jumped to, and the take
// may end anywhere. Every line after the window is there with its first words only, reached by a jump
// from a line start of the window: decoding one of them means the speaker went on there. A window rather
// than the rest of the script: the decoder builds its search over every state of the network for each
// stretch of speech, so a long script made every stretch slow.
fsg_model_t* scriptNetwork(ps_decoder_t* ps, const QList<qsizetype>& spoken, const QList<int>& lineOf, qsizetype from,
                           qsizetype to)
{
    logmath_t* lmath = ps_get_logmath(ps);
    const qsizetype n = to - from;
    QList<qsizetype> landings;   // positions of the line starts after the window
    for (qsizetype p = to; p < spoken.size(); ++p)
        if (p == to || lineOf[p] != lineOf[p - 1])
            landings.append(p);
    const qsizetype landingStates = landings.size() * (landingWords + 1);
    fsg_model_t* fsg = fsg_model_init("script", lmath, languageWeight, int32(n + 1 + landingStates));
    fsg->start_state = 0;
    fsg->final_state = int32(n);
    const int32 read = transitionLog(ps, 0.9);
    const int32 skip[] = {transitionLog(ps, 0.02), transitionLog(ps, 0.004), transitionLog(ps, 0.001)};
    const int32 jump = transitionLog(ps, 1e-4);
    const int32 stop = transitionLog(ps, 1e-4);
    const auto word = [&](qsizetype position) { return fsg_model_word_add(fsg, positionWord(spoken[position], 0).constData()); };
    QList<int32> wordIDs(n);
    for (qsizetype k = 0; k < n; ++k)
        wordIDs[k] = word(from + k);
    QList<qsizetype> lineStarts;
    for (qsizetype k = 0; k < n; ++k)
        if (k == 0 || lineOf[from + k] != lineOf[from + k - 1])
            lineStarts.append(k);
    for (qsizetype k = 0; k < n; ++k) {
        for (qsizetype j = 0; j <= 3 && k + j < n; ++j)
            fsg_model_trans_add(fsg, int32(k), int32(k + j + 1), j == 0 ? read : skip[j - 1], wordIDs[k + j]);
        fsg_model_null_trans_add(fsg, int32(k), int32(n), stop);
    }
    for (qsizetype a = 0; a < lineStarts.size(); ++a)
        for (qsizetype b = a + 2; b < lineStarts.size(); ++b)   // the next line start is reached by reading
            fsg_model_null_trans_add(fsg, int32(lineStarts[a]), int32(lineStarts[b]), jump);
    for (qsizetype l = 0; l < landings.size(); ++l) {
        const int32 first = int32(n + 1 + l * (landingWords + 1));
        for (qsizetype a = 0; a < lineStarts.size(); ++a)
            fsg_model_null_trans_add(fsg, int32(lineStarts[a]), first, jump);
        int32 state = first;
        for (qsizetype p = landings[l]; p < spoken.size() && p < landings[l] + landingWords && lineOf[p] == lineOf[landings[l]]; ++p, ++state)
            fsg_model_trans_add(fsg, state, state + 1, read, word(p));
        fsg_model_null_trans_add(fsg, state, int32(n), 0);   // the rest of the stretch is found again from there
    }
    return fsg;
}

// The end of the window for a stretch of speech starting at position `from`: room for `words` words,
// rounded up to the end of a line, and one line more so that a skipped line can be jumped over.
qsizetype windowEnd(const QList<int>& lineOf, qsizetype from, qsizetype words)
{
    const qsizetype n = lineOf.size();
    qsizetype to = std::min(n, from + std::max<qsizetype>(1, words));
    for (int extraLines = 0; extraLines < 2 && to < n; ++extraLines) {
        const int line = lineOf[to - 1];
        while (to < n && lineOf[to] == line)
            ++to;
        if (extraLines == 0 && to < n)
            ++to;   // into the next line, which the second round completes
    }
    return to;
}

Decoder makeDecoder(const QString& modelDirectory, bool aligning, QString* error)
{
    installSphinxLog();
    const QByteArray hmm = QFile::encodeName(PocketSphinxPass::acousticModelPath(modelDirectory));
    const QByteArray dict = QFile::encodeName(PocketSphinxPass::dictionaryPath(modelDirectory));
    const QByteArray lm = QFile::encodeName(PocketSphinxPass::languageModelPath(modelDirectory));
    // Aligning decodes freely only for its language check, which needs the words, not the best of
    // them: one pass instead of two, and a tighter cap on the models searched per frame (the
    // script network stays far below it). Free decoding also drops the second pass, and a phone
    // lookahead of five frames prunes words the coming sounds rule out: on a two-minute take that is
    // about 0.43x real time instead of 0.56x on one core, with the LibriVox error rate 26.8 % instead
    // of 29.6 %.
    cmd_ln_t* config = aligning
                           ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                         "-lm", lm.constData(), "-fwdflat", "no", "-maxhmmpf", "3000", nullptr)
                           : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                         "-lm", lm.constData(), "-fwdflat", "no", "-pl_window", "5", nullptr);
    if (!config) {
        *error = QStringLiteral("configuration rejected");
        return nullptr;
    }
    Decoder ps(ps_init(config));
    cmd_ln_free_r(config);   // the decoder holds its own reference
    if (!ps)
        *error = QStringLiteral("the model could not be loaded");
    return ps;
}

struct Timing {
    double offsetSeconds = 0;
    Word word(const QString& text, const DecodedWord& d) const
    {
        return Word{text, offsetSeconds + d.firstFrame / framesPerSecond, offsetSeconds + (d.lastFrame + 1) / framesPerSecond};
    }
};

// "i" and its contractions are capitalised, and each sentence's first letter.
QString draftSentence(QList<Word>& words)
{
    static const QRegularExpression pronoun(QStringLiteral("^i('[a-z]+)?$"));
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString& t = words[i].text;
        if (pronoun.match(t).hasMatch() || (i == 0 && !t.isEmpty()))
            t[0] = t[0].toUpper();
    }
    QStringList texts;
    for (const Word& w : words)
        texts.append(w.text);
    return texts.join(QLatin1Char(' '));
}

} // namespace

QString PocketSphinxPass::missingModelText(const QString& modelDirectory)
{
    return QStringLiteral("未找到离线英语识别模型（请安装 pocketsphinx-en-us 软件包），录音已保留：") + modelDirectory;
}

QString PocketSphinxPass::engineFailedText(const QString& detail)
{
    return QStringLiteral("离线识别引擎启动失败：") + detail;
}

QString PocketSphinxPass::unreadableAudioText(const QString& detail)
{
    return QStringLiteral("无法读取录音文件：") + detail;
}

QString PocketSphinxPass::notEnglishText()
{
    return QStringLiteral("录音听起来不是英语：离线识别只支持英语，其他语言请配置云端识别凭证");
}

QString PocketSphinxPass::pronunciationByAnalogy(const QString& word, const std::function<QString(const QString&)>& lookup)
{
    // A sound for each letter no dictionary word covers; a letter costs more than a piece, so whole
    // pieces win wherever they exist.
    static const QHash<QChar, QString> letterSounds{
        {u'a', QStringLiteral("AE")}, {u'b', QStringLiteral("B")},  {u'c', QStringLiteral("K")},
        {u'd', QStringLiteral("D")},  {u'e', QStringLiteral("EH")}, {u'f', QStringLiteral("F")},
        {u'g', QStringLiteral("G")},  {u'h', QStringLiteral("HH")}, {u'i', QStringLiteral("IH")},
        {u'j', QStringLiteral("JH")}, {u'k', QStringLiteral("K")},  {u'l', QStringLiteral("L")},
        {u'm', QStringLiteral("M")},  {u'n', QStringLiteral("N")},  {u'o', QStringLiteral("AA")},
        {u'p', QStringLiteral("P")},  {u'q', QStringLiteral("K")},  {u'r', QStringLiteral("R")},
        {u's', QStringLiteral("S")},  {u't', QStringLiteral("T")},  {u'u', QStringLiteral("AH")},
        {u'v', QStringLiteral("V")},  {u'w', QStringLiteral("W")},  {u'x', QStringLiteral("K S")},
        {u'y', QStringLiteral("IY")}, {u'z', QStringLiteral("Z")},  {u'\'', QString()}};
    constexpr double pieceCost = 1.0;
    constexpr double shortPieceCost = 1.5;   // two-letter entries are often abbreviations
    constexpr double letterCost = 2.0;
    constexpr int maxPiece = 16;

    const qsizetype n = word.size();
    if (n == 0 || n > 64)
        return {};
    const auto hasVowel = [](const QString& s) {
        for (QChar c : s)
            if (QStringLiteral("aeiouy").contains(c))
                return true;
        return false;
    };
    QList<double> best(n + 1, std::numeric_limits<double>::infinity());
    QList<QString> phones(n + 1);
    best[0] = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!std::isfinite(best[i]))
            continue;
        const auto offer = [&](qsizetype end, double cost, const QString& p) {
            if (best[i] + cost < best[end]) {
                best[end] = best[i] + cost;
                phones[end] = phones[i].isEmpty() ? p : (p.isEmpty() ? phones[i] : phones[i] + QLatin1Char(' ') + p);
            }
        };
        for (qsizetype len = std::min<qsizetype>(maxPiece, n - i); len >= 2; --len) {
            const QString piece = word.mid(i, len);
            if (len == 2 && !hasVowel(piece))
                continue;
            if (piece == word)
                continue;   // the whole word is what is missing
            const QString p = lookup(piece);
            if (!p.isEmpty())
                offer(i + len, len == 2 ? shortPieceCost : pieceCost, p);
        }
        const auto letter = letterSounds.constFind(word[i]);
        if (letter == letterSounds.constEnd())
            return {};
        offer(i + 1, letterCost, *letter);
    }
    return std::isfinite(best[n]) ? phones[n] : QString();
}

PocketSphinxPass::Report PocketSphinxPass::run(const QString& modelDirectory, const QString& audioPath,
                                               const QStringList& scriptLines,
                                               const std::function<void(double)>& progress,
                                               const std::atomic<bool>& cancelled)
{
    Report report;
    auto fail = [&report](const QString& text) {
        report.outcome.segments.clear();
        report.outcome.errorDescription = text;
        return report;
    };
    const auto report01 = [&progress](double f) {
        if (progress)
            progress(std::clamp(f, 0.0, 1.0));
    };

    for (const QString& file : requiredFiles(modelDirectory))
        if (!QFileInfo(file).isFile())
            return fail(missingModelText(modelDirectory));

    QString readError;
    std::optional<WavReader::Audio> audio = WavReader::read(audioPath, &readError);
    if (!audio)
        return fail(unreadableAudioText(readError));
    if (audio->sampleRate != sampleRate)
        return fail(unreadableAudioText(QStringLiteral("%1 Hz（需要 16000 Hz）").arg(audio->sampleRate)));
    std::vector<qint16> samples;
    if (audio->channels == 1) {
        samples = std::move(audio->samples);
    } else {
        const size_t c = size_t(audio->channels);
        samples.resize(audio->samples.size() / c);
        for (size_t i = 0; i < samples.size(); ++i) {
            int sum = 0;
            for (size_t k = 0; k < c; ++k)
                sum += audio->samples[i * c + k];
            samples[i] = qint16(sum / int(c));
        }
    }
    audio.reset();

    const QList<SpeechRegions::Region> regions = SpeechRegions::find(samples, sampleRate);
    report.regions = int(regions.size());
    if (regions.isEmpty()) {
        report01(1);
        return report;   // silence: no segments, no error
    }
    if (cancelled)
        return fail(ASRError::cancelled().description());

    const bool align = std::any_of(scriptLines.begin(), scriptLines.end(),
                                   [](const QString& l) { return !l.trimmed().isEmpty(); });
    QString error;
    Decoder ps = makeDecoder(modelDirectory, align, &error);
    if (!ps)
        return fail(engineFailedText(error));
    report01(0.05);

    qint64 speechSamples = 0;
    for (const SpeechRegions::Region& r : regions)
        speechSamples += r.endSample - r.firstSample;
    qint64 doneSamples = 0;
    const auto regionDone = [&](const SpeechRegions::Region& r) {
        doneSamples += r.endSample - r.firstSample;
        report01((align ? 0.25 : 0.05) + (align ? 0.6 : 0.8) * double(doneSamples) / double(std::max<qint64>(1, speechSamples)));
    };
    // What the language check of an aligned take listens to: the first stretch of speech, the last
    // region cut short where the stretch ends (decoding freely is the slow part of aligning).
    QList<SpeechRegions::Region> checked;
    {
        qint64 room = qint64(languageCheckSeconds * sampleRate);
        for (qsizetype i = 0; i < regions.size() && room > 0; ++i) {
            SpeechRegions::Region r = regions[i];
            r.endSample = std::min(r.endSample, r.firstSample + room);
            room -= r.endSample - r.firstSample;
            checked.append(r);
        }
    }

    QStringList heard;   // the free decoder's words in the checked regions, when aligning
    if (align) {
        // What the free decoder hears at the start, before the script's words join the dictionary (the
        // language model would take them in as well).
        for (const SpeechRegions::Region& region : checked) {
            if (cancelled)
                return fail(ASRError::cancelled().description());
            QList<DecodedWord> decoded;
            if (!decodeRegion(ps.get(), samples.data() + region.firstSample, size_t(region.endSample - region.firstSample),
                              &decoded))
                return fail(engineFailedText(QStringLiteral("decoding failed")));
            for (const DecodedWord& d : decoded)
                heard.append(baseWord(d.name));
        }
        // Reading the script, the free decoder's words are mostly the script's own, even where it
        // errs; for speech in another language they are chance words.
        QSet<QString> vocabulary;
        for (const QString& line : scriptLines)
            for (const QString& token : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                for (const QString& part : dictionaryKey(token).split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts))
                    vocabulary.insert(part);
        if (!heard.isEmpty()) {
            const qsizetype known = std::count_if(heard.begin(), heard.end(), [&](const QString& w) { return vocabulary.contains(w); });
            report.meanPosterior = double(known) / double(heard.size());
            if (report.meanPosterior < minScriptAgreement)
                return fail(notEnglishText());
        }
        report01(0.25);
        const QList<ScriptWord> words = scriptWords(ps.get(), scriptLines);
        QList<qsizetype> spoken;   // indexes into words of those with a pronunciation
        QList<int> lineOf;
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i].phones.isEmpty())
                continue;
            for (qsizetype a = 0; a < words[i].phones.size(); ++a)
                if (ps_add_word(ps.get(), positionWord(i, a).constData(), words[i].phones[a].toUtf8().constData(), FALSE) < 0)
                    return fail(engineFailedText(QStringLiteral("the word \"%1\" could not be added").arg(words[i].text)));
            spoken.append(i);
            lineOf.append(words[i].line);
        }
        report.wordsTotal = int(spoken.size());
        if (spoken.isEmpty())
            return fail(notEnglishText());   // not one word of the script is English

        QHash<qsizetype, Word> timed;   // script word index -> time
        qsizetype from = 0;             // network position reached so far
        for (qsizetype r = 0; r < regions.size() && from < spoken.size(); ++r) {
            const SpeechRegions::Region& region = regions[r];
            qint64 first = region.firstSample;   // where the part still to decode begins
            const double seconds = double(region.endSample - first) / sampleRate;
            // Faster than anyone reads aloud, so the window rarely has to grow.
            qsizetype room = std::max<qsizetype>(minWindowWords, qsizetype(std::ceil(seconds * windowWordsPerSecond)));
            while (from < spoken.size()) {
                if (cancelled)
                    return fail(ASRError::cancelled().description());
                const qsizetype to = windowEnd(lineOf, from, room);
                if (!setNetwork(ps.get(), "script", scriptNetwork(ps.get(), spoken, lineOf, from, to)))
                    return fail(engineFailedText(QStringLiteral("the script network was refused")));
                QList<DecodedWord> decoded;
                if (!decodeRegion(ps.get(), samples.data() + first, size_t(region.endSample - first), &decoded))
                    return fail(engineFailedText(QStringLiteral("decoding failed")));
                QList<std::pair<qsizetype, DecodedWord>> inWindow;   // (position, word)
                qsizetype landed = -1;
                int landedFrame = 0;
                for (const DecodedWord& d : decoded) {
                    const qsizetype index = positionOf(d.name);
                    if (index < 0)
                        continue;
                    const qsizetype position = spoken.indexOf(index, from);
                    if (position >= to) {
                        landed = position;
                        landedFrame = d.firstFrame;
                        break;
                    }
                    inWindow.append({position, d});
                }
                // Read up to the window's edge: the stretch may go on past it, so again with a wider window.
                if (landed < 0 && to < spoken.size() && !inWindow.isEmpty() && inWindow.last().first >= to - 3) {
                    room *= 4;
                    continue;
                }
                const Timing timing{double(first) / sampleRate};
                for (const auto& [position, d] : inWindow) {
                    timed.insert(spoken[position], timing.word(words[spoken[position]].text, d));
                    from = std::max(from, position + 1);
                }
                if (landed < 0)
                    break;
                // The speaker went on at a line after the window: the rest of the stretch from that line.
                from = landed;
                first += qint64(landedFrame) * SpeechRegions::frameSamples;
            }
            regionDone(region);
        }
        report.wordsMatched = int(timed.size());

        // One segment per line that was read, its words in script order.
        for (qsizetype i = 0; i < words.size();) {
            const int line = words[i].line;
            qsizetype lineWords = 0;
            QList<Word> list;
            for (; i < words.size() && words[i].line == line; ++i) {
                ++lineWords;
                if (auto it = timed.constFind(i); it != timed.constEnd())
                    list.append(*it);
            }
            if (list.isEmpty())
                continue;
            Segment s;
            s.index = report.outcome.segments.size();
            s.startTime = list.first().startTime;
            s.endTime = list.last().endTime;
            QStringList texts;
            for (const Word& w : list)
                texts.append(w.text);
            s.text = texts.join(QLatin1Char(' '));
            s.confidence = double(list.size()) / double(lineWords);
            s.words = list;
            report.outcome.segments.append(s);
        }
    } else {
        for (qsizetype r = 0; r < regions.size(); ++r) {
            if (cancelled)
                return fail(ASRError::cancelled().description());
            QList<DecodedWord> decoded;
            const SpeechRegions::Region& region = regions[r];
            if (!decodeRegion(ps.get(), samples.data() + region.firstSample, size_t(region.endSample - region.firstSample),
                              &decoded))
                return fail(engineFailedText(QStringLiteral("decoding failed")));
            regionDone(region);
            if (decoded.isEmpty())
                continue;
            const Timing timing{double(region.firstSample) / sampleRate};
            QList<Word> list;
            double posterior = 0;
            QStringList names;
            for (const DecodedWord& d : decoded) {
                names.append(baseWord(d.name));
                list.append(timing.word(baseWord(d.name), d));
                posterior += d.posterior;
            }
            report.wordsMatched += int(list.size());
            Segment s;
            s.index = report.outcome.segments.size();
            s.startTime = list.first().startTime;
            s.endTime = list.last().endTime;
            s.text = draftSentence(list);
            s.confidence = posterior / double(list.size());
            s.words = list;
            report.outcome.segments.append(s);
        }
        {
            double p = 0;
            for (const Segment& seg : report.outcome.segments)
                p += seg.confidence * double(seg.words->size());
            report.meanPosterior = p / std::max(1, report.wordsMatched);
        }
        if (report.outcome.segments.isEmpty()) {
            report01(1);
            return report;   // only noise: no speech
        }
    }

    if (cancelled)
        return fail(ASRError::cancelled().description());
    report01(1);
    return report;
}
