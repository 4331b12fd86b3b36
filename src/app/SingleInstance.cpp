#include "app/SingleInstance.h"

#include "log/LumoraLogger.h"
#include "platform/PeerCredentials.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr qint64 maxRequestBytes = 256;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    // Qt makes sure the runtime folder is the user's own with mode 0700 (it falls back to a private
    // folder under /tmp when XDG_RUNTIME_DIR is unset or unfit).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray tag = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(runtime).filePath(QStringLiteral("ai.lumora.veduded-") + QString::fromLatin1(tag));
}

bool SingleInstance::forwardToRunning(const QString& command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Only a program of this user may receive the request (a stale or foreign socket is not ours).
    if (!localPeerIsSameUser(socket.socketDescriptor())) {
        logWarn(QStringLiteral("[instance] the socket's owner is another user; starting alone"));
        return false;
    }
    socket.write(command.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer says the running program took it; a dying one would not answer.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readLine(16).trimmed() == "ok";
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    if (!m_server->listen(path)) {
        // Left behind by a program that crashed: nobody answered on it, so it can go.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) {
            logWarn(QStringLiteral("[instance] cannot listen on ") + path + QStringLiteral(": ")
                    + m_server->errorString());
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!localPeerIsSameUser(socket->socketDescriptor())) {
                logWarn(QStringLiteral("[instance] refused a request from another user"));
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maxRequestBytes)
                        socket->abort();
                    return;
                }
                const QString command = QString::fromUtf8(socket->readLine(maxRequestBytes)).trimmed();
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                if (onRequest)
                    onRequest(command);
            });
        }
    });
    return true;
}
