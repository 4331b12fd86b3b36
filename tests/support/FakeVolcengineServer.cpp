/*
 * Answers HTTP/1.1 requests over TLS on the loopback address with scripted or computed replies.
 * Bytes from each connection collect in m_buffers until onReadable can cut out a whole request,
 * which it records in m_requests and passes to answer. The reply comes from the queue first, then
 * from the handler, and its fields can also make the server drop, mislabel, chunk or slow down the
 * answer. transcriptHandler supplies a handler that imitates a submit-then-query transcription
 * service. start must succeed before port or hostAndPort give a usable address.
 */
#include "FakeVolcengineServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>
#include <memory>

namespace {

// Upper bound on Content-Length, 268435456 bytes; a request that declares more has its connection
// aborted before the body is awaited.
constexpr qsizetype kMaxRequestBytes = 256 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

FakeVolcengineServer::Response FakeVolcengineServer::Response::submitAccepted()
{
    Response r;
    r.statusCode = "20000000";
    r.message = "OK";
    r.logID = "20250101000000SUBMITOK";
    return r;
}

// Code 20000002 is reported as queued and any other code as processing. The body is an empty JSON
// object, so a client that parses it gets valid JSON without a result.
FakeVolcengineServer::Response FakeVolcengineServer::Response::pending(const QByteArray& code)
{
    Response r;
    r.statusCode = code;
    r.message = code == "20000002" ? "[In queue]" : "[Processing]";
    r.logID = "20250101000000PENDING";
    r.body = "{}";
    return r;
}

// Uses the same status code as submitAccepted; the body is what carries the transcript.
FakeVolcengineServer::Response FakeVolcengineServer::Response::done(const QByteArray& body)
{
    Response r;
    r.statusCode = "20000000";
    r.message = "OK";
    r.logID = "20250101000000DONE";
    r.body = body;
    return r;
}

FakeVolcengineServer::Response FakeVolcengineServer::Response::status(const QByteArray& code, const QByteArray& message)
{
    Response r;
    r.statusCode = code;
    r.message = message;
    r.logID = "20250101000000FAILED";
    return r;
}

FakeVolcengineServer::FakeVolcengineServer(QObject* parent) : QObject(parent), m_server(new QSslServer(this))
{
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &FakeVolcengineServer::onConnection);
    // Failed handshakes never reach onConnection, so they are counted here instead of appearing in
    // m_requests.
    connect(m_server, &QSslServer::errorOccurred, this, [this](QSslSocket*, QAbstractSocket::SocketError) {
        ++m_handshakeFailures;
    });
}

FakeVolcengineServer::~FakeVolcengineServer() = default;

QString FakeVolcengineServer::tlsDir() { return qEnvironmentVariable("VEDUDED_TEST_TLS_DIR"); }
QString FakeVolcengineServer::caCertificatePath() { return tlsDir() + QStringLiteral("/ca.pem"); }

// Empty file arguments select the default pair in tlsDir. Returns false with the reason in *error,
// which may be null, at the first step that fails. The key must be an RSA key in PEM form.
bool FakeVolcengineServer::start(QString* error, const QString& certFile, const QString& keyFile)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString certPath = certFile.isEmpty() ? tlsDir() + QStringLiteral("/srv.pem") : certFile;
    const QString keyPath = keyFile.isEmpty() ? tlsDir() + QStringLiteral("/srv.key") : keyFile;
    // FixedString makes the path literal, so characters such as * or [ in a directory name are not
    // read as a pattern. The file may hold a whole chain, with the server's own certificate first.
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certPath, QSsl::Pem,
                                                                   QSslCertificate::PatternSyntax::FixedString);
    if (certs.isEmpty())
        return fail(QStringLiteral("no certificate in ") + certPath);
    QFile keyIn(keyPath);
    if (!keyIn.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + keyPath);
    const QSslKey key(&keyIn, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        return fail(QStringLiteral("no RSA key in ") + keyPath);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(certs);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(tls);
    // Port 0 lets the system choose a free port, so several servers can run side by side; port()
    // reports the choice.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return fail(m_server->errorString());
    return true;
}

quint16 FakeVolcengineServer::port() const { return m_server->serverPort(); }
QString FakeVolcengineServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void FakeVolcengineServer::enqueue(const Response& response) { m_queue.append(response); }
void FakeVolcengineServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void FakeVolcengineServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_buffers.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // The buffer entry goes away with the connection. deleteLater is needed because this runs
        // inside a signal of the socket itself.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Data that arrived before readyRead was connected would not be announced again, so it is
        // handled at once.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

// Takes as many complete requests from the buffer as it holds. An incomplete one stays there
// untouched and is parsed again from its first byte when more data arrives.
void FakeVolcengineServer::onReadable(QSslSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (true) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // Without a blank line the header could grow forever; beyond 64 KiB the connection is
            // aborted.
            if (buffer.size() > 64 * 1024)
                socket->abort();
            return;
        }
        // Splitting at \n leaves a \r on each line, which trimmed() removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            socket->abort();
            return;
        }
        Request request;
        request.method = requestLine[0];
        request.path = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        bool ok = true;
        // A missing Content-Length means an empty body. A value that is not a number clears ok and
        // aborts the connection.
        const qint64 length = request.hasHeader("content-length") ? request.header("content-length").toLongLong(&ok) : 0;
        if (!ok || length < 0 || length > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        // The 4 is the blank line's \r\n\r\n. With headerEnd at 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // Recorded before the answer, so requests that are dropped without one are recorded too.
        m_requests.append(request);
        answer(socket, request);
        // Once the socket disconnects, its m_buffers entry is removed and the buffer reference is
        // no longer valid, so the loop must stop before touching it again.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

// A queued response is used once and takes precedence over the handler. With neither, the client
// gets a 500.
void FakeVolcengineServer::answer(QSslSocket* socket, const Request& request)
{
    Response response;
    if (!m_queue.isEmpty())
        response = m_queue.takeFirst();
    else if (m_handler)
        response = m_handler(request);
    else
        response.httpStatus = 500;

    if (response.dropWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    // A declared length may differ from the real body size, which would leave the client unable to
    // find the next response, so such a connection is closed after the answer.
    const bool close = response.closeConnection || response.declaredLength
                       || request.header("connection").toLower() == "close";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.httpStatus) + ' ' + reasonPhrase(response.httpStatus)
                     + "\r\nContent-Type: application/json; charset=utf-8\r\n";
    // The API headers are written only when set, so a response can leave any of them out.
    if (response.statusCode)
        out += "X-Api-Status-Code: " + *response.statusCode + "\r\n";
    if (response.message)
        out += "X-Api-Message: " + *response.message + "\r\n";
    if (response.logID)
        out += "X-Tt-Logid: " + *response.logID + "\r\n";
    for (const auto& [name, value] : response.extraHeaders)
        out += name + ": " + value + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    if (response.chunked) {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        // Chunk sizes are written in hexadecimal. A body of 1.5 MiB goes out as chunks of 100000
        // and 80000, and an empty body has just the closing zero chunk.
        constexpr qsizetype kChunk = 1024 * 1024;
        for (qsizetype at = 0; at < response.body.size(); at += kChunk) {
            const QByteArray part = response.body.mid(at, kChunk);
            out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        out += "0\r\n\r\n";
    } else {
        out += "Content-Length: " + QByteArray::number(response.declaredLength.value_or(response.body.size()))
               + "\r\n\r\n" + response.body;
    }
    if (response.trickleIntervalMs > 0) {
        // A server that never idles long enough for an idle time-out, yet never finishes in time.
        auto* timer = new QTimer(socket);
        // The lambda's captures are constant, so the position lives behind a shared pointer that
        // it can advance. One byte goes out per tick: 200 bytes at 50 ms take 10 seconds. The
        // timer belongs to the socket and is deleted with it.
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, out, sent, close] {
            socket->write(out.mid((*sent)++, 1));
            if (*sent < out.size())
                return;
            timer->stop();
            if (close)
                socket->disconnectFromHost();
        });
        timer->start(response.trickleIntervalMs);
        return;
    }
    socket->write(out);
    if (close)
        socket->disconnectFromHost();
}

// Builds the result JSON from (start ms, end ms, text) tuples. The full text joins the utterances
// without a separator, and the audio duration is the end of the last one in the list, or 0 for an
// empty list.
QByteArray FakeVolcengineServer::resultBody(const QList<std::tuple<qint64, qint64, QString>>& utterances)
{
    QJsonArray list;
    QString all;
    qint64 lastEnd = 0;
    for (const auto& [start, end, text] : utterances) {
        QJsonArray words;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Divides the utterance evenly, multiplying first so that rounding does not add up.
            // From 0 to 1000 with three characters gives 0-333, 333-666 and 666-1000, so
            // neighbours meet and the last ends exactly at end. Empty text skips the loop and its
            // division.
            const qint64 ws = start + (end - start) * i / n;
            const qint64 we = start + (end - start) * (i + 1) / n;
            words.append(QJsonObject{{"blank_duration", 0}, {"start_time", ws}, {"end_time", we}, {"text", text.mid(i, 1)}});
        }
        list.append(QJsonObject{{"definite", true}, {"start_time", start}, {"end_time", end}, {"text", text},
                                {"words", words}});
        all += text;
        lastEnd = end;
    }
    const QJsonObject root{{"audio_info", QJsonObject{{"duration", lastEnd}}},
                           {"result", QJsonObject{{"text", all}, {"utterances", list}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Returns a handler that accepts a submit, answers pendingQueries queries as pending, and then
// returns the sentences spread evenly over the audio's length.
FakeVolcengineServer::Handler FakeVolcengineServer::transcriptHandler(const QStringList& sentences, int pendingQueries)
{
    struct Task {
        qint64 durationMs = 0;
        int queries = 0;
    };
    // Shared ownership lets the tasks outlive this function and be seen by every copy of the
    // handler.
    auto tasks = std::make_shared<QMap<QByteArray, Task>>();
    return [sentences, pendingQueries, tasks](const Request& request) -> Response {
        const QByteArray id = request.header("x-api-request-id");
        // Checked before the path, so a request with bad headers gets 45000001 even where the path
        // would lead to a 404.
        const bool authed = !request.header("x-api-app-key").isEmpty() && !request.header("x-api-access-key").isEmpty()
                            && request.header("x-api-resource-id") == "volc.bigasr.auc" && !id.isEmpty();
        if (!authed)
            return Response::status("45000001", "missing or invalid headers");

        if (request.path == "/api/v3/auc/bigmodel/submit") {
            // Invalid JSON or a missing field yields empty values down this chain, so it ends in
            // the "empty audio" answer.
            const QJsonObject audio = QJsonDocument::fromJson(request.body).object().value("audio").toObject();
            const QByteArray wav = QByteArray::fromBase64(audio.value("data").toString().toLatin1());
            if (request.header("x-api-sequence") != "submit" || wav.isEmpty())
                return Response::status("45000002", "empty audio");
            Task task;
            if (wav.size() >= 44 && wav.startsWith("RIFF")) {
                // Reads the byte rate at offset 28 of a 44-byte WAV header. At 32000 bytes per
                // second, a file of 320044 bytes lasts 10000 ms. Other data keeps a duration of 0,
                // and then all times in the transcript are 0.
                const quint32 byteRate = qFromLittleEndian<quint32>(wav.constData() + 28);
                if (byteRate > 0)
                    task.durationMs = (wav.size() - 44) * 1000 / byteRate;
            }
            // Submitting the same id again replaces the task and restarts its query count.
            tasks->insert(id, task);
            return Response::submitAccepted();
        }
        if (request.path == "/api/v3/auc/bigmodel/query") {
            if (!tasks->contains(id))
                return Response::status("45000001", "unknown task");
            Task& task = (*tasks)[id];
            // The count is compared before it is raised: with pendingQueries 2, the first two
            // queries are pending and the third gets the transcript, as do later ones.
            if (task.queries++ < pendingQueries)
                return Response::pending();
            QList<std::tuple<qint64, qint64, QString>> utterances;
            const qsizetype n = sentences.size();
            // For 10000 ms and three sentences the ranges are 0-3333, 3333-6666 and 6666-10000. An
            // empty sentence list gives a result without utterances.
            for (qsizetype i = 0; i < n; ++i)
                utterances.append({task.durationMs * i / n, task.durationMs * (i + 1) / n, sentences[i]});
            return Response::done(resultBody(utterances));
        }
        Response notFound;
        notFound.httpStatus = 404;
        return notFound;
    };
}
