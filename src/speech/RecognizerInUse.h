#pragma once

#include "l10n/PrivacyWording.h"

#include <QString>

// Which recognizer takes go to, for the texts that say where audio goes: the recognizer choice's
// answer for an English take (the one language both recognizers take; for the others the choice is
// the cloud service or nothing). When no recognizer can take a take, nothing is sent anywhere.
RecognizerPlace recognizerPlaceInUse();

// The recognition service's host a take would be sent to: the "asr.host" setting when it is a plain
// host, the default host when there is no setting, empty when the setting is unusable.
QString recognitionHostInUse();
