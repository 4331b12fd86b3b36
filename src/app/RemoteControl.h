#pragma once

#include "windows/RemoteAccess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class CommandSet;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QWebSocket;
class VedudedContentView;

// The phone remote: a small page of our own served on the local network (QtHttpServer), its live state
// pushed over WebSocket and its buttons sent back as commands (source remote).
//
// Access: a random pairing key (192 bits from the system's CSPRNG) in the link; every request and every
// socket must carry it (compared in constant time), wrong keys are counted per address and refused
// for a while after a burst, and are logged without the key. The key lives in the Secret Service;
// without one the remote does not start. Off means no socket is open.
class RemoteControl : public RemoteAccess {
    Q_OBJECT
public:
    // view: looked up whenever the state is read (null before the main window exists).
    RemoteControl(CommandSet& commands, std::function<VedudedContentView*()> view, QObject* parent = nullptr);
    ~RemoteControl() override;

    // Reads remote.enabled, remote.port and remote.address again; starts, moves or stops the server.
    void reload();

    State state() const override { return m_state; }
    QString phoneLink() const override;
    QString phoneAddress() const override;
    QList<NetworkAddress> networkAddresses() const override;
    QString errorText() const override { return m_error; }
    void newLink() override;

    // For tests and the log.
    QString linkFor(const QHostAddress& address) const;   // the link on a given address
    quint16 port() const { return m_port; }
    int clientCount() const { return int(m_clients.size()); }
    QList<QHostAddress> listenAddresses() const { return m_listening; }
    // The page's state now, as pushed to the phones.
    QByteArray stateMessage() const;

    // The commands a page may send; others are refused.
    static QStringList allowedCommands();
    // The addresses "local network" means on this computer: loopback and private ones, never public.
    static QList<QHostAddress> localNetworkAddresses();
    static bool isPrivateAddress(const QHostAddress& address);
    // How likely a phone on the user's Wi-Fi reaches this address: lower first. A container or virtual
    // machine bridge comes last, link-local and IPv6 after the usual home and office ranges.
    static int phoneRank(const QString& interfaceName, QNetworkInterface::InterfaceType type,
                         const QHostAddress& address);
    static constexpr int failuresBeforeBlock = 5;
    static constexpr int failureWindowMs = 10000;
    static constexpr int blockMs = 30000;
    static const QString secretKeychainKey;   // "remote.pairingKey"

private:
    enum class Access { allowed, refused, limited };

    void start();
    void stop();
    void listen();
    void closeClients();
    void setState(State state, const QString& error = {});
    void storeSecret(const QByteArray& secret, bool startAfter);
    Access check(const QHostAddress& peer, const QString& presented);
    QHostAddress phoneHost() const;
    QHttpServerResponse respond(const QHttpServerRequest& request, const std::function<QHttpServerResponse()>& body);
    QByteArray pageHtml() const;
    void acceptSocket();
    void receive(QWebSocket* socket, const QString& message);
    void pushIfChanged();

    QPointer<CommandSet> m_commands;
    std::function<VedudedContentView*()> m_view;
    std::unique_ptr<QHttpServer> m_server;
    QList<QWebSocket*> m_clients;
    QByteArray m_secret;   // base64url text, as it appears in the link
    State m_state = State::off;
    QString m_error;
    quint16 m_port = 0;
    QString m_address;     // the setting: empty for the local network
    bool m_wanted = false;
    int m_generation = 0;  // a keychain answer for an earlier start or key is dropped
    QList<QHostAddress> m_listening;
    QTimer m_poll;
    QByteArray m_lastPushed;
    QElapsedTimer m_takeClock;
    struct Failures {
        std::deque<qint64> times;   // ms since the monotonic clock's start
        qint64 blockedUntil = 0;
        bool blockLogged = false;
    };
    QHash<QString, Failures> m_failures;
    QElapsedTimer m_clock;
};
