/*
 * Works out where audio would go from the settings and credentials as they stand at each call,
 * keeping no copy. The place comes from the recognizer choice, the host from one setting.
 */
#include "speech/RecognizerInUse.h"

#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"
#include "speech/RecognizerChoice.h"
#include "speech/VolcengineASR.h"

RecognizerPlace recognizerPlaceInUse()
{
    const RecognizerChoice::Decision decision = RecognizerChoice::choose(
        UserSettings::shared().asrEngine(), !ASRCredentials::automatic().isEmpty(), RecognizerChoice::localAvailable(),
        RecognizerChoice::TakeLanguage::english);
    // A refusal leaves the engine absent, which never equals cloud, so it reads as on-device.
    return decision.engine == RecognizerChoice::Engine::cloud ? RecognizerPlace::cloud : RecognizerPlace::onDevice;
}

QString recognitionHostInUse()
{
    const QVariant value = UserSettings::shared().value(QStringLiteral("asr.host"));
    if (!value.isValid())
        return VolcengineASR::defaultHost();
    // As the client reads it: anything but one plain text value is not a host.
    if (value.typeId() != QMetaType::QString)
        return {};
    // A rejected host becomes empty, not the default, so no host is named that the setting did not
    // ask for.
    return VolcengineASR::validatedHost(value.toString()).value_or(QString());
}
