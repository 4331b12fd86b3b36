#pragma once

#include <QString>

// Where a take is transcribed: by the cloud recognition service, or by a recognizer on this computer.
enum class RecognizerPlace { cloud, onDevice };

// The privacy lines of the welcome and about windows and the preferences' line on where the audio
// goes, true for the recognizer in use. The computer is named as its platform does ("your Mac").
QString privacyWelcomeTitle();
QString privacyWelcomeText(RecognizerPlace place);
QString privacyAboutText(RecognizerPlace place);
// host: the recognition service's host in use; empty when the host setting is not usable.
QString audioDestinationText(RecognizerPlace place, const QString& host);
