#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// One running program per user and data folder: the first start listens on a socket in the user's private
// runtime folder; a later start finds it, asks it to bring its window forward and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: the runtime folder (mode 0700) + a name derived from the data folder, so two
    // stores (tests, another XDG_DATA_HOME) never meet.
    static QString socketPath();

    // True when another instance of this user answered and took the request.
    bool forwardToRunning(const QString& command, int timeoutMs = 1500);
    // Starts listening; false when the socket cannot be had (then the program runs alone anyway).
    bool listen();

    // A request from a second start: a command name.
    std::function<void(const QString& command)> onRequest;

private:
    QLocalServer* m_server = nullptr;
};
