// test-needs: keyring
#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/MirrorHost.h"
#include "app/RemoteControl.h"
#include "app/ScreenPresentation.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "support/LogTail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// Runs the remote control's server in this process and talks to it over loopback as a phone would:
// with HTTP requests, WebSocket clients and a headless Chromium. Before a test function or data
// row runs, init() builds a view with a six-line script and picks a port; startRemote() then
// switches the setting on and waits until the server listens, which must happen before a link or
// key is used. A command goes from the socket through RemoteControl to the view's command set, and
// its effect is read back from the view and from the state sent to clients. Settings, language and
// secret store outlive a single test.
Script plainScript(int lines)
{
    Script s(QStringLiteral("Remote take"));
    for (int i = 0; i < lines; ++i)
        s.lines << QStringLiteral("remote line %1").arg(i);
    return s;
}

// Listens on port 0 so that the system picks an unused port, then gives it back when probe is
// destroyed on return. Nothing reserves the number after that, so it should be bound soon.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Asks the secret service through a separate program, so that a comparison shows what is stored
// and not what RemoteControl remembers. The result is empty when the lookup prints nothing.
QString storedSecret()
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("ai.lumora.veduded"),
                                            QStringLiteral("user"), RemoteControl::secretKeychainKey});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One HTTP request to 127.0.0.1; the status, or 0 when refused at the socket.
int status(const QString& method, const QUrl& url, QByteArray* body = nullptr)
{
    QNetworkAccessManager net;
    QNetworkRequest request(url);
    // Anything but "POST" goes out as a GET. The POST body stays empty because the command is in
    // the path and the key in the query.
    QNetworkReply* reply = method == u"POST" ? net.post(request, QByteArray()) : net.get(request);
    // The reply finishes from the event loop, which first runs in wait() below, so the spy cannot
    // miss the signal.
    QSignalSpy done(reply, &QNetworkReply::finished);
    // No answer within ten seconds gives -1, which stays distinct from the 0 of a refused
    // connection. The unfinished reply is a child of net and goes away with it.
    if (!done.wait(10000))
        return -1;
    if (body)
        *body = reply->readAll();
    // Without an HTTP answer the attribute is an invalid QVariant, and toInt() turns that into 0.
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return code;
}

// A WebSocket client that keeps the last state it was sent.
struct Phone {
    QWebSocket socket;
    QJsonObject last;
    // Counts error answers as well as state updates, so 0 means the server sent no text at all.
    int messages = 0;
    explicit Phone(const QUrl& url)
    {
        // Connected before open(), so the first state cannot slip past. The lambda keeps a pointer
        // to this Phone, which therefore has to stay at one address.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& m) {
            // A message replaces the previous one as a whole; text that is not a JSON object
            // leaves last empty.
            last = QJsonDocument::fromJson(m.toUtf8()).object();
            ++messages;
        });
        socket.open(url);
    }
};

} // namespace

// The remote works on the view's command set and is given a lambda with a raw pointer to the view,
// so m_view has to outlive m_remote. Both cleanup() and the member order see to that.
class TestRemoteControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offMeansNoSocket();
    void keyKeptInTheSecretStoreAndNowhereElse();
    void everyEndpointRefusesWithoutTheKey_data();
    void everyEndpointRefusesWithoutTheKey();
    void newLinkCutsTheOldOneAtOnce();
    void burstOfWrongKeysIsRateLimited();
    void phonesSendCommandsAndAllHearEveryUpdate();
    void rigCommandsComeFromTheRemote();
    void pageInChromiumFollowsAndDrivesTheProgram();
    void rigButtonsOnThePageSwitchTheWindow_data();
    void rigButtonsOnThePageSwitchTheWindow();

private:
    void startRemote();
    QUrl url(const QString& path, const QString& key) const;
    // Takes the "k" parameter from the link meant for phones, so the tests use the key a phone
    // would get. It needs m_remote to exist, hence startRemote() first.
    QString key() const { return QUrlQuery(QUrl(m_remote->phoneLink())).queryItemValue(QStringLiteral("k")); }

    std::unique_ptr<VedudedContentView> m_view;
    std::unique_ptr<RemoteControl> m_remote;
    quint16 m_port = 0;
};

void TestRemoteControl::initTestCase()
{
    AppLauncher::configureApplication();
    // The secret store is reached over the session bus. A failure here stops the whole run before
    // a test function starts.
    QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QStringLiteral("unix:")));
    // The page test expects "en" as the document language before it switches languages itself.
    L10n::shared().setLanguage(Language::en);
}

void TestRemoteControl::init()
{
    m_view = std::make_unique<VedudedContentView>();
    m_view->setCurrentScript(plainScript(6));
    // A port per test function; url() builds its addresses from the same number that goes into the
    // settings.
    m_port = freePort();
    UserSettings::shared().setRemotePort(m_port);
    // Test traffic stays on this computer.
    UserSettings::shared().setRemoteAddress(QStringLiteral("127.0.0.1"));
    // Removes the entry instead of writing false, so a test starts from the default.
    // offMeansNoSocket() depends on that default being off.
    UserSettings::shared().remove(QStringLiteral("remote.enabled"));
}

void TestRemoteControl::cleanup()
{
    // The remote goes first because it still points at the view.
    m_remote.reset();
    m_view.reset();
}

void TestRemoteControl::startRemote()
{
    // Has to be set before the remote is built or reloaded below, as neither call is told of the
    // change in another way.
    UserSettings::shared().setRemoteEnabled(true);
    VedudedContentView* view = m_view.get();
    // The first call in a test builds the remote; a later one reloads the same object, unless the
    // test has reset it in between.
    if (!m_remote)
        m_remote = std::make_unique<RemoteControl>(view->commandSet(), [view] { return view; });
    else
        m_remote->reload();
    QTRY_COMPARE_WITH_TIMEOUT(m_remote->state(), RemoteAccess::State::listening, 10000);
}

QUrl TestRemoteControl::url(const QString& path, const QString& key) const
{
    QUrl u(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    // A null key leaves the query out, while an empty one is sent as "?k=". The tests tell these
    // two cases apart, so isNull() must not become isEmpty().
    if (!key.isNull())
        u.setQuery(QStringLiteral("k=") + key);
    return u;
}

void TestRemoteControl::offMeansNoSocket()
{
    VedudedContentView* view = m_view.get();
    // Built by hand because startRemote() would switch the setting on first.
    m_remote = std::make_unique<RemoteControl>(view->commandSet(), [view] { return view; });
    QCOMPARE(m_remote->state(), RemoteAccess::State::off);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(!probe.waitForConnected(2000));

    // m_remote exists already, so this takes the reload() path and covers going from off to
    // listening.
    startRemote();
    // Exactly the one address set in init(); an extra interface in the list would fail the
    // comparison.
    QCOMPARE(m_remote->listenAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    QCOMPARE(status("GET", url("/", key())), 200);

    // Turned off again: the port is closed.
    UserSettings::shared().setRemoteEnabled(false);
    // The changed setting takes effect through reload(), and the state is checked straight after
    // it without waiting.
    m_remote->reload();
    QCOMPARE(m_remote->state(), RemoteAccess::State::off);
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(!again.waitForConnected(2000));
}

void TestRemoteControl::keyKeptInTheSecretStoreAndNowhereElse()
{
    startRemote();
    const QString k = key();
    // 24 bytes of the system's CSPRNG in URL-safe base64.
    QCOMPARE(k.size(), 32);
    // 24 bytes are 192 bits, and at 6 bits a character that makes 32 characters with no padding.
    QCOMPARE(storedSecret(), k);
    // Writes pending changes out, so that the file read next is up to date.
    QSettings().sync();
    QFile ini(QSettings().fileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray settingsText = ini.readAll();
    // Proves that this is the file holding the remote's settings; without it the search for the
    // key below could pass on an unrelated or empty file.
    QVERIFY(settingsText.contains("remote.port") || settingsText.contains("port="));
    QVERIFY(!settingsText.contains(k.toLatin1()));

    // The next run reads the same key back: the printed QR code keeps working.
    m_remote.reset();
    // With m_remote empty this builds a new object, which can only match the old key by reading it
    // from the store.
    startRemote();
    QCOMPARE(key(), k);
}

void TestRemoteControl::everyEndpointRefusesWithoutTheKey_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("presented");
    // Three endpoints with four bad keys each give twelve rows.
    for (const auto& [method, path] : {std::pair{"GET", "/"}, std::pair{"GET", "/state"}, std::pair{"POST", "/command/nextLine"}}) {
        // A null QString, which url() turns into an address without a query.
        QTest::addRow("%s %s, no key", method, path) << method << path << QString();
        // Empty but not null, so the address ends in "?k=".
        QTest::addRow("%s %s, empty key", method, path) << method << path << QString("");
        // As long as a real key, so length alone cannot be what gets it refused.
        QTest::addRow("%s %s, wrong key", method, path) << method << path << QString(32, u'A');
        // A placeholder: the key is not known until the server runs, so the test function puts the
        // real prefix in.
        QTest::addRow("%s %s, key's prefix", method, path) << method << path << QStringLiteral("PREFIX");
    }
}

void TestRemoteControl::everyEndpointRefusesWithoutTheKey()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, presented);
    startRemote();
    // A key's own prefix is refused too.
    const QString wrong = presented == u"PREFIX" ? key().left(16) : presented;
    // Kept to show that a refused POST does not move the script.
    const int before = m_view->currentIndex();
    QCOMPARE(status(method, url(path, wrong)), 403);
    QCOMPARE(m_view->currentIndex(), before);
    QByteArray body;
    // The same request with the right key succeeds, so the 403 above was due to the key and not to
    // the path or method.
    QCOMPARE(status(method, url(path, key()), &body), 200);
    QVERIFY(!body.isEmpty());

    // The socket: closed at once, nothing sent.
    QWebSocket socket;
    QUrl ws = url(QStringLiteral("/ws"), wrong);
    ws.setScheme(QStringLiteral("ws"));
    int messages = 0;
    connect(&socket, &QWebSocket::textMessageReceived, this, [&messages] { ++messages; });
    QSignalSpy closed(&socket, &QWebSocket::disconnected);
    socket.open(ws);
    // The disconnect has to come from the server, as nothing on this side closes the socket.
    QVERIFY(closed.wait(10000));
    QCOMPARE(messages, 0);
    QCOMPARE(m_remote->clientCount(), 0);
}

void TestRemoteControl::newLinkCutsTheOldOneAtOnce()
{
    startRemote();
    const QString old = key();
    QUrl ws = url(QStringLiteral("/ws"), old);
    ws.setScheme(QStringLiteral("ws"));
    Phone phone(ws);
    // The first state arrives unasked. Waiting for it ensures the phone is accepted before the
    // link changes.
    QTRY_COMPARE(phone.messages, 1);
    QSignalSpy closed(&phone.socket, &QWebSocket::disconnected);

    m_remote->newLink();
    // The close may already have been noted while newLink() ran. wait() looks for a further
    // signal, so calling it then would time out.
    QVERIFY(closed.size() == 1 || closed.wait(5000));
    QCOMPARE(phone.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // The new key is read after the server is listening again.
    QTRY_COMPARE_WITH_TIMEOUT(m_remote->state(), RemoteAccess::State::listening, 10000);
    const QString fresh = key();
    QVERIFY(fresh != old);
    // Polled, since the store is read through another process and may receive the new key a little
    // later.
    QTRY_COMPARE(storedSecret(), fresh);
    QCOMPARE(status("GET", url("/state", old)), 403);
    QCOMPARE(status("POST", url("/command/nextLine", old)), 403);
    QCOMPARE(status("GET", url("/state", fresh)), 200);
    // Connecting again with the old link must fail as well, not just the connection that was open.
    Phone oldPhone(ws);
    QSignalSpy oldClosed(&oldPhone.socket, &QWebSocket::disconnected);
    QVERIFY(oldClosed.wait(10000));
    QCOMPARE(oldPhone.messages, 0);
}

void TestRemoteControl::burstOfWrongKeysIsRateLimited()
{
    startRemote();
    // Started before the guesses so that their log lines are in it.
    LogTail log;
    QList<int> codes;
    for (int i = 0; i < 8; ++i)
        codes << status("GET", url("/state", QStringLiteral("guess%1").arg(i)));
    QCOMPARE(codes.mid(0, RemoteControl::failuresBeforeBlock), QList<int>(RemoteControl::failuresBeforeBlock, 403));
    // The 8 answers split at the limit: if it were 5, there would be five 403 followed by three
    // 429.
    QCOMPARE(codes.mid(RemoteControl::failuresBeforeBlock), QList<int>(8 - RemoteControl::failuresBeforeBlock, 429));
    // While blocked, even the right key from that address waits; commands do not run.
    QCOMPARE(status("POST", url("/command/nextLine", key())), 429);
    // The blocked POST carried the right key, so an index still at 0 shows the command was held
    // back and not merely answered with an error.
    QCOMPARE(m_view->currentIndex(), 0);
    const QString text = log.raw();
    QVERIFY(text.contains(QStringLiteral("too many wrong pairing keys from 127.0.0.1")));
    QVERIFY(text.contains(QStringLiteral("wrong pairing key")));
    // Neither what was tried nor the key itself is in the log.
    QVERIFY(!text.contains(QStringLiteral("guess")));
    QVERIFY(!text.contains(key()));
}

void TestRemoteControl::phonesSendCommandsAndAllHearEveryUpdate()
{
    startRemote();
    LogTail log;
    QUrl ws = url(QStringLiteral("/ws"), key());
    ws.setScheme(QStringLiteral("ws"));
    // Phone's handler holds its own address, so the phones live on the heap and do not move when
    // the vector grows.
    std::vector<std::unique_ptr<Phone>> phones;
    for (int i = 0; i < 20; ++i)
        phones.push_back(std::make_unique<Phone>(ws));
    // The server has to know all twenty before the first command, or a late one could miss an
    // update.
    QTRY_COMPARE_WITH_TIMEOUT(m_remote->clientCount(), 20, 10000);
    for (const auto& p : phones)
        QTRY_COMPARE(p->last.value("current").toString(), QStringLiteral("remote line 0"));

    // One phone taps "next" three times; every phone sees each step.
    for (int step = 1; step <= 3; ++step) {
        // The sender changes with the step: phones 1, 2 and 3 tap once each, and all twenty are
        // checked after each tap.
        phones[step]->socket.sendTextMessage(QStringLiteral("{\"command\":\"nextLine\"}"));
        QTRY_COMPARE(m_view->currentIndex(), step);
        for (const auto& p : phones) {
            QTRY_COMPARE(p->last.value("line").toInt(), step + 1);
            // No waiting from here on: these fields belong to the same message as "line".
            QCOMPARE(p->last.value("current").toString(), QStringLiteral("remote line %1").arg(step));
            QCOMPARE(p->last.value("next").toString(), QStringLiteral("remote line %1").arg(step + 1));
        }
    }
    // A key press in the program reaches the phones too.
    m_view->commandSet().trigger(Command::previousLine, CommandSource::keys);
    for (const auto& p : phones)
        QTRY_COMPARE(p->last.value("line").toInt(), 3);
    QVERIFY(log.text().contains(QStringLiteral("[remote] nextLine")));

    // Only the page's commands: a phone cannot quit the program or delete a script.
    phones[0]->socket.sendTextMessage(QStringLiteral("{\"command\":\"deleteScript\"}"));
    phones[0]->socket.sendTextMessage(QStringLiteral("not json"));
    // The answer comes back on the sender's own socket, and the state message it had is replaced
    // by one of type "error".
    QTRY_COMPARE(phones[0]->last.value("type").toString(), QStringLiteral("error"));
    // The key is right here, so the refusal is 404 for the command name, where a bad key gives
    // 403.
    QCOMPARE(status("POST", url("/command/quit", key())), 404);
    QCOMPARE(m_view->currentIndex(), 2);
}

// Mirror and full screen are asked for from behind the glass: the remote passes them on like the others.
void TestRemoteControl::rigCommandsComeFromTheRemote()
{
    QStringList received;
    // The handlers merely note their name, so this test needs no window to mirror or enlarge.
    for (const QString& name : {Command::mirrorHorizontal, Command::mirrorVertical, Command::presentOn})
        m_view->commandSet().add(name, [&received, name] { received << name; });
    startRemote();
    for (const QString& name : {Command::mirrorHorizontal, Command::mirrorVertical, Command::presentOn})
        QCOMPARE(status("POST", url(QStringLiteral("/command/") + name, key())), 200);
    // Compares the whole list, so a command that ran twice or out of order would fail too.
    QTRY_COMPARE(received, (QStringList{Command::mirrorHorizontal, Command::mirrorVertical, Command::presentOn}));
}

// Headless Chromium showing the page at link on a phone-sized viewport, driven through the DevTools
// protocol on 127.0.0.1.
class PhonePage {
public:
    // Starts the browser, finds the page's DevTools socket and connects to it. A step that fails
    // returns early and leaves m_ready false, so callers check isReady() before using the page.
    explicit PhonePage(const QString& link)
    {
        const QString profile = qEnvironmentVariable("VEDUDED_TEST_TMP") + QStringLiteral("/chromium");
        const quint16 devtools = freePort();
        m_browser.setProcessChannelMode(QProcess::MergedChannels);
        m_browser.start(QStringLiteral("chromium"),
                        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                         QStringLiteral("--remote-debugging-address=127.0.0.1"),
                         QStringLiteral("--remote-debugging-port=%1").arg(devtools), QStringLiteral("--user-data-dir=") + profile,
                         QStringLiteral("--window-size=390,844"), QStringLiteral("--lang=en-US"), link});
        if (!m_browser.waitForStarted(10000))
            return;
        QString debuggerUrl;
        QDeadlineTimer deadline(30000);
        // The browser needs a while to open its port, and until then status() gives 0. The loop
        // asks again for up to thirty seconds.
        while (debuggerUrl.isEmpty() && !deadline.hasExpired()) {
            QByteArray body;
            if (status("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(devtools)), &body) == 200) {
                for (const QJsonValue& v : QJsonDocument::fromJson(body).array()) {
                    const QJsonObject o = v.toObject();
                    // The list can hold other targets, so this takes a page whose address is
                    // already on loopback, not a blank one.
                    if (o.value("type").toString() == u"page" && o.value("url").toString().startsWith(u"http://127.0.0.1"))
                        debuggerUrl = o.value("webSocketDebuggerUrl").toString();
                }
            }
            if (debuggerUrl.isEmpty())
                QTest::qWait(100);
        }
        if (debuggerUrl.isEmpty())
            return;
        QObject::connect(&m_cdp, &QWebSocket::textMessageReceived, [this](const QString& m) {
            const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
            // Answers carry the id of their call; DevTools events have none and are dropped.
            if (o.contains("id"))
                m_answers.insert(o.value("id").toInt(), o);
        });
        QSignalSpy opened(&m_cdp, &QWebSocket::connected);
        m_cdp.open(QUrl(debuggerUrl));
        if (!opened.wait(10000))
            return;
        // A phone's viewport, as the user holds it.
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{"width", 390}, {"height", 844}, {"deviceScaleFactor", 1}, {"mobile", true}});
        m_ready = true;
    }

    ~PhonePage()
    {
        m_browser.kill();
        // Waits until the process is gone, because the next PhonePage uses the same profile
        // folder.
        m_browser.waitForFinished(10000);
    }

    bool isReady() const { return m_ready; }

    // Sends one command and blocks until the answer with its id arrives, up to ten seconds. A
    // timeout or an answer without "result" gives an empty object.
    QJsonObject call(const QString& method, const QJsonObject& params)
    {
        const int id = ++m_nextId;
        m_cdp.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson(QJsonDocument::Compact)));
        QDeadlineTimer deadline(10000);
        // The wait runs the event loop, which delivers the answer and lets the server in this
        // process go on working.
        while (!m_answers.contains(id) && !deadline.hasExpired())
            QTest::qWait(20);
        return m_answers.take(id).value("result").toObject();
    }

    // The value sits two levels down: for "1 + 1" call() returns
    // {"result":{"type":"number","value":2}}, and this gives 2. An undefined result or a timeout
    // gives an invalid QVariant.
    QVariant eval(const QString& js)
    {
        return call(QStringLiteral("Runtime.evaluate"), {{"expression", js}, {"returnByValue", true}})
            .value("result").toObject().value("value").toVariant();
    }

    // The id is pasted into the script between single quotes, so it must not contain a quote.
    QString text(const char* id)
    {
        return eval(QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id))).toString();
    }

    void click(const char* id) { eval(QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id))); }

    // The attribute is text, so the result is "true" or "false" as a string, and empty when the
    // attribute is absent.
    QString pressed(const char* id)
    {
        return eval(QStringLiteral("document.getElementById('%1').getAttribute('aria-pressed')").arg(QLatin1String(id))).toString();
    }

    // Writes a PNG of the page to path.
    bool saveShot(const QString& path)
    {
        const QByteArray png = QByteArray::fromBase64(call(QStringLiteral("Page.captureScreenshot"), {}).value("data").toString().toLatin1());
        QFile shot(path);
        return !png.isEmpty() && shot.open(QIODevice::WriteOnly) && shot.write(png) == png.size();
    }

private:
    QProcess m_browser;
    QWebSocket m_cdp;
    int m_nextId = 0;
    // Answers waiting to be collected by call(), keyed by id.
    QHash<int, QJsonObject> m_answers;
    bool m_ready = false;
};

void TestRemoteControl::pageInChromiumFollowsAndDrivesTheProgram()
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        QSKIP("chromium is not installed (scripts/setup installs it)");
    startRemote();
    PhonePage page(m_remote->phoneLink());
    QVERIFY(page.isReady());
    auto eval = [&page](const QString& js) { return page.eval(js); };
    auto text = [&page](const char* id) { return page.text(id); };

    // The page shows the line the program shows, in the program's language.
    QTRY_COMPARE_WITH_TIMEOUT(text("current"), QStringLiteral("remote line 0"), 15000);
    QCOMPARE(text("next"), QStringLiteral("remote line 1"));
    QCOMPARE(text("nextLine"), L(L10nKey::remoteNext));
    QCOMPARE(eval(QStringLiteral("document.documentElement.lang")).toString(), QStringLiteral("en"));

    // Taps: the program follows, and the page follows the program.
    eval(QStringLiteral("document.getElementById('nextLine').click()"));
    // Waits for the program first and the page second, so a failure tells which direction broke.
    QTRY_COMPARE(m_view->currentIndex(), 1);
    QTRY_COMPARE(text("current"), QStringLiteral("remote line 1"));
    eval(QStringLiteral("document.getElementById('nextLine').click()"));
    QTRY_COMPARE(m_view->currentIndex(), 2);
    eval(QStringLiteral("document.getElementById('previousLine').click()"));
    QTRY_COMPARE(m_view->currentIndex(), 1);
    m_view->commandSet().trigger(Command::nextLine, CommandSource::keys);
    QTRY_COMPARE(text("current"), QStringLiteral("remote line 2"));
    QCOMPARE(text("position"), QStringLiteral("3 / 6"));

    // The open page follows a change of the program's language. VEDUDED_REMOTE_SHOT=dir/name.png keeps
    // a picture of it in each language (name-en.png, name-zh.png, name-ja.png).
    const QString shotPath = qEnvironmentVariable("VEDUDED_REMOTE_SHOT");
    // English comes last, which puts the shared language back to what initTestCase() set.
    for (const auto& [language, tag] : {std::pair{Language::zh, "zh"}, std::pair{Language::ja, "ja"},
                                         std::pair{Language::en, "en"}}) {
        L10n::shared().setLanguage(language);
        // This label is waited for; the other label and the document language are then compared at
        // once, so they have to change in the same update.
        QTRY_COMPARE_WITH_TIMEOUT(text("nextLine"), L(L10nKey::remoteNext), 10000);
        QCOMPARE(text("nextLabel"), L(L10nKey::remoteNextLineLabel));
        QCOMPARE(eval(QStringLiteral("document.documentElement.lang")).toString(), QLatin1String(tag));
        if (shotPath.isEmpty())
            continue;
        QString path = shotPath;
        // The tag goes before the extension: "page.png" becomes "page-zh.png", and a name without
        // it, "page", becomes "page-zh".
        path.insert(path.endsWith(QLatin1String(".png")) ? path.size() - 4 : path.size(), u'-' + QLatin1String(tag));
        QVERIFY(page.saveShot(path));
    }

    // Playing at a pace from the phone, then faster: the page shows the pace the program plays at.
    QTRY_VERIFY(!eval(QStringLiteral("document.getElementById('playAtPace').disabled")).toBool());
    // The pace cannot be raised before something plays.
    QVERIFY(eval(QStringLiteral("document.getElementById('speedUp').disabled")).toBool());
    eval(QStringLiteral("document.getElementById('playAtPace').click()"));
    QTRY_VERIFY(m_view->isPacePlaying());
    QTRY_COMPARE(text("speed"), m_view->speedText());
    // Read before the tap, since the setting itself changes; one tap adds 10, so 140 would become
    // 150.
    const int wpm = UserSettings::shared().paceWordsPerMinute();
    // click() on a disabled button does nothing, so the tap has to wait until the page has enabled
    // it.
    QTRY_VERIFY(!eval(QStringLiteral("document.getElementById('speedUp').disabled")).toBool());
    eval(QStringLiteral("document.getElementById('speedUp').click()"));
    QTRY_COMPARE(UserSettings::shared().paceWordsPerMinute(), wpm + 10);
    QTRY_COMPARE(text("speed"), L(L10nKey::paceWordsValue, {wpm + 10}));
    QCOMPARE(text("speedUp"), L(L10nKey::remoteFaster));
    m_view->cancel();
    QTRY_COMPARE(text("speed"), QString());

    // A new link: the open page is told it no longer works.
    m_remote->newLink();
    QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("document.body.classList.contains('refused')")).toBool(), 10000);
    QCOMPARE(text("notice"), L(L10nKey::remoteRefused));
}

void TestRemoteControl::rigButtonsOnThePageSwitchTheWindow_data()
{
    // The value serves twice, as the command's name and as the id of its button on the page.
    QTest::addColumn<QString>("button");
    QTest::newRow("mirror left to right") << Command::mirrorHorizontal;
    QTest::newRow("mirror upside down") << Command::mirrorVertical;
    QTest::newRow("full screen") << Command::presentOn;
}

// The whole program with its window: a tap on the phone switches the window, the button shows it pressed,
// and a second tap switches it back.
void TestRemoteControl::rigButtonsOnThePageSwitchTheWindow()
{
    QFETCH(QString, button);
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        QSKIP("chromium is not installed (scripts/setup installs it)");
    UserSettings::shared().setHasSeenWelcome(true);
    // These settings are shared between rows, and a mirror or full screen left on would make the
    // first tap switch it off.
    UserSettings::shared().setMirrorHorizontal(false);
    UserSettings::shared().setMirrorVertical(false);
    UserSettings::shared().remove(QStringLiteral("presentScreen"));
    UserSettings::shared().setRemoteEnabled(true);
    VedudedApp app;
    // The hooks are replaced before launch, so that starting the app asks for no permission, opens
    // no address and cannot end the test process.
    app.requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app.openUrl = [](const QUrl&) {};
    app.terminate = [] {};
    app.applicationDidFinishLaunching();
    TransparentWindow* window = app.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(app.remote()->state(), RemoteAccess::State::listening, 10000);
    // Taken once the window is on screen, to be compared after switching back.
    const QRect windowed = window->geometry();
    // Asks the window itself, not the settings. For a mirror the host must hold the content view
    // and have just the requested axis on: mirrorHorizontal needs horizontal true and vertical
    // false.
    const auto switchedOn = [&] {
        if (button == Command::presentOn)
            return ScreenPresentation::of(window).isPresenting() && window->isFullScreen();
        MirrorHost* mirror = window->findChild<MirrorHost*>();
        return mirror && mirror->panel() == app.contentView()
            && mirror->mirroredHorizontally() == (button == Command::mirrorHorizontal)
            && mirror->mirroredVertically() == (button == Command::mirrorVertical);
    };

    // Declared after app, so the browser is stopped before the app and its server are destroyed.
    PhonePage page(app.remote()->phoneLink());
    QVERIFY(page.isReady());
    // id points into this array, which therefore has to live as long as id is used.
    const QByteArray idText = button.toLatin1();
    const char* id = idText.constData();
    const L10nKey label = button == Command::mirrorHorizontal ? L10nKey::menuMirrorHorizontal
        : button == Command::mirrorVertical                  ? L10nKey::menuMirrorVertical
                                                              : L10nKey::menuFullScreen;
    QTRY_COMPARE_WITH_TIMEOUT(page.text(id), L(label), 15000);
    QCOMPARE(page.pressed(id), QStringLiteral("false"));

    page.click(id);
    QTRY_VERIFY(switchedOn());
    // Polled separately because the page hears of the switch after the window has made it.
    QTRY_COMPARE(page.pressed(id), QStringLiteral("true"));
    // VEDUDED_REMOTE_SHOT=dir/name.png also keeps the page with this button pressed (name-on-<button>.png).
    if (QString shot = qEnvironmentVariable("VEDUDED_REMOTE_SHOT"); !shot.isEmpty()) {
        shot.insert(shot.endsWith(QLatin1String(".png")) ? shot.size() - 4 : shot.size(), QStringLiteral("-on-") + button);
        QVERIFY(page.saveShot(shot));
    }

    page.click(id);
    QTRY_VERIFY(!switchedOn());
    QTRY_COMPARE(page.pressed(id), QStringLiteral("false"));
    // Switching off has to remove the host altogether, not just clear its axes.
    QVERIFY(!window->findChild<MirrorHost*>());
    // The window system may restore the size a little later, hence the polling.
    QTRY_COMPARE(window->geometry(), windowed);
}

QTEST_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
