/*
 * Chooses localized privacy wording by where the audio is transcribed, passing in the computer's
 * name or the service host as the text's argument.
 */
#include "l10n/PrivacyWording.h"

#include "l10n/L10n.h"

QString privacyWelcomeTitle()
{
    return L(L10nKey::welcomePrivacyTitle);
}

QString privacyWelcomeText(RecognizerPlace place)
{
    const L10nKey key = place == RecognizerPlace::cloud ? L10nKey::welcomePrivacyCloudDesc : L10nKey::welcomePrivacyLocalDesc;
    return L(key, {L(L10nKey::placeThisComputer)});
}

QString privacyAboutText(RecognizerPlace place)
{
    const L10nKey key = place == RecognizerPlace::cloud ? L10nKey::aboutPrivacyCloud : L10nKey::aboutPrivacyLocal;
    return L(key, {L(L10nKey::placeThisComputer)});
}

QString audioDestinationText(RecognizerPlace place, const QString& host)
{
    // Tested before the host, so an on-device recognizer gets the local wording even when host is
    // empty.
    if (place == RecognizerPlace::onDevice)
        return L(L10nKey::prefsAsrAudioStaysLocal, {L(L10nKey::placeThisComputer)});
    if (host.isEmpty())
        return L(L10nKey::prefsAsrHostUnusable);
    return L(L10nKey::prefsAsrAudioGoesTo, {host});
}
