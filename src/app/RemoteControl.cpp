/*
 * Serves a control page to phones on the local network and passes their button presses to the
 * app's commands. reload() restarts on changed settings, start() fetches the pairing key from the
 * keychain or has one made, and listen() opens the ports. Page, state, command and socket requests
 * pass check() with the key from their address before they get state or run a command. State goes
 * back as JSON from stateMessage(), which pushIfChanged() sends to connected sockets when it
 * differs from the last push. Keychain jobs answer later, so m_generation tells an outdated answer
 * from the current one.
 */
#include "app/RemoteControl.h"

#include "app/CommandSet.h"
#include "app/ScreenPresentation.h"
#include "app/TransparentWindow.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

#include <qt6keychain/keychain.h>

// The entry that start() reads and storeSecret() writes. Under another name the kept key would not
// be found, a new one would be made, and links already handed out would stop working.
const QString RemoteControl::secretKeychainKey = QStringLiteral("remote.pairingKey");

namespace {

// Must stay a multiple of 4, because newSecret() fills the buffer in whole quint32 values.
constexpr int secretBytes = 24;   // 192 bits

// Fills 24 bytes as six 32-bit values from the system's generator. Base64 turns them into 32
// characters, and the URL-safe alphabet without "=" lets linkFor() put the key into a query
// unescaped.
QByteArray newSecret()
{
    QByteArray raw(secretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + raw.size()));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Takes as long whatever the presented text is, so the key cannot be guessed a byte at a time.
bool sameSecret(const QByteArray& expected, const QByteArray& presented)
{
    // No key is set while a new one is being made; without this test an empty presented key would
    // match.
    if (expected.isEmpty())
        return false;
    // The lengths go into the result too, so a text that merely begins with the key fails: lengths
    // 32 and 33 give 32 ^ 33 = 1, which no later step can clear.
    unsigned diff = unsigned(expected.size() ^ presented.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= unsigned(uchar(expected[i]) ^ uchar(i < presented.size() ? presented[i] : 0));
    return diff == 0;
}

// These words are part of the message to the page and stay the same in every language; the
// translated label travels separately as stageText.
QString stageName(AppStage::Kind kind)
{
    switch (kind) {
    case AppStage::Kind::ready: return QStringLiteral("ready");
    case AppStage::Kind::recording: return QStringLiteral("recording");
    case AppStage::Kind::playing: return QStringLiteral("playing");
    case AppStage::Kind::aligning: return QStringLiteral("aligning");
    case AppStage::Kind::error: return QStringLiteral("error");
    }
    return QStringLiteral("ready");
}

L10nKey stageKey(AppStage::Kind kind)
{
    switch (kind) {
    case AppStage::Kind::recording: return L10nKey::stageRecording;
    case AppStage::Kind::playing: return L10nKey::stagePlaying;
    case AppStage::Kind::aligning: return L10nKey::stageAligning;
    default: return L10nKey::stageReady;
    }
}

// The page holds no translations of its own for these: the names on the left are what it looks up,
// so they must match those used in the page's script.
QJsonObject pageTexts()
{
    const std::pair<const char*, L10nKey> keys[] = {
        {"title", L10nKey::remotePageTitle},       {"record", L10nKey::remoteRecord},
        {"stop", L10nKey::remoteStop},             {"playPause", L10nKey::remotePlayPause},
        {"previous", L10nKey::remotePrevious},     {"next", L10nKey::remoteNext},
        {"cancel", L10nKey::remoteCancel},         {"nextLine", L10nKey::remoteNextLineLabel},
        {"disconnected", L10nKey::remoteDisconnected}, {"refused", L10nKey::remoteRefused},
        {"playAtPace", L10nKey::btnPlayAtPace},    {"slowDown", L10nKey::remoteSlower},
        {"speedUp", L10nKey::remoteFaster},
        // The rig's buttons say what the view menu says.
        {"mirrorHorizontal", L10nKey::menuMirrorHorizontal}, {"mirrorVertical", L10nKey::menuMirrorVertical},
        {"presentOn", L10nKey::menuFullScreen},
    };
    QJsonObject texts;
    for (const auto& [name, key] : keys)
        texts.insert(QLatin1String(name), L(key));
    return texts;
}

// Besides telling the page its language, the tag replaces the one written in the page's html
// element.
QString languageTag()
{
    switch (L10n::shared().language()) {
    case Language::en: return QStringLiteral("en");
    case Language::ja: return QStringLiteral("ja");
    default: return QStringLiteral("zh");
    }
}

QHttpServerResponse plain(const QByteArray& text, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), text, status);
}

} // namespace

RemoteControl::RemoteControl(CommandSet& commands, std::function<VedudedContentView*()> view, QObject* parent)
    : RemoteAccess(parent), m_commands(&commands), m_view(std::move(view))
{
    // Must run before the first check(), which measures failures and blocks on this clock.
    m_clock.start();
    // The poll catches changes that no command announces, such as playback moving to the next
    // line.
    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, &RemoteControl::pushIfChanged);
    // A command from any source (keys, a shortcut, another phone) shows on every phone at once.
    connect(&commands, &CommandSet::triggered, this, [this] { QTimer::singleShot(0, this, &RemoteControl::pushIfChanged); });
    connect(&L10n::shared(), &L10n::languageChanged, this, &RemoteControl::pushIfChanged);
    // Last, once the timer and the signals are connected, since it may start the remote at once.
    reload();
}

RemoteControl::~RemoteControl()
{
    stop();
}

// The list that both the HTTP route and the socket test before triggering anything. A command left
// out here cannot be run from a phone, even with the right key.
QStringList RemoteControl::allowedCommands()
{
    return {Command::startPractice, Command::primaryAction, Command::playPause, Command::previousLine,
            Command::nextLine,      Command::cancel,        Command::fontIncrease, Command::fontDecrease,
            Command::playAtPace,    Command::speedUp,       Command::slowDown,
            // A prompter rig's screen is often out of reach behind the glass.
            Command::mirrorHorizontal, Command::mirrorVertical, Command::presentOn};
}

bool RemoteControl::isPrivateAddress(const QHostAddress& address)
{
    if (address.isLoopback())
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        return (ip >> 24) == 10 || (ip >> 20) == (172u << 4 | 1) || (ip >> 16) == (192u << 8 | 168)
               || (ip >> 16) == (169u << 8 | 254);
    }
    // IPv6: unique local (fc00::/7) only; link-local addresses need a scope a phone's browser cannot type.
    return address.protocol() == QAbstractSocket::IPv6Protocol && (address.toIPv6Address()[0] & 0xfe) == 0xfc;
}

int RemoteControl::phoneRank(const QString& interfaceName, QNetworkInterface::InterfaceType type,
                             const QHostAddress& address)
{
    // Bridges of containers, virtual machines and tunnels: the phone is not on them.
    static const QStringList virtualPrefixes{
        QStringLiteral("docker"), QStringLiteral("br-"),   QStringLiteral("veth"),  QStringLiteral("virbr"),
        QStringLiteral("vmnet"),  QStringLiteral("vboxnet"), QStringLiteral("lxc"), QStringLiteral("lxd"),
        QStringLiteral("podman"), QStringLiteral("cni"),   QStringLiteral("flannel"), QStringLiteral("vnet"),
        QStringLiteral("tun"),    QStringLiteral("tap"),   QStringLiteral("wg"),    QStringLiteral("zt"),
        QStringLiteral("tailscale")};
    int rank = 0;
    const bool isVirtual = type == QNetworkInterface::Virtual
                           || std::any_of(virtualPrefixes.begin(), virtualPrefixes.end(),
                                          [&](const QString& p) { return interfaceName.startsWith(p); });
    // Tested before the type, so a container's bridge lands last even when the system reports it
    // as Ethernet.
    if (isVirtual)
        rank += 300;
    else if (type == QNetworkInterface::Wifi || interfaceName.startsWith(QStringLiteral("wl")))
        rank += 0;
    else if (type == QNetworkInterface::Ethernet || interfaceName.startsWith(QStringLiteral("en"))
             || interfaceName.startsWith(QStringLiteral("eth")))
        rank += 100;
    else
        rank += 200;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        if ((ip >> 16) == (192u << 8 | 168))
            rank += 0;
        else if ((ip >> 24) == 10)
            rank += 1;
        else if ((ip >> 20) == (172u << 4 | 1))
            rank += 2;
        else
            rank += 20;   // link-local: only where nothing hands out addresses
    } else {
        rank += 10;       // a phone's browser takes an IPv6 address only in brackets
    }
    return rank;
}

QList<RemoteAccess::NetworkAddress> RemoteControl::networkAddresses() const
{
    struct Ranked {
        int rank;
        NetworkAddress address;
    };
    QList<Ranked> ranked;
    // The same address can turn up on more than one interface; it is listed once, under the first.
    QStringList seen;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp) || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            // A link-local IPv6 address needs a scope no phone's browser can type.
            if (a.isLoopback() || !isPrivateAddress(a) || seen.contains(a.toString()))
                continue;
            seen << a.toString();
            ranked.append({phoneRank(iface.name(), iface.type(), a), {a.toString(), iface.name()}});
        }
    }
    // Stable, so addresses of equal rank keep the order the system gave them.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) { return x.rank < y.rank; });
    QList<NetworkAddress> out;
    for (const Ranked& r : std::as_const(ranked))
        out.append(r.address);
    return out;
}

// What listen() binds when no usable address is chosen: loopback first, then this computer's
// private addresses, unranked. Public addresses are left out, so the port is not opened on them.
QList<QHostAddress> RemoteControl::localNetworkAddresses()
{
    QList<QHostAddress> out{QHostAddress(QHostAddress::LocalHost)};
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (!a.isLoopback() && isPrivateAddress(a) && !out.contains(a))
            out.append(a);
    }
    return out;
}

void RemoteControl::reload()
{
    UserSettings& settings = UserSettings::shared();
    const bool wanted = settings.remoteEnabled();
    const quint16 port = quint16(settings.remotePort());
    const QString address = settings.remoteAddress();
    // Unchanged settings must not restart the server, since stop() disconnects the phones.
    if (wanted == m_wanted && port == m_port && address == m_address)
        return;
    m_wanted = wanted;
    m_port = port;
    m_address = address;
    // The new values are stored first because stop() picks its resulting state from m_wanted.
    stop();
    if (wanted)
        start();
}

void RemoteControl::start()
{
    setState(State::starting);
    // From here on, answers to earlier keychain jobs are ignored.
    const int generation = ++m_generation;
    // The key stays in memory across a restart, so a changed port needs no second trip to the
    // keychain.
    if (!m_secret.isEmpty()) {
        listen();
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(ASRCredentials::keychainService());
    job->setAutoDelete(true);
    job->setKey(secretKeychainKey);
    connect(job, &QKeychain::Job::finished, this, [this, generation](QKeychain::Job* j) {
        // The remote may have been switched off or started again while the keychain was working.
        if (generation != m_generation || !m_wanted)
            return;
        const QByteArray stored = static_cast<QKeychain::ReadPasswordJob*>(j)->textData().toLatin1();
        // A shorter entry is taken as no usable key and replaced below; newSecret() makes 32
        // characters.
        if (j->error() == QKeychain::NoError && stored.size() >= 22) {
            m_secret = stored;
            listen();
            return;
        }
        // Only a missing entry or a too short one leads to a new key. When the store itself fails,
        // for instance because it is locked, the kept key may still be good and is not
        // overwritten.
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound) {
            logInfo(QStringLiteral("[remote] secret store unavailable: ") + j->errorString());
            setState(State::failed, L(L10nKey::ctlRemoteSecretFailed, {j->errorString()}));
            return;
        }
        storeSecret(newSecret(), true);
    });
    job->start();
}

// Writes the key and, if startAfter is set, begins listening once the store has confirmed it. The
// key reaches m_secret only then, so no link is given out that would be lost at the next launch.
// With startAfter false it goes to the store alone, and start() reads it from there.
void RemoteControl::storeSecret(const QByteArray& secret, bool startAfter)
{
    const int generation = ++m_generation;
    auto* job = new QKeychain::WritePasswordJob(ASRCredentials::keychainService());
    job->setAutoDelete(true);
    // Never a cleartext copy in the settings file: without a secret store there is no remote.
    job->setInsecureFallback(false);
    job->setKey(secretKeychainKey);
    job->setTextData(QString::fromLatin1(secret));
    connect(job, &QKeychain::Job::finished, this, [this, generation, secret, startAfter](QKeychain::Job* j) {
        // A later start or a newer key has taken over; this answer must not bring back an old key.
        if (generation != m_generation)
            return;
        if (j->error() != QKeychain::NoError) {
            logInfo(QStringLiteral("[remote] could not keep the pairing key: ") + j->errorString());
            m_secret.clear();
            stop();
            setState(State::failed, L(L10nKey::ctlRemoteSecretFailed, {j->errorString()}));
            return;
        }
        logInfo(QStringLiteral("[remote] new pairing key kept in the secret store"));
        if (startAfter && m_wanted) {
            m_secret = secret;
            listen();
        }
    });
    job->start();
}

void RemoteControl::newLink()
{
    // The old key stops working now, not when the store answers.
    m_secret.clear();
    // Open sockets were checked only when they connected, so they have to be closed for the old
    // key to lose its effect on them.
    closeClients();
    logInfo(QStringLiteral("[remote] new link: the old one no longer works"));
    if (!m_wanted) {
        // Off: the next start makes and keeps a new key.
        storeSecret(newSecret(), false);
        return;
    }
    // The port stays closed until the new key is stored; storeSecret() then calls listen().
    stop();
    setState(State::starting);
    storeSecret(newSecret(), true);
}

// Expects m_secret to be set. Picks the addresses, builds a fresh server with its routes, then
// binds the port on each address. One address that can be bound is enough to count as listening;
// with none the state becomes failed.
void RemoteControl::listen()
{
    // A server from an earlier start has to free the port first, or binding it again would fail.
    stop();
    QList<QHostAddress> addresses;
    if (m_address.isEmpty()) {
        addresses = localNetworkAddresses();
    } else {
        const QHostAddress chosen(m_address);
        // Text that is not an address parses to null. That and a public address both fall back to
        // the local network's addresses.
        if (chosen.isNull() || !isPrivateAddress(chosen)) {
            logInfo(QStringLiteral("[remote] ") + m_address + QStringLiteral(" is not a local address; using the local network's"));
            addresses = localNetworkAddresses();
        } else if (!chosen.isLoopback() && !localNetworkAddresses().contains(chosen)) {
            // Chosen on another network (a laptop that moved): listen where this computer is now.
            logInfo(QStringLiteral("[remote] ") + m_address + QStringLiteral(" is not on this computer now; using the local network's"));
            addresses = localNetworkAddresses();
        } else {
            addresses = {chosen};
        }
    }

    m_server = std::make_unique<QHttpServer>();
    QHttpServer* server = m_server.get();
    // The handler hands respond() a function instead of a finished answer, so the page is built
    // only after the key has been accepted.
    server->route(QStringLiteral("/"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& request) {
        return respond(request, [this] {
            QHttpServerResponse r(QByteArrayLiteral("text/html; charset=utf-8"), pageHtml());
            return r;
        });
    });
    server->route(QStringLiteral("/state"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& request) {
        return respond(request, [this] {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), stateMessage());
        });
    });
    // Post only, so that merely opening or prefetching an address runs no command.
    server->route(QStringLiteral("/command/<arg>"), QHttpServerRequest::Method::Post,
                  [this](const QString& name, const QHttpServerRequest& request) {
                      return respond(request, [this, name] {
                          // Compared with the allowed list before the command set sees it, so the
                          // name in the path cannot reach other commands.
                          if (!allowedCommands().contains(name))
                              return plain("unknown command\n", QHttpServerResponse::StatusCode::NotFound);
                          // An allowed command can still be turned down at the moment; the caller
                          // then gets Conflict rather than NotFound.
                          const bool ran = m_commands && m_commands->trigger(name, CommandSource::remote);
                          pushIfChanged();
                          return plain(ran ? "ok\n" : "refused\n", ran ? QHttpServerResponse::StatusCode::Ok
                                                                        : QHttpServerResponse::StatusCode::Conflict);
                      });
                  });
    // Qt 6.4 hands an upgrade to the WebSocket server only when a route took the request; this one
    // writes nothing, and the key is checked on the socket itself (acceptSocket).
    server->route(QStringLiteral("/ws"), [](const QHttpServerRequest&, QHttpServerResponder&&) {});
    connect(server, &QAbstractHttpServer::newWebSocketConnection, this, &RemoteControl::acceptSocket);

    QString failure;
    for (const QHostAddress& a : std::as_const(addresses)) {
        // The server is the parent, so resetting m_server also closes this socket.
        auto* tcp = new QTcpServer(server);
        if (!tcp->listen(a, m_port)) {
            // Keeps the last error, which is shown if no address at all could be bound.
            failure = tcp->errorString();
            logInfo(QStringLiteral("[remote] cannot listen on ") + a.toString() + u':' + QString::number(m_port)
                    + QStringLiteral(": ") + failure);
            delete tcp;
            continue;
        }
        server->bind(tcp);
        m_listening.append(a);
    }
    if (m_listening.isEmpty()) {
        m_server.reset();
        setState(State::failed, L(L10nKey::ctlRemoteListenFailed, {QString::number(m_port), failure}));
        return;
    }
    QStringList shown;
    for (const QHostAddress& a : std::as_const(m_listening))
        shown << a.toString();
    logInfo(QStringLiteral("[remote] listening on ") + shown.join(QStringLiteral(", ")) + QStringLiteral(" port ")
            + QString::number(m_port));
    // Forgets what an earlier run sent, so the first push of this one is not held back as a
    // repeat.
    m_lastPushed.clear();
    m_poll.start();
    setState(State::listening);
}

// Closes phones, timer and ports, and does no harm when nothing is running; listen() relies on
// that.
void RemoteControl::stop()
{
    closeClients();
    m_poll.stop();
    if (m_server) {
        m_server.reset();   // closes every listening socket
        logInfo(QStringLiteral("[remote] stopped: no port open"));
    }
    m_listening.clear();
    // While the remote is wanted the state is left alone: a failure keeps its error text, and
    // starting stays starting when listen() calls this. Once it is not wanted, the state becomes
    // off whatever it was.
    if (m_state != State::failed || !m_wanted)
        setState(m_wanted ? m_state : State::off);
}

void RemoteControl::closeClients()
{
    // Works on a copy with m_clients already empty, so nothing that runs during the closing finds
    // a half-closed list.
    const QList<QWebSocket*> clients = m_clients;
    m_clients.clear();
    for (QWebSocket* s : clients) {
        // Cuts the disconnected handler first; otherwise it would also try to remove and delete
        // the socket.
        s->disconnect(this);
        s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("link renewed"));
        s->deleteLater();
    }
}

void RemoteControl::setState(State state, const QString& error)
{
    // Listeners of changed() hear about real changes only. The error counts as well, so a second
    // failure with another reason is announced.
    if (state == m_state && error == m_error)
        return;
    m_state = state;
    m_error = error;
    emit changed();
}

// Judges one attempt and keeps the failures per peer address. Wrong keys inside the time window
// add up; the one that reaches the limit is still answered as refused, and those after it as
// limited until the block ends. A right key wipes the peer's failures.
RemoteControl::Access RemoteControl::check(const QHostAddress& peer, const QString& presented)
{
    const qint64 now = m_clock.elapsed();
    const QString who = peer.toString();
    Failures& f = m_failures[who];
    // During a block even the right key is turned away, and attempts are not counted, so they do
    // not prolong it.
    if (now < f.blockedUntil)
        return Access::limited;
    if (sameSecret(m_secret, presented.toLatin1())) {
        f.times.clear();
        return Access::allowed;
    }
    f.times.push_back(now);
    // Times are appended in order, so the expired ones are at the front and the loop can stop at
    // the first recent one.
    while (!f.times.empty() && f.times.front() < now - failureWindowMs)
        f.times.pop_front();
    // Never the presented text nor the key: only who tried.
    if (int(f.times.size()) >= failuresBeforeBlock) {
        f.blockedUntil = now + blockMs;
        // The count begins again from zero after the block.
        f.times.clear();
        logInfo(QStringLiteral("[remote] too many wrong pairing keys from ") + who + QStringLiteral("; refused for %1 s").arg(blockMs / 1000));
    } else {
        logInfo(QStringLiteral("[remote] refused ") + who + (presented.isEmpty() ? QStringLiteral(": no pairing key")
                                                                                 : QStringLiteral(": wrong pairing key")));
    }
    return Access::refused;
}

// Common path of the page, state and command routes: takes the key from the query, checks it, and
// calls body only when access is allowed. The headers below are set on refusals too.
QHttpServerResponse RemoteControl::respond(const QHttpServerRequest& request,
                                           const std::function<QHttpServerResponse()>& body)
{
    const QString key = QUrlQuery(request.url()).queryItemValue(QStringLiteral("k"));
    QHttpServerResponse response = [&] {
        switch (check(request.remoteAddress(), key)) {
        case Access::allowed: return body();
        case Access::limited: return plain("too many attempts\n", QHttpServerResponse::StatusCode::TooManyRequests);
        case Access::refused: break;
        }
        return plain("forbidden\n", QHttpServerResponse::StatusCode::Forbidden);
    }();
    // The key is in the address: keep it out of caches and of other sites' referrers.
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    // Whatever is not listed is blocked. Inline script and style are permitted because the page is
    // one document, with its start data written into a script element.
    response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                       QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                         "connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'"));
    return response;
}

QByteArray RemoteControl::pageHtml() const
{
    // If the resource cannot be opened the page is sent empty.
    QFile f(QStringLiteral(":/remote/index.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray html = f.readAll();
    QJsonObject boot{{QStringLiteral("texts"), pageTexts()}, {QStringLiteral("lang"), languageTag()}};
    QByteArray json = QJsonDocument(boot).toJson(QJsonDocument::Compact);
    // Inside a script element: no text may end it.
    json.replace("<", "\\u003c");
    html.replace("/*BOOT*/null", json);
    // Done after the texts are in; as they no longer contain "<", this pattern cannot match inside
    // them.
    html.replace("<html lang=\"zh\">", "<html lang=\"" + languageTag().toLatin1() + "\">");
    return html;
}

void RemoteControl::acceptSocket()
{
    if (!m_server)
        return;
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (m_server->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_server->nextPendingWebSocketConnection();
        if (!socket)
            continue;
        const QString key = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("k"));
        // The key is checked before the path, so a wrong key counts as a failure on whatever path
        // the upgrade came in.
        const Access access = check(socket->peerAddress(), key);
        if (access != Access::allowed || socket->requestUrl().path() != QStringLiteral("/ws")) {
            // Ownership leaves the unique_ptr, and deleteLater() puts the deletion off to the
            // event loop instead of destroying the socket right after close().
            QWebSocket* refused = socket.release();
            refused->close(QWebSocketProtocol::CloseCodePolicyViolated,
                           access == Access::limited ? QStringLiteral("too many attempts") : QStringLiteral("forbidden"));
            refused->deleteLater();
            continue;
        }
        QWebSocket* s = socket.release();
        // From here the socket belongs to this object and is deleted by the handler below or by
        // closeClients().
        s->setParent(this);
        m_clients.append(s);
        connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString& message) { receive(s, message); });
        connect(s, &QWebSocket::disconnected, this, [this, s] {
            m_clients.removeOne(s);
            s->deleteLater();
        });
        // A new phone gets the state at once, since pushIfChanged() may stay silent for as long as
        // nothing changes.
        s->sendTextMessage(QString::fromUtf8(stateMessage()));
    }
}

void RemoteControl::receive(QWebSocket* socket, const QString& message)
{
    // Commands are short; anything longer is dropped unparsed and without a reply.
    if (message.size() > 1024)
        return;
    // Text that is not a JSON object yields an empty name, which is not in the allowed list and so
    // gets the error reply.
    const QJsonObject o = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString name = o.value(QStringLiteral("command")).toString();
    if (!allowedCommands().contains(name)) {
        socket->sendTextMessage(QStringLiteral("{\"type\":\"error\",\"error\":\"unknown command\"}"));
        return;
    }
    // The result is not reported: unlike over HTTP, a refused command shows on the phone only as a
    // state that did not change.
    if (m_commands)
        m_commands->trigger(name, CommandSource::remote);
    pushIfChanged();
}

// Builds the whole state each time instead of differences, so a phone that missed a message is
// right again after the next. QJsonObject keeps its keys sorted, so an unchanged state gives the
// same bytes, which pushIfChanged() relies on.
QByteArray RemoteControl::stateMessage() const
{
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("state")},
                  {QStringLiteral("lang"), languageTag()},
                  {QStringLiteral("texts"), pageTexts()}};
    VedudedContentView* view = m_view ? m_view() : nullptr;
    if (view) {
        const AppStage::Kind kind = view->stage().kind;
        const QStringList& lines = view->currentScript().lines;
        const int index = view->currentIndex();
        o.insert(QStringLiteral("stage"), stageName(kind));
        o.insert(QStringLiteral("stageText"), view->stageLabelText());
        o.insert(QStringLiteral("current"), index >= 0 && index < lines.size() ? lines[index] : QString());
        o.insert(QStringLiteral("next"), index + 1 >= 0 && index + 1 < lines.size() ? lines[index + 1] : QString());
        o.insert(QStringLiteral("line"), index + 1);
        o.insert(QStringLiteral("lines"), int(lines.size()));
        // Whole seconds, so the poll every 200 ms sends one message a second during a take and not
        // five.
        o.insert(QStringLiteral("elapsedSeconds"),
                 kind == AppStage::Kind::recording && m_takeClock.isValid() ? int(m_takeClock.elapsed() / 1000) : 0);
        o.insert(QStringLiteral("title"), view->currentScript().title);
        o.insert(QStringLiteral("canPlayAtPace"), view->canPlayAtPace());
        o.insert(QStringLiteral("canChangeSpeed"), view->canChangeSpeed());
        o.insert(QStringLiteral("speed"), kind == AppStage::Kind::playing ? view->speedText() : QString());
        // The rig's switches, so the page shows them pressed while they are on.
        const UserSettings& settings = UserSettings::shared();
        o.insert(QStringLiteral("mirrorHorizontal"), settings.mirrorHorizontal());
        o.insert(QStringLiteral("mirrorVertical"), settings.mirrorVertical());
        // Null if the view sits in another kind of window; presenting is then false.
        auto* window = qobject_cast<TransparentWindow*>(view->window());
        o.insert(QStringLiteral("presenting"), window && ScreenPresentation::of(window).isPresenting());
        Q_UNUSED(stageKey);
    } else {
        o.insert(QStringLiteral("stage"), QStringLiteral("ready"));
        o.insert(QStringLiteral("stageText"), L(L10nKey::stageReady));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void RemoteControl::pushIfChanged()
{
    VedudedContentView* view = m_view ? m_view() : nullptr;
    const bool recording = view && view->stage().is(AppStage::Kind::recording);
    // Starts when recording is first noticed and is left running after that. This comes before the
    // test for clients, so a phone that joins in the middle of a take sees the time since it
    // began.
    if (recording && !m_takeClock.isValid())
        m_takeClock.start();
    else if (!recording)
        m_takeClock.invalidate();
    if (m_clients.isEmpty())
        return;
    const QByteArray message = stateMessage();
    if (message == m_lastPushed)
        return;
    m_lastPushed = message;
    const QString text = QString::fromUtf8(message);
    for (QWebSocket* s : std::as_const(m_clients))
        s->sendTextMessage(text);
}

QString RemoteControl::linkFor(const QHostAddress& address) const
{
    if (m_secret.isEmpty())
        return {};
    // An IPv6 address goes in brackets, because its own colons would run into the one before the
    // port.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                              : address.toString();
    return QStringLiteral("http://") + host + u':' + QString::number(m_port) + QStringLiteral("/?k=")
           + QString::fromLatin1(m_secret);
}

QHostAddress RemoteControl::phoneHost() const
{
    // The listening address a phone most likely reaches, as the Control tab ranks them.
    for (const NetworkAddress& n : networkAddresses()) {
        const QHostAddress a(n.address);
        if (m_listening.contains(a))
            return a;
    }
    // Reached when no ranked address is among those listened on, for example after the network
    // changed.
    for (const QHostAddress& a : m_listening) {
        if (!a.isLoopback())
            return a;
    }
    return {};
}

// Host and port without the key, for display; phoneLink() gives the form that grants access.
QString RemoteControl::phoneAddress() const
{
    const QHostAddress a = phoneHost();
    if (a.isNull())
        return {};
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString();
    return host + u':' + QString::number(m_port);
}

QString RemoteControl::phoneLink() const
{
    // m_secret can be set while no port is open, so the state decides whether a link is worth
    // giving.
    if (m_state != State::listening)
        return {};
    const QHostAddress a = phoneHost();
    if (!a.isNull())
        return linkFor(a);
    // With loopback alone the link works only on this computer.
    return m_listening.isEmpty() ? QString() : linkFor(m_listening.first());
}
