#pragma once

#include <QList>
#include <QObject>
#include <QString>

// What the preferences show of the phone remote and the one thing they ask of it. The app object's
// remote (app/RemoteControl) implements it; the preferences find it through current().
class RemoteAccess : public QObject {
    Q_OBJECT
public:
    enum class State { off, starting, listening, failed };

    // An address this computer has on a local network, as the Control tab offers it.
    struct NetworkAddress {
        QString address;         // "192.168.1.20", "fd12::20"
        QString interfaceName;   // "wlp2s0"
    };

    ~RemoteAccess() override;
    static RemoteAccess* current();   // null when there is none (a preferences window on its own)

    virtual State state() const = 0;
    // The link with the pairing key, for the address phones should use; empty unless listening.
    virtual QString phoneLink() const = 0;
    // The address phones should use ("192.168.1.20:8765"), or empty where there is none (loopback only).
    virtual QString phoneAddress() const = 0;
    // Every local-network address this computer has now, never a public or loopback one; the one phones
    // should use first.
    virtual QList<NetworkAddress> networkAddresses() const = 0;
    // Why it is not listening, in the user's language (State::failed).
    virtual QString errorText() const = 0;
    // A new pairing key: the old link stops working at once and open pages are disconnected.
    virtual void newLink() = 0;

signals:
    void changed();

protected:
    explicit RemoteAccess(QObject* parent = nullptr);
};
