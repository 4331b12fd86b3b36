#pragma once

#include <QString>
#include <QtGlobal>

// Why a recognition failed. The first four kinds are the client's own service errors with fixed Chinese
// texts; the others carry a failure from below (file, transport, JSON) whose own text is the description.
class ASRError {
public:
    enum class Kind {
        network,          // message
        serverError,      // code, message
        noCredentials,
        timeout,
        fileUnreadable,   // message: the file error text
        transport,        // message: the network stack's error text (TLS, refused, timed out...); code: its
                          // QNetworkReply::NetworkError (0 when not known)
        invalidJSON,      // message: the JSON parser's error text
        cancelled,
        invalidHost,      // message: the rejected "asr.host" value
        responseTooLarge, // code: the byte limit
        invalidCertificates, // message: the "asr.caCertificates" path that gave no certificate
        submitTimeout,    // code: the deadline in ms; the upload was not answered in time
        queryTimeout,     // code: the deadline in ms; one query was not answered in time
        overallTimeout,   // code: the deadline in ms; the whole recognition took too long
    };

    static ASRError network(const QString& message);
    static ASRError serverError(qint64 code, const QString& message);
    static ASRError noCredentials();
    static ASRError timeout();
    static ASRError fileUnreadable(const QString& message);
    static ASRError transport(const QString& message, int networkError = 0);
    static ASRError invalidJSON(const QString& message);
    static ASRError cancelled();
    static ASRError invalidHost(const QString& host);
    static ASRError responseTooLarge(qint64 limitBytes);
    static ASRError invalidCertificates(const QString& path);
    static ASRError submitTimeout(qint64 deadlineMs);
    static ASRError queryTimeout(qint64 deadlineMs);
    static ASRError overallTimeout(qint64 deadlineMs);
    // One of the time-outs (the pending-answers cap included).
    bool isTimeout() const;

    Kind kind() const { return m_kind; }
    qint64 code() const { return m_code; }
    const QString& message() const { return m_message; }

    // The user-facing text, shown after the alignment alert's title and written to the log.
    QString description() const;

    bool operator==(const ASRError&) const = default;

private:
    ASRError(Kind kind, qint64 code, const QString& message) : m_kind(kind), m_code(code), m_message(message) {}

    Kind m_kind;
    qint64 m_code = 0;
    QString m_message;
};
