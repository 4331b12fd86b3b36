/*
 * Sends recorded takes to a cloud speech recognizer over HTTPS and turns its JSON answer into
 * timed segments. Takes wait in a queue and run one at a time: startNext reads and encodes the
 * file on a pool thread, sendSubmit uploads it, then sendQuery polls until the service reports
 * success or an error. The running take is m_current. Asynchronous steps hold their own Operation
 * and go on only while it is still m_current, so a step that comes late changes nothing. A started
 * take ends in finish(), which clears m_current, stops the timers and the request, reports through
 * later() and starts the next take.
 */
#include "speech/VolcengineASR.h"

#include "log/LumoraLogger.h"
#include "model/UserSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

const QString kSubmitPath = QStringLiteral("/api/v3/auc/bigmodel/submit");
const QString kQueryPath = QStringLiteral("/api/v3/auc/bigmodel/query");
// Compared as bytes with the X-Api-Status-Code header, the service's own result, which is separate
// from the HTTP status.
const QByteArray kSuccess = "20000000";

// Runs f on the next turn of the event loop unless the client is gone by then.
template <typename F>
void later(VolcengineASR* client, F f)
{
    // This form of singleShot has no receiver whose destruction would cancel it, so the QPointer
    // is what keeps f from running after the client is deleted.
    QTimer::singleShot(0, [guard = QPointer<VolcengineASR>(client), f = std::move(f)]() mutable {
        if (guard)
            f();
    });
}

// A missing header reads as empty text.
QString headerText(const QNetworkReply* reply, const char* name)
{
    return QString::fromUtf8(reply->rawHeader(name));
}

// The first n user-perceived characters, or empty when the bytes are not UTF-8.
QString utf8Prefix(const QByteArray& bytes, int n)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // following chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The count is tested first, so the finder stops exactly on the nth boundary. With n = 2,
    // "abc" stops at position 2 and gives "ab"; with n = 200 the finder runs out after three steps
    // and the whole text is returned.
    while (count < n && finder.toNextBoundary() != -1)
        ++count;
    return count < n ? text : text.left(finder.position());
}

// Server-chosen text going into our log: printable ASCII only and short, so it cannot forge lines.
QString loggable(const QByteArray& value)
{
    QString out;
    // Spaces and bytes above ASCII are replaced too, whether char is signed or not: "a b" is
    // logged as "a?b".
    for (char c : value.left(128))
        out += (c > 0x20 && c < 0x7f) ? QChar(c) : QChar('?');
    return out;
}

// Integer milliseconds as seconds; anything else (fraction, bool, text, out of range) reads as 0.
double millisecondsToSeconds(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double ms = value.toDouble();
    // 9.2e18 lies just inside the signed 64-bit range. 1500 gives 1.5 s and 1500.5 gives 0;
    // negative whole numbers pass through.
    if (!std::isfinite(ms) || ms != std::floor(ms) || std::fabs(ms) >= 9.2e18)
        return 0;
    return ms / 1000.0;
}

// An empty array passes, so an answer without utterances is a valid empty result. A missing key is
// not an array and fails.
bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
}

// An HTTP error status such as 403 or 500 is not a transport error here, so the callers go on to
// read the service's own status header from that answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Codes below 200 are connection, TLS and proxy failures; 200 and above are answers the server sent.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Success is told by error being null, not merely empty; a failure text contains at least ": " and
// so is never null.
struct EncodedTake {
    QByteArray body;
    QString error;   // null when the file was read
};

// Runs on a pool thread, so it works from the path alone and uses no client object, just static
// helpers.
EncodedTake encodeTake(const QString& path)
{
    QFile file(path);
    // Captures the file by reference, so the error text is the one current when it is called. The
    // message carries the file name without its directory.
    const auto failed = [&] { return EncodedTake{{}, QFileInfo(path).fileName() + QStringLiteral(": ") + file.errorString()}; };
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    const QByteArray audio = file.readAll();
    // readAll cannot report a failure itself: a read that breaks off returns what it had so far.
    // Without this check a truncated take would be uploaded as if complete.
    if (file.error() != QFileDevice::NoError)
        return failed();
    return {VolcengineASR::submitBody(audio, VolcengineASR::audioFormat(path)), QString()};
}

} // namespace

// The state of one transcribe() call. Handlers share ownership of it, so a late one can still
// compare its pointer with m_current after the call has ended.
struct VolcengineASR::Operation {
    QString audioPath;
    Progress progress;
    Completion done;
    QString taskID;
    QByteArray body;           // the submit body until sent
    // The number of the query being made, from 1 up to maxPolls.
    int attempt = 1;
    QPointer<QObject> encoding;   // the watcher of the file read and encoding, while it runs
    QPointer<QNetworkReply> reply;
    QByteArray response;
    // Set before our own abort of an oversized answer. The abort looks like a cancelled
    // connection, so the finished handlers test this flag before the network error.
    bool tooLarge = false;
    QTimer pollTimer;
    QTimer requestDeadline;   // the request in flight
    QTimer overallDeadline;   // the whole call
};

QString VolcengineASR::defaultHost() { return QStringLiteral("openspeech.bytedance.com"); }
QString VolcengineASR::resourceIDValue() { return QStringLiteral("volc.bigasr.auc"); }

VolcengineASR::VolcengineASR(const ASRCredentials& credentials, QObject* parent)
    : QObject(parent)
    , m_appID(credentials.appID)
    , m_accessToken(credentials.accessToken)
    , m_resourceID(resourceIDValue())
    , m_nam(new QNetworkAccessManager(this))
{
    // A bad setting does not fail the constructor: it is kept in m_configError, and startNext
    // reports it to each call through its completion.
    const QVariant hostValue = UserSettings::shared().value(QStringLiteral("asr.host"));
    std::optional<QString> host = defaultHost();
    if (hostValue.isValid()) {
        // QSettings turns "a,b" into a list; anything but one text value is not a host.
        host = hostValue.typeId() == QMetaType::QString ? validatedHost(hostValue.toString()) : std::nullopt;
        if (!host) {
            // Joining the list with commas restores roughly what was typed, so the message shows
            // "a,b" rather than an empty text.
            const QString shown = hostValue.typeId() == QMetaType::QStringList ? hostValue.toStringList().join(',')
                                                                               : hostValue.toString();
            m_configError = ASRError::invalidHost(shown);
            logError(QStringLiteral("[ASR] rejected asr.host setting: ") + shown);
        }
    }
    // Without a valid host both URLs stay empty; startNext stops on m_configError before they
    // would be used.
    if (host) {
        m_submitURL = QUrl(QStringLiteral("https://") + *host + kSubmitPath);
        m_queryURL = QUrl(QStringLiteral("https://") + *host + kQueryPath);
    }

    const QVariant caValue = UserSettings::shared().value(QStringLiteral("asr.caCertificates"));
    // The first configuration error wins: a rejected host is not overwritten by a certificate
    // problem.
    if (!m_configError && caValue.isValid()) {
        m_caPath = caValue.toString();
        // FixedString takes the path literally, so characters such as * or [ in it are not read as
        // a pattern. An empty list means the file is missing or holds no PEM certificate.
        if (QSslCertificate::fromPath(m_caPath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString).isEmpty()) {
            m_configError = ASRError::invalidCertificates(m_caPath);
            logError(QStringLiteral("[ASR] no certificate in asr.caCertificates file: ") + m_caPath);
        }
    }
}

VolcengineASR::~VolcengineASR()
{
    // Pending calls end silently: the caller that dropped us wants no more reports.
    if (m_current && m_current->reply) {
        // abort() emits finished at once, so the handler must be disconnected first or it would
        // run while the client is being destroyed.
        m_current->reply->disconnect(this);
        m_current->reply->abort();
        m_current->reply->deleteLater();
    }
}

// A negative pause becomes 0, which sends the next query on a following turn of the event loop.
void VolcengineASR::setPollIntervalMs(int intervalMs) { m_pollIntervalMs = std::max(0, intervalMs); }
void VolcengineASR::setDeadlines(const Deadlines& deadlines)
{
    // Each limit is at least 1 ms. New values apply to timers started afterwards; one already
    // running keeps its own.
    m_deadlines = {std::max(1, deadlines.submitMs), std::max(1, deadlines.queryMs), std::max(1, deadlines.overallMs)};
}
int VolcengineASR::pollIntervalMs() const { return m_pollIntervalMs; }

void VolcengineASR::transcribe(const QString& audioPath, Progress progress, Completion done)
{
    auto op = std::make_shared<Operation>();
    op->audioPath = audioPath;
    op->progress = std::move(progress);
    op->done = std::move(done);
    // Single-shot, because each timer marks one event and is started again when needed. Precise
    // timing avoids the few percent of drift Qt allows a coarse timer, which is noticeable on long
    // deadlines.
    for (QTimer* timer : {&op->pollTimer, &op->requestDeadline, &op->overallDeadline}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_queue.append(op);
    // Starting on a later turn means no callback runs before transcribe() has returned. If a take
    // is running, startNext does nothing and finish() picks this one up.
    later(this, [this] { startNext(); });
}

void VolcengineASR::cancel()
{
    // The queue is emptied before finish(), whose later startNext would otherwise start one of the
    // takes being cancelled. Takes added after this point are not affected.
    const auto waiting = std::exchange(m_queue, {});
    if (m_current)
        finish({}, ASRError::cancelled());
    // These takes never became m_current, so they have no timer or request to stop and need just
    // their completion.
    for (const auto& op : waiting) {
        later(this, [done = op->done] {
            if (done)
                done(std::nullopt, ASRError::cancelled());
        });
    }
}

void VolcengineASR::startNext()
{
    // Both transcribe() and finish() schedule this, so it may run with nothing to do; this test
    // also keeps takes from overlapping.
    if (m_current || m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    const auto op = m_current;
    const int overallMs = m_deadlines.overallMs;
    connect(&op->overallDeadline, &QTimer::timeout, this, [this, op, overallMs] {
        if (m_current != op)
            return;
        logWarn(QStringLiteral("[ASR] recognition not done within %1 ms; given up").arg(overallMs));
        finish({}, ASRError::overallTimeout(overallMs));
    });
    // Started before the checks and the file reading, so the limit covers encoding, upload and all
    // polling. Time spent waiting in the queue does not count.
    op->overallDeadline.start(overallMs);

    if (m_appID.isEmpty() || m_accessToken.isEmpty())
        return finish({}, ASRError::noCredentials());
    if (m_configError)
        return finish({}, *m_configError);

    // Reading and encoding a long take costs tens of milliseconds: keep it off the GUI thread. The worker
    // touches nothing of ours; the watcher (our child) brings the result back, or dies with us.
    auto promise = std::make_shared<QPromise<EncodedTake>>();
    // QPromise can be moved but not copied, so a shared pointer lets the pool's lambda hold it.
    // The signal is connected before setFuture, so a worker that finishes quickly is not missed.
    auto* watcher = new QFutureWatcher<EncodedTake>(this);
    op->encoding = watcher;
    connect(watcher, &QFutureWatcher<EncodedTake>::finished, this, [this, op, watcher] {
        watcher->deleteLater();
        // The take may have been cancelled or timed out while the worker ran. The count is checked
        // because result() needs a result to exist.
        if (m_current != op || watcher->future().resultCount() == 0)
            return;
        EncodedTake take = watcher->future().result();
        if (!take.error.isNull())
            return finish({}, ASRError::fileUnreadable(take.error));
        op->body = std::move(take.body);
        // Made once per take and sent with the submit and with every query, so that they belong
        // together.
        op->taskID = uuidUpperText(QUuid::createUuid());
        // The progress callback may cancel the take or delete the client. guard has to be tested
        // first, since m_current is itself a member of the client.
        QPointer<VolcengineASR> guard(this);
        if (op->progress)
            op->progress(0.1);
        if (guard && m_current == op)
            sendSubmit();
    });
    watcher->setFuture(promise->future());
    // The path is copied into the lambda, which uses neither this nor the Operation and so can
    // outlive both.
    QThreadPool::globalInstance()->start([promise, path = op->audioPath] {
        promise->start();
        promise->addResult(encodeTake(path));
        promise->finish();
    });
}

// Needs m_current to be set, since the request ID comes from the running take.
QNetworkRequest VolcengineASR::makeRequest(const QUrl& url) const
{
    // No transfer time-out: it only measures idle time and reports itself as "Operation canceled";
    // armRequestDeadline gives each request an absolute deadline instead.
    QNetworkRequest request(url);
    // Keep the access key on the service's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Api-App-Key", m_appID.toUtf8());
    request.setRawHeader("X-Api-Access-Key", m_accessToken.toUtf8());
    request.setRawHeader("X-Api-Resource-Id", m_resourceID.toUtf8());
    request.setRawHeader("X-Api-Request-Id", m_current->taskID.toUtf8());
    if (!m_caPath.isEmpty()) {
        // Starts from the request's existing configuration, so the extra certificates are added to
        // the usual ones instead of replacing them. The file is read again for each request.
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(m_caPath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        request.setSslConfiguration(tls);
    }
    return request;
}

void VolcengineASR::watchReply(QNetworkReply* reply, void (VolcengineASR::*onFinished)())
{
    const auto op = m_current;
    // The same fields serve the submit and each query in turn, so what the previous request left
    // behind is cleared here.
    op->reply = reply;
    op->response.clear();
    op->tooLarge = false;
    const auto overLimit = [this, op, reply] {
        op->tooLarge = true;
        reply->abort();   // emits finished, handled there
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, overLimit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the limit ends the request before its body is collected. An
        // answer without a declared length is caught by the byte count in readyRead.
        if (length.isValid() && length.toLongLong() > maxResponseBytes)
            overLimit();
    });
    connect(reply, &QNetworkReply::readyRead, this, [op, reply, overLimit] {
        if (op->tooLarge)
            return;
        // Reads at most one byte beyond the limit. With 10 bytes of room left it asks for 11;
        // getting the 11th proves the answer too large without storing more of it.
        op->response += reply->read(maxResponseBytes + 1 - op->response.size());
        if (op->response.size() > maxResponseBytes)
            overLimit();
    });
    connect(reply, &QNetworkReply::finished, this, [this, op, reply, onFinished] {
        // Done before the check, so the reply of a take that is no longer current is released as
        // well.
        reply->deleteLater();
        if (m_current != op)
            return;
        // Cleared before the handler runs, so a finish() called from it does not abort a reply
        // that has already ended.
        op->reply = nullptr;
        op->requestDeadline.stop();
        // Collects what is still unread when the reply finishes, under the same limit. There is
        // nothing left to abort, so setting the flag is enough.
        if (!op->tooLarge && reply->bytesAvailable() > 0) {
            op->response += reply->read(maxResponseBytes + 1 - op->response.size());
            op->tooLarge = op->response.size() > maxResponseBytes;
        }
        m_lastReply = reply;
        (this->*onFinished)();
        m_lastReply = nullptr;
    });
}

void VolcengineASR::armRequestDeadline(int deadlineMs, const ASRError& error)
{
    const auto op = m_current;
    // One timer serves the submit and all queries. Without dropping the old connection, the
    // submit's handler would fire first on a slow query and report a submit time-out.
    op->requestDeadline.disconnect();
    connect(&op->requestDeadline, &QTimer::timeout, this, [this, op, deadlineMs, error] {
        if (m_current != op)
            return;
        logWarn(QStringLiteral("[ASR] no full answer within %1 ms; request abandoned").arg(deadlineMs));
        finish({}, error);
    });
    // The time runs from sending the request to its full answer, upload included, and does not
    // restart when data arrives.
    op->requestDeadline.start(deadlineMs);
}

void VolcengineASR::logFailure(const char* step, const QNetworkReply* reply, const QString& detail)
{
    const QByteArray logID = reply->rawHeader("X-Tt-Logid");
    // Logs just the failures for which the service sent a log ID. The error itself reaches the
    // caller through finish() either way.
    if (!logID.isEmpty())
        logWarn(QStringLiteral("[ASR] %1 failed (%2) X-Tt-Logid=%3")
                    .arg(QLatin1String(step), detail, loggable(logID)));
}

void VolcengineASR::sendSubmit()
{
    const auto op = m_current;
    QNetworkRequest request = makeRequest(m_submitURL);
    request.setRawHeader("X-Api-Sequence", "submit");
    // Moves the encoded audio out of the Operation, so it does not hold the whole take through the
    // polling that follows.
    QNetworkReply* reply = m_nam->post(request, std::exchange(op->body, {}));
    watchReply(reply, &VolcengineASR::submitFinished);
    armRequestDeadline(m_deadlines.submitMs, ASRError::submitTimeout(m_deadlines.submitMs));
}

void VolcengineASR::submitFinished()
{
    const auto op = m_current;
    QNetworkReply* reply = m_lastReply;
    if (op->tooLarge) {
        logFailure("submit", reply, QStringLiteral("response too large"));
        return finish({}, ASRError::responseTooLarge(maxResponseBytes));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The second half also treats an error of 200 or above as a transport failure when no HTTP
    // status came with it.
    if (isTransportError(reply->error()) || (!status.isValid() && reply->error() != QNetworkReply::NoError)) {
        logFailure("submit", reply, reply->errorString());
        return finish({}, ASRError::transport(reply->errorString(), int(reply->error())));
    }
    if (!status.isValid())
        return finish({}, ASRError::network(QStringLiteral("no HTTP response")));

    const QByteArray statusHeader = reply->rawHeader("X-Api-Status-Code");
    // The service's header decides, not the HTTP status: an HTTP 200 carrying another code is
    // still a failure.
    if (statusHeader == kSuccess) {
        QPointer<VolcengineASR> guard(this);
        if (op->progress)
            op->progress(0.4);
        if (guard && m_current == op)
            schedulePoll();
        return;
    }
    // Falls back to the HTTP status when the header is missing or not a number, so a bare HTTP 403
    // is reported as code 403.
    const qint64 code = parseStatusCode(QString::fromUtf8(statusHeader)).value_or(status.toInt());
    const QString message = headerText(reply, "X-Api-Message") + QStringLiteral(" | ") + utf8Prefix(op->response, 200);
    logFailure("submit", reply, QStringLiteral("code %1").arg(code));
    finish({}, ASRError::serverError(code, message));
}

void VolcengineASR::schedulePoll()
{
    const auto op = m_current;
    // The timer is reused for each wait. Connections left from earlier polls would each send a
    // query of their own.
    op->pollTimer.disconnect();
    connect(&op->pollTimer, &QTimer::timeout, this, [this, op] {
        if (m_current == op)
            sendQuery();
    });
    // The pause starts when an answer has arrived, so queries of one take do not overlap. The
    // first query waits one interval as well.
    op->pollTimer.start(m_pollIntervalMs);
}

void VolcengineASR::sendQuery()
{
    // The body is the same for every take; the request ID in the headers is what tells the service
    // which one is meant.
    QNetworkReply* reply = m_nam->post(makeRequest(m_queryURL), QByteArrayLiteral("{}"));
    watchReply(reply, &VolcengineASR::queryFinished);
    armRequestDeadline(m_deadlines.queryMs, ASRError::queryTimeout(m_deadlines.queryMs));
}

void VolcengineASR::queryFinished()
{
    const auto op = m_current;
    QNetworkReply* reply = m_lastReply;
    if (op->tooLarge) {
        logFailure("query", reply, QStringLiteral("response too large"));
        return finish({}, ASRError::responseTooLarge(maxResponseBytes));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()) || (!status.isValid() && reply->error() != QNetworkReply::NoError)) {
        logFailure("query", reply, reply->errorString());
        return finish({}, ASRError::transport(reply->errorString(), int(reply->error())));
    }
    if (!status.isValid())
        return finish({}, ASRError::serverError(-1, QStringLiteral("no HTTP response")));

    const QByteArray statusHeader = reply->rawHeader("X-Api-Status-Code");
    // These two codes mean ask again; any code other than them and success ends the take with an
    // error.
    if (statusHeader == "20000001" || statusHeader == "20000002") {
        QPointer<VolcengineASR> guard(this);
        const int attempt = op->attempt;
        // Moves up a little with each unfinished answer: 0.41 after the first, 0.5 after the
        // tenth.
        if (op->progress)
            op->progress(0.4 + 0.01 * attempt);
        if (!guard || m_current != op)
            return;
        // attempt counts the answer just received. With a limit of 3, the third unfinished answer
        // ends the take and no fourth query is sent.
        if (attempt >= maxPolls)
            return finish({}, ASRError::timeout());
        op->attempt = attempt + 1;
        return schedulePoll();
    }
    if (statusHeader == kSuccess) {
        std::optional<ASRError> error;
        // No value means error has been set, which is why it can be read without a check below.
        std::optional<QList<Segment>> segments = parseResult(op->response, &error);
        if (!segments) {
            logFailure("query", reply, error->kind() == ASRError::Kind::invalidJSON ? QStringLiteral("invalid JSON")
                                                                                    : QStringLiteral("parse failed"));
            return finish({}, error);
        }
        QPointer<VolcengineASR> guard(this);
        if (op->progress)
            op->progress(1.0);
        if (guard && m_current == op)
            finish(std::move(segments), {});
        return;
    }
    // Unlike the submit, a missing or unreadable code becomes -1 here, not the HTTP status.
    const qint64 code = parseStatusCode(QString::fromUtf8(statusHeader)).value_or(-1);
    logFailure("query", reply, QStringLiteral("code %1").arg(code));
    finish({}, ASRError::serverError(code, headerText(reply, "X-Api-Message")));
}

// Must be called with a take running. Passing segments means success, passing error means failure.
void VolcengineASR::finish(std::optional<QList<Segment>> segments, std::optional<ASRError> error)
{
    // Cleared first, so handlers of this take that still arrive find it is no longer current and
    // return.
    const auto op = std::exchange(m_current, nullptr);
    op->pollTimer.stop();
    op->requestDeadline.stop();
    op->overallDeadline.stop();
    if (op->encoding)
        op->encoding->deleteLater();   // the worker's result then goes nowhere
    // Set just when the take ends during a request, by cancel() or a deadline. With the finished
    // handler disconnected, its deleteLater no longer runs, so the reply is released here.
    if (op->reply) {
        op->reply->disconnect(this);
        op->reply->abort();
        op->reply->deleteLater();
    }
    // The completion runs after finish() has returned, so it may itself call transcribe() or
    // cancel(). It is scheduled ahead of startNext, so a take is reported before the next one
    // starts.
    later(this, [done = op->done, segments = std::move(segments), error = std::move(error)] {
        if (done)
            done(segments, error);
    });
    later(this, [this] { startNext(); });
}

QByteArray VolcengineASR::submitBody(const QByteArray& audioData, const QString& format)
{
    const QJsonObject user{{QStringLiteral("uid"), QStringLiteral("lumora_veduded")}};
    // The sample rate, sample size and channel count are fixed, not read from the file, so takes
    // have to be recorded as 16 kHz, 16-bit mono.
    const QJsonObject audio{
        {QStringLiteral("format"), format},
        {QStringLiteral("codec"), QStringLiteral("raw")},
        {QStringLiteral("rate"), 16000},
        {QStringLiteral("bits"), 16},
        {QStringLiteral("channel"), 1},
    };
    const QJsonObject request{
        {QStringLiteral("model_name"), QStringLiteral("bigmodel")},
        {QStringLiteral("enable_punc"), true},
        {QStringLiteral("enable_itn"), true},
        {QStringLiteral("show_utterances"), true},
        {QStringLiteral("enable_words"), true},
        {QStringLiteral("show_words"), true},
        {QStringLiteral("enable_word_time_offset"), true},
    };
    // Base64 needs no JSON escaping, so the audio goes in as bytes rather than through a JSON string value.
    QByteArray audioJson = QJsonDocument(audio).toJson(QJsonDocument::Compact);
    // The object is left open so that "data" can be appended as its last member; the "} added
    // after the audio closes both the string and the object.
    audioJson.chop(1);   // the closing brace
    const QByteArray data = audioData.toBase64();

    QByteArray body;
    // Base64 makes 4 bytes of every 3, so a 3 MB take needs about 4 MB. The extra 512 bytes hold
    // the JSON around it, which avoids copying the large buffer as it grows.
    body.reserve(data.size() + 512);
    body += "{\"user\":";
    body += QJsonDocument(user).toJson(QJsonDocument::Compact);
    body += ",\"audio\":";
    body += audioJson;
    body += ",\"data\":\"";
    body += data;
    body += "\"},\"request\":";
    body += QJsonDocument(request).toJson(QJsonDocument::Compact);
    body += '}';
    return body;
}

QString VolcengineASR::audioFormat(const QString& audioPath)
{
    // Takes the part after the last dot in lower case: "take.one.MP3" gives "mp3" and "take.CAF"
    // gives "wav". A name without a dot gives an empty format.
    const QString ext = QFileInfo(audioPath).suffix().toLower();
    return ext == QLatin1String("caf") ? QStringLiteral("wav") : ext;
}

std::optional<QString> VolcengineASR::validatedHost(const QString& value)
{
    QString host;
    QString portText;
    if (value.startsWith('[')) {
        const qsizetype close = value.indexOf(']');
        if (close < 0)
            return std::nullopt;
        // For "[::1]:8443" the bracket closes at 4, so inner is "::1" and rest is ":8443".
        const QString inner = value.mid(1, close - 1);
        QHostAddress address;
        // An IPv4 address in brackets is refused, and so is an IPv6 address with a zone after %.
        if (!address.setAddress(inner) || address.protocol() != QAbstractSocket::IPv6Protocol
            || inner.contains('%'))
            return std::nullopt;
        host = QLatin1Char('[') + inner.toLower() + QLatin1Char(']');
        const QString rest = value.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return std::nullopt;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return std::nullopt;
        }
    } else {
        const qsizetype colon = value.indexOf(':');
        if (colon >= 0) {
            portText = value.mid(colon + 1);
            // A second colon is refused, so an IPv6 address has to be written in brackets: "::1"
            // splits into an empty name and ":1" and fails here.
            if (portText.isEmpty() || portText.contains(':'))
                return std::nullopt;
        }
        const QString name = colon >= 0 ? value.left(colon) : value;
        if (name.isEmpty())
            return std::nullopt;
        // Internationalized names go out in their ASCII form; anything else must already be a plain DNS name.
        const QByteArray ace = QUrl::toAce(name);
        // 253 characters for the name and 63 for a label are the DNS limits. They are measured on
        // the ASCII form, which can be longer than what was typed.
        if (ace.isEmpty() || ace.size() > 253)
            return std::nullopt;
        // Two dots in a row or a dot at the end produce an empty label, so "example.com." is
        // refused.
        for (const QByteArray& label : ace.split('.')) {
            if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
                return std::nullopt;
            for (char c : label) {
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
                    return std::nullopt;
            }
        }
        host = QString::fromLatin1(ace).toLower();
    }
    // Null means no port was given; a colon with nothing after it has already been refused.
    if (!portText.isNull()) {
        // Five digits always fit an int, so toInt cannot overflow; 99999 gets this far and fails
        // the range check.
        if (portText.size() > 5)
            return std::nullopt;
        for (QChar c : portText) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        const int port = portText.toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        host += QLatin1Char(':') + QString::number(port);
    }
    return host;
}

// Accepts an optional sign and ASCII digits, nothing else: empty text, a lone sign, spaces and
// values beyond 64 bits give no value.
std::optional<qint64> VolcengineASR::parseStatusCode(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative 64-bit value parses too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tests for overflow before multiplying. The minimum ends in 808, so after
        // -922337203685477580 the digit 8 is accepted and gives exactly the minimum, while 9 is
        // refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // out of range.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// Returns no value exactly when it has set error. A wrong outer shape rejects the whole answer,
// while a bad field inside an utterance falls back to a default.
std::optional<QList<Segment>> VolcengineASR::parseResult(const QByteArray& body, std::optional<ASRError>* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = ASRError::invalidJSON(QStringLiteral("The service's answer is not valid JSON (%1 at byte %2)")
                                           .arg(parseError.errorString())
                                           .arg(parseError.offset));
        return std::nullopt;
    }
    const QJsonValue result = document.object().value(QStringLiteral("result"));
    const QJsonValue utterances = result.toObject().value(QStringLiteral("utterances"));
    // toObject() on anything else gives an empty object, so the lookups above need no checks of
    // their own and the shape is tested once here.
    if (!document.isObject() || !result.isObject() || !isArrayOfObjects(utterances)) {
        *error = ASRError::serverError(-2, QStringLiteral("parse failed"));
        return std::nullopt;
    }

    QList<Segment> segments;
    const QJsonArray list = utterances.toArray();
    segments.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject u = list[i].toObject();
        Segment segment;
        segment.index = i;
        segment.startTime = millisecondsToSeconds(u.value(QStringLiteral("start_time")));
        segment.endTime = millisecondsToSeconds(u.value(QStringLiteral("end_time")));
        segment.text = u.value(QStringLiteral("text")).toString();
        const QJsonValue confidence = u.value(QStringLiteral("confidence"));
        // A missing or non-numeric confidence counts as 0.95; a sent 0 is kept as 0.
        segment.confidence = confidence.isDouble() ? confidence.toDouble() : 0.95;
        QList<Word> words;
        const QJsonValue wordsValue = u.value(QStringLiteral("words"));
        // One entry that is not an object drops this utterance's whole word list, but the segment
        // keeps its text and times.
        if (isArrayOfObjects(wordsValue)) {
            for (const QJsonValue& w : wordsValue.toArray()) {
                const QJsonObject o = w.toObject();
                words.append(Word{o.value(QStringLiteral("text")).toString(),
                                  millisecondsToSeconds(o.value(QStringLiteral("start_time"))),
                                  millisecondsToSeconds(o.value(QStringLiteral("end_time")))});
            }
        }
        segment.words = std::move(words);
        segments.append(std::move(segment));
    }
    return segments;
}
