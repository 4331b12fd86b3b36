#pragma once

#include "model/Script.h"
#include "speech/ASRCredentials.h"
#include "speech/ASRError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Client of the Volcengine big-model file recognition service: uploads one take inline in a submit request,
// then queries until the service has the result, and maps its utterances to segments.
//
// Lives on the GUI thread; the file is read and encoded on a pool thread and the network work is
// asynchronous, so nothing blocks. Empty credentials or a rejected setting fail before any request.
// Calls of transcribe are serialized: a second call waits until the first has ended. progress and done run
// on the GUI thread, progress reports in order and all before done; done runs exactly once per call (never
// synchronously inside transcribe), with exactly one of its two arguments set; the callbacks may destroy
// the client. Destroying the client ends every pending call without any callback.
class VolcengineASR : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(std::optional<QList<Segment>> segments, std::optional<ASRError> error)>;

    static constexpr int maxPolls = 60;
    static constexpr int defaultPollIntervalMs = 1000;
    static constexpr int submitTimeoutMs = 120'000;
    static constexpr int queryTimeoutMs = 60'000;
    // The upload's deadline, the 60 one-second waits for a pending task and one full query deadline on top:
    // a pass that needs more than that is stuck, whatever each request does.
    static constexpr int overallTimeoutMs = submitTimeoutMs + maxPolls * defaultPollIntervalMs + queryTimeoutMs;

    // Absolute deadlines (not idle time-outs: a server that sends one byte a second never idles). Each
    // request must be answered in full within its own; the whole call, from reading the file to the
    // result, within the overall one.
    struct Deadlines {
        int submitMs = submitTimeoutMs;
        int queryMs = queryTimeoutMs;
        int overallMs = overallTimeoutMs;
    };
    // Far above any real answer (a two-minute take's transcript is a few tens of KB).
    static constexpr qint64 maxResponseBytes = 16 * 1024 * 1024;

    static QString defaultHost();   // "openspeech.bytedance.com"
    static QString resourceIDValue(); // "volc.bigasr.auc"

    // Reads the user settings "asr.host" (host[:port], https always) and "asr.caCertificates" (a PEM file of
    // extra trusted CAs) once, here.
    explicit VolcengineASR(const ASRCredentials& credentials, QObject* parent = nullptr);
    ~VolcengineASR() override;

    void transcribe(const QString& audioPath, Progress progress, Completion done);

    // Ends the running call and every waiting one with ASRError::cancelled (done still runs once each).
    void cancel();

    // For tests: the wait before each query. Default 1000 ms.
    void setPollIntervalMs(int intervalMs);
    int pollIntervalMs() const;
    // For tests: shorter deadlines. Applies to the calls that start afterwards.
    void setDeadlines(const Deadlines& deadlines);
    const Deadlines& deadlines() const { return m_deadlines; }

    const QString& appID() const { return m_appID; }
    const QString& resourceID() const { return m_resourceID; }
    const QUrl& submitURL() const { return m_submitURL; }   // empty when the host setting was rejected
    const QUrl& queryURL() const { return m_queryURL; }

    // The whole submit body: user, audio (format, codec, rate, bits, channel, base64 data) and request flags.
    static QByteArray submitBody(const QByteArray& audioData, const QString& format);
    // The "format" member for a file: its extension in lower case, "caf" sent as "wav".
    static QString audioFormat(const QString& audioPath);
    // host[:port] with an optional port 1-65535; no scheme, path, query, fragment or user info.
    // Returns the normalized authority, or nothing when the value is not a plain host.
    static std::optional<QString> validatedHost(const QString& value);
    // A decimal integer with an optional leading sign, ASCII digits only, within 64 bits.
    static std::optional<qint64> parseStatusCode(const QString& text);
    // Segments from a finished query body, or the matching error (invalidJSON, or serverError -2 "parse failed").
    static std::optional<QList<Segment>> parseResult(const QByteArray& body, std::optional<ASRError>* error);

private:
    struct Operation;
    void startNext();
    void finish(std::optional<QList<Segment>> segments, std::optional<ASRError> error);
    QNetworkRequest makeRequest(const QUrl& url) const;
    // Ends the current call with `error` unless the reply now sent is answered within deadlineMs.
    void armRequestDeadline(int deadlineMs, const ASRError& error);
    void watchReply(QNetworkReply* reply, void (VolcengineASR::*onFinished)());
    void logFailure(const char* step, const QNetworkReply* reply, const QString& detail);
    void sendSubmit();
    void submitFinished();
    void schedulePoll();
    void sendQuery();
    void queryFinished();

    QString m_appID;
    QString m_accessToken;
    QString m_resourceID;
    QUrl m_submitURL;
    QUrl m_queryURL;

    std::optional<ASRError> m_configError;
    QString m_caPath;
    int m_pollIntervalMs = defaultPollIntervalMs;
    Deadlines m_deadlines;
    QNetworkAccessManager* m_nam = nullptr;
    QList<std::shared_ptr<Operation>> m_queue;
    std::shared_ptr<Operation> m_current;
    QNetworkReply* m_lastReply = nullptr;   // the reply being handled by submitFinished/queryFinished
};
