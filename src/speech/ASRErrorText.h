#pragma once

#include "l10n/L10nKey.h"
#include "speech/ASRError.h"

#include <QNetworkReply>
#include <QString>

// What the user reads about a failed recognition: a sentence from the catalog in the interface language,
// and the client's own technical text (the one the log keeps) for the alert's details.
struct ShownASRError {
    QString text;
    QString details;   // empty when the text says it all

    bool operator==(const ShownASRError&) const = default;
};

namespace ASRErrorText {

// cannot connect, timed out, TLS refused, host name not found, or the catch-all.
L10nKey networkErrorKey(QNetworkReply::NetworkError error);

ShownASRError shown(const ASRError& error);

} // namespace ASRErrorText
