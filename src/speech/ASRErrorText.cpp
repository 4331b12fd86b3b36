/*
 * Turns a failed recognition into the sentence and the technical details shown for it. The error's
 * kind picks the catalog sentence, and a transport failure is narrowed further by its Qt network
 * code. Whatever neither switch singles out ends in the catch-all sentence.
 */
#include "speech/ASRErrorText.h"

#include "l10n/L10n.h"

namespace ASRErrorText {

L10nKey networkErrorKey(QNetworkReply::NetworkError error)
{
    // A proxy that refuses, closes or cannot be found reads like an unreachable service; a proxy
    // that is too slow goes with the timeouts instead.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return L10nKey::netCannotConnect;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return L10nKey::netTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return L10nKey::netTlsRefused;
    case QNetworkReply::HostNotFoundError:
        return L10nKey::netHostNotFound;
    default:
        break;
    }
    return L10nKey::netOther;
}

ShownASRError shown(const ASRError& error)
{
    using Kind = ASRError::Kind;
    const QString details = error.description();
    switch (error.kind()) {
    case Kind::noCredentials:
        // The client's fixed text points at another program; the user is sent to this one's preferences.
        return {L(L10nKey::asrCloudNeedsCredentials), {}};
    case Kind::transport:
        // For this kind code() is read as a Qt network error number: 4 is TimeoutError, so it
        // gives the timed-out sentence.
        return {L(networkErrorKey(QNetworkReply::NetworkError(error.code()))), details};
    case Kind::network:
    case Kind::cancelled:
        return {L(L10nKey::netOther), details};
    case Kind::serverError:
        // Here the code is not mapped to a key; the number itself is put into the sentence.
        return {L(L10nKey::asrServiceRefused, {QString::number(error.code())}), details};
    case Kind::timeout:
    case Kind::submitTimeout:
    case Kind::queryTimeout:
    case Kind::overallTimeout:
        return {L(L10nKey::netTimedOut), details};
    case Kind::fileUnreadable:
        return {L(L10nKey::asrRecordingUnreadable), details};
    case Kind::invalidJSON:
    case Kind::responseTooLarge:
        return {L(L10nKey::asrAnswerUnreadable), details};
    case Kind::invalidHost:
    case Kind::invalidCertificates:
        return {L(L10nKey::asrSettingInvalid), details};
    }
    return {L(L10nKey::netOther), details};
}

} // namespace ASRErrorText
