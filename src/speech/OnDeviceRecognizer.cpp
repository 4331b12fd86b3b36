#include "speech/OnDeviceRecognizer.h"

#include "l10n/L10n.h"
#include "platform/LazyModule.h"
#include "speech/ondevice/PocketSphinxPass.h"
#include "speech/ondevice/PocketSphinxTranscriber.h"

#include <QFileInfo>

#include <algorithm>

#ifndef VEDUDED_POCKETSPHINX_MODELDIR
// Used only when the build sets no directory. A replacement must be a string literal, because
// QStringLiteral wraps it below.
#define VEDUDED_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

// The model's files are known here rather than in the module: choosing a recognizer must not open it.

QString PocketSphinxPass::acousticModelPath(const QString& modelDirectory)
{
    return modelDirectory + QStringLiteral("/en-us/en-us");
}

QString PocketSphinxPass::dictionaryPath(const QString& modelDirectory)
{
    return modelDirectory + QStringLiteral("/en-us/cmudict-en-us.dict");
}

QString PocketSphinxPass::languageModelPath(const QString& modelDirectory)
{
    return modelDirectory + QStringLiteral("/en-us/en-us.lm.bin");
}

// The acoustic model is a directory, so its seven files are listed one by one; with the dictionary
// and the language model that makes nine.
QStringList PocketSphinxPass::requiredFiles(const QString& modelDirectory)
{
    const QString hmm = acousticModelPath(modelDirectory);
    QStringList files{dictionaryPath(modelDirectory), languageModelPath(modelDirectory)};
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "sendump", "feat.params", "noisedict"})
        files.append(hmm + QLatin1Char('/') + QLatin1String(name));
    return files;
}

QString PocketSphinxTranscriber::defaultModelDirectory()
{
    return QStringLiteral(VEDUDED_POCKETSPHINX_MODELDIR);
}

bool PocketSphinxTranscriber::isAvailable(const QString& modelDirectory)
{
    const QStringList files = PocketSphinxPass::requiredFiles(modelDirectory);
    // One missing file, or a directory in its place, makes the whole model unavailable.
    return std::all_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo(f).isFile(); });
}

namespace OnDeviceRecognizer {

namespace {

// Stands in when the module cannot be opened: each take ends with the error, nothing else happens.
class UnavailableTranscriber final : public Transcriber {
public:
    explicit UnavailableTranscriber(QString details) : m_details(std::move(details)) {}
    void transcribe(const QUrl&, Progress, Completion completion) override
    {
        // An empty completion is allowed. Otherwise it runs before transcribe() returns, so the
        // caller must be ready for the answer by then.
        if (completion)
            completion(Outcome{{}, L(L10nKey::asrLocalUnavailable), m_details});
    }

private:
    QString m_details;
};

} // namespace

bool isAvailable()
{
    return PocketSphinxTranscriber::isAvailable() && !LazyModule::find(QString::fromLatin1(moduleName)).isEmpty();
}

std::unique_ptr<Transcriber> create()
{
    QString error;
    // The lookup goes by name and cannot check the type, so the module's function must keep
    // exactly the Factory signature.
    const auto factory = reinterpret_cast<Factory>(LazyModule::resolve(QString::fromLatin1(moduleName), factorySymbol, &error));
    Transcriber* made = factory ? factory(PocketSphinxTranscriber::defaultModelDirectory()) : nullptr;
    // Covers both a failed lookup and a factory that returned null.
    if (!made)
        return std::make_unique<UnavailableTranscriber>(error);
    return std::unique_ptr<Transcriber>(made);
}

} // namespace OnDeviceRecognizer
