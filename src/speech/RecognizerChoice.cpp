/*
 * Picks the engine for a take, or the reason it is refused. forScript() gathers the setting, the
 * credentials, the local installation and the script's language, then hands them to choose(),
 * which decides from its arguments alone. languageOf() finds the language by scanning the script's
 * letters.
 */
#include "speech/RecognizerChoice.h"

#include "l10n/L10n.h"
#include "speech/ASRCredentials.h"
#include "speech/OnDeviceRecognizer.h"

namespace RecognizerChoice {

TakeLanguage languageOf(const QStringList& lines, Language interfaceLanguage)
{
    // Kana settles the answer at once, but Han and Latin are only noted, since kana may still
    // follow: Han on the first line and one kana letter on the last is Japanese.
    bool han = false;
    bool latin = false;
    bool otherLetters = false;
    for (const QString& line : lines) {
        for (const char32_t c : line.toUcs4()) {
            // Digits, punctuation and spaces say nothing about the language, so a script of just
            // "3, 2, 1" falls through to the interface language.
            if (!QChar::isLetter(c))
                continue;
            switch (QChar::script(c)) {
            case QChar::Script_Hiragana:
            case QChar::Script_Katakana:
                return TakeLanguage::japanese;
            case QChar::Script_Han:
                han = true;
                break;
            case QChar::Script_Latin:
                latin = true;
                break;
            default:
                otherLetters = true;
                break;
            }
        }
    }
    if (han)
        return TakeLanguage::chinese;
    // Presence counts, not quantity: one Latin letter in a Cyrillic script makes it English.
    if (latin)
        return TakeLanguage::english;
    if (otherLetters)
        return TakeLanguage::other;
    switch (interfaceLanguage) {
    case Language::zh:
        return TakeLanguage::chinese;
    case Language::ja:
        return TakeLanguage::japanese;
    case Language::en:
    case Language::Auto:
        break;
    }
    return TakeLanguage::english;
}

namespace {

// choose() asks only for languages other than English; the English label just completes the
// switch.
L10nKey needsCloud(TakeLanguage language)
{
    switch (language) {
    case TakeLanguage::chinese:
        return L10nKey::asrChineseNeedsCloud;
    case TakeLanguage::japanese:
        return L10nKey::asrJapaneseNeedsCloud;
    case TakeLanguage::english:
    case TakeLanguage::other:
        break;
    }
    return L10nKey::asrLanguageNeedsCloud;
}

} // namespace

// Exactly one of engine and refusal is set on return, whichever branch is taken.
Decision choose(UserSettings::AsrEngine setting, bool haveCredentials, bool localAvailable, TakeLanguage language)
{
    Decision d;
    d.language = language;
    const bool english = language == TakeLanguage::english;
    // An explicit cloud or local setting never falls back to the other engine.
    switch (setting) {
    case UserSettings::AsrEngine::cloud:
        if (haveCredentials)
            d.engine = Engine::cloud;
        else
            d.refusal = L10nKey::asrCloudNeedsCredentials;
        return d;
    case UserSettings::AsrEngine::local:
        // Language is tested before installation, so a Chinese script is told about the English
        // limit even when the model is missing too.
        if (!english)
            d.refusal = L10nKey::asrLocalEnglishOnly;
        else if (!localAvailable)
            d.refusal = L10nKey::asrLocalUnavailable;
        else
            d.engine = Engine::local;
        return d;
    case UserSettings::AsrEngine::automatic:
        break;
    }
    // Credentials win even for English with a local model installed. Without them, a Japanese
    // script is refused with asrJapaneseNeedsCloud whether or not that model is there.
    if (haveCredentials)
        d.engine = Engine::cloud;
    else if (!english)
        d.refusal = needsCloud(language);
    else if (localAvailable)
        d.engine = Engine::local;
    else
        d.refusal = L10nKey::asrNoRecognizer;
    return d;
}

Decision forScript(const QStringList& lines)
{
    const bool haveCredentials = !ASRCredentials::automatic().isEmpty();
    return choose(UserSettings::shared().asrEngine(), haveCredentials, localAvailable(),
                  languageOf(lines, L10n::shared().resolvedLanguage()));
}

bool localAvailable()
{
    return OnDeviceRecognizer::isAvailable();
}

QString engineName(Engine engine)
{
    return engine == Engine::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

} // namespace RecognizerChoice
