#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSslServer;
class QSslSocket;

// An HTTPS server on 127.0.0.1 (random port) that speaks the recognition service's protocol from a script:
// queued responses first, then a handler. Every request is recorded. HTTP/1.1 with Content-Length bodies,
// keep-alive unless either side says "Connection: close".
class FakeVolcengineServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;   // names in lower case; a repeated header keeps its last value
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    struct Response {
        int httpStatus = 200;
        std::optional<QByteArray> statusCode;   // X-Api-Status-Code
        std::optional<QByteArray> message;      // X-Api-Message
        std::optional<QByteArray> logID;        // X-Tt-Logid
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> extraHeaders;
        bool chunked = false;                   // send the body chunked, without Content-Length
        std::optional<qint64> declaredLength;   // a Content-Length that differs from the body (then closes)
        bool closeConnection = false;
        bool dropWithoutAnswer = false;         // close the connection instead of answering
        int trickleIntervalMs = 0;              // > 0: send the answer one byte per interval (a slow server)

        static Response submitAccepted();                              // 20000000, empty body
        static Response pending(const QByteArray& code = "20000001"); // processing (or "20000002" queued)
        static Response done(const QByteArray& body);                  // 20000000 with a result body
        static Response status(const QByteArray& code, const QByteArray& message = {});
    };

    using Handler = std::function<Response(const Request&)>;

    explicit FakeVolcengineServer(QObject* parent = nullptr);
    ~FakeVolcengineServer() override;

    // Listens with certFile/keyFile (PEM), by default srv.pem/srv.key of $VEDUDED_TEST_TLS_DIR.
    bool start(QString* error = nullptr, const QString& certFile = {}, const QString& keyFile = {});
    quint16 port() const;
    QString hostAndPort() const;                // "127.0.0.1:<port>", for the "asr.host" setting
    static QString tlsDir();                    // $VEDUDED_TEST_TLS_DIR
    static QString caCertificatePath();         // the CA that signed srv.pem

    void enqueue(const Response& response);
    void setHandler(Handler handler);           // used once the queue is empty; default: HTTP 500
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    int handshakeFailures() const { return m_handshakeFailures; }

    // A stand-in for the service itself: accepts a well-formed submit, answers `pendingQueries` queries of
    // that task with "processing", then the sentences spread evenly over the submitted WAV's duration
    // (one word per character, times in milliseconds). Unknown task ids get 45000001.
    static Handler transcriptHandler(const QStringList& sentences, int pendingQueries = 0);
    // The body of a finished query for these utterances: (start ms, end ms, text), words per character.
    static QByteArray resultBody(const QList<std::tuple<qint64, qint64, QString>>& utterances);

private:
    void onConnection();
    void onReadable(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);

    QSslServer* m_server = nullptr;
    QList<Response> m_queue;
    Handler m_handler;
    QList<Request> m_requests;
    QMap<QSslSocket*, QByteArray> m_buffers;
    int m_handshakeFailures = 0;
};
