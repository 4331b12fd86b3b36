#pragma once

#include "l10n/L10nKey.h"
#include "l10n/Language.h"
#include "model/UserSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// Which recognizer a take goes to: the cloud service or the one on this computer (English only), by the
// user's setting, whether a credential pair resolves, and the take's language. Pure but for forScript().
namespace RecognizerChoice {

enum class Engine { cloud, local };
enum class TakeLanguage { english, chinese, japanese, other };

struct Decision {
    std::optional<Engine> engine;     // absent: no recognizer can take this take
    std::optional<L10nKey> refusal;   // then: why, in words for the user (it names where to add credentials)
    TakeLanguage language = TakeLanguage::english;

    bool operator==(const Decision&) const = default;
};

// The script's own text decides: any kana is Japanese, else Han is Chinese, else Latin letters are English,
// else another language. A script without letters (empty) is taken to be in the interface language.
TakeLanguage languageOf(const QStringList& lines, Language interfaceLanguage);

// auto: the cloud service when a credential pair resolves, else this computer's recognizer for English.
// cloud / local: that one, or a refusal that says what is missing.
Decision choose(UserSettings::AsrEngine setting, bool haveCredentials, bool localAvailable, TakeLanguage language);

// choose() over the real inputs: the setting, the credential stores, the installed model, the interface language.
Decision forScript(const QStringList& lines);

// Whether the on-device recognizer and its model are installed.
bool localAvailable();

// "cloud" / "local", for the log.
QString engineName(Engine engine);

} // namespace RecognizerChoice
