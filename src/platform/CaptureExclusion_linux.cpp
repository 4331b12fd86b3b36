#include "platform/CaptureExclusion.h"

#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

// X11 lets any client read the screen, and the Wayland protocols in common use have no per-window
// exclusion. KWin (Plasma 6.6 and later) has one: windows carry a scriptable excludeFromCapture
// property, honoured by its screencasts and screenshots. A program cannot set it on its own window
// through Wayland, so we hand KWin a small script over its D-Bus scripting interface. The script marks
// this process's windows (also ones mapped later), and reports the value it read back by calling us.

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kScriptInterface = QStringLiteral("org.kde.kwin.Script");
const QString kReportPath = QStringLiteral("/ai/lumora/veduded/CaptureExclusion");
const QString kReportInterface = QStringLiteral("ai.lumora.veduded.CaptureExclusion");
// The script reports once per window; without a report in this time KWin did not run it as asked.
constexpr int kReportTimeoutMs = 5000;

QString jsString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c.unicode() < 0x20)
            continue;
        out += c;
    }
    return out + u'"';
}

// The script for KWin 6. Keep-above and all-desktops are set too: under Wayland the window manager
// alone decides them, and a prompt window needs both. Windows of other processes are never touched.
QString scriptText(qint64 pid, bool excluded, const QString& service, const QString& token)
{
    QString s = QStringLiteral(R"JS(// Lumora Veduded: capture protection for the windows of one process.
const pid = %1;
const exclude = %2;
const token = %3;
function report(value) {
    callDBus(%4, %5, %6, "Report", token, value);
}
function mark(w) {
    if (!w || w.pid !== pid)
        return;
    try {
        if (typeof w.excludeFromCapture !== "boolean") {
            report("missing");
            return;
        }
        w.excludeFromCapture = exclude;
        w.keepAbove = true;
        w.onAllDesktops = true;
        report(String(w.excludeFromCapture));
    } catch (e) {
        report("error: " + e);
    }
}
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (let i = 0; i < windows.length; ++i)
    mark(windows[i]);
if (workspace.windowAdded)
    workspace.windowAdded.connect(mark);
else
    workspace.clientAdded.connect(mark);
)JS");
    return s.arg(pid)
        .arg(excluded ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(jsString(token), jsString(service), jsString(kReportPath), jsString(kReportInterface));
}

// The state of a platform that has no facility at all; nothing under Wayland, where KWin may have one.
std::optional<CaptureProtectionState> unavailableFor(const QString& platform)
{
    using Outcome = CaptureProtectionState::Outcome;
    if (platform == QStringLiteral("xcb"))
        return CaptureProtectionState{Outcome::unavailable, true, CaptureUnavailableReason::x11, {}};
    if (platform.startsWith(QStringLiteral("wayland")))
        return std::nullopt;
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal"))
        return CaptureProtectionState{Outcome::unavailable, true, CaptureUnavailableReason::offscreen, {}};
    return CaptureProtectionState{Outcome::unavailable, true, CaptureUnavailableReason::compositorWithoutFacility, platform};
}

// Runs a loaded script: KWin 6 puts it at /Scripting/Script<id>, older KWin at /<id>.
void runKWinScript(QObject* context, QDBusConnection bus, int id, std::function<void(const QDBusError&)> done,
                   bool newPath = true)
{
    const QString path = newPath ? QStringLiteral("/Scripting/Script%1").arg(id) : QStringLiteral("/%1").arg(id);
    const QDBusMessage run = QDBusMessage::createMethodCall(kKWinService, path, kScriptInterface, QStringLiteral("run"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(run), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [=](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusError error = w->error();
                         const bool noSuchObject = error.type() == QDBusError::UnknownObject
                             || error.type() == QDBusError::UnknownMethod || error.type() == QDBusError::UnknownInterface;
                         if (newPath && noSuchObject) {
                             runKWinScript(context, bus, id, done, false);
                             return;
                         }
                         done(error);
                     });
}

} // namespace

// Receives the script's reports on the session bus.
class KWinCaptureReport : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.lumora.veduded.CaptureExclusion")
public:
    std::function<void(const QString& token, const QString& value)> onReport;

public slots:
    Q_SCRIPTABLE void Report(const QString& token, const QString& value)
    {
        if (onReport)
            onReport(token, value);
    }
};

struct CaptureExclusion::Private {
    KWinCaptureReport report;
    bool registered = false;
    QString token;                            // of the request under way; reports with another are stale
    bool excluded = true;
    std::unique_ptr<QTemporaryFile> script;   // kept until KWin has run it
    QTimer reportTimeout;
    QString pluginName;
};

CaptureExclusion::CaptureExclusion() : d(std::make_unique<Private>())
{
    d->pluginName = QStringLiteral("ai.lumora.veduded.capture-%1").arg(QCoreApplication::applicationPid());
    // Known before any request where the platform alone decides; under Wayland only KWin can tell.
    m_state = unavailableFor(QGuiApplication::platformName()).value_or(CaptureProtectionState{});
    d->reportTimeout.setSingleShot(true);
    d->reportTimeout.setInterval(kReportTimeoutMs);
    connect(&d->reportTimeout, &QTimer::timeout, this, [this] {
        setState({CaptureProtectionState::Outcome::failed, d->excluded, CaptureUnavailableReason::none,
                  QStringLiteral("KWin ran the script but it did not report back")});
    });
    d->report.onReport = [this](const QString& token, const QString& value) {
        if (token != d->token)
            return;
        d->reportTimeout.stop();
        using Outcome = CaptureProtectionState::Outcome;
        const QString expected = d->excluded ? QStringLiteral("true") : QStringLiteral("false");
        if (value == expected)
            setState({Outcome::confirmed, d->excluded, CaptureUnavailableReason::none,
                      QStringLiteral("KWin read back excludeFromCapture=") + value});
        else if (value == QStringLiteral("missing"))
            setState({Outcome::unavailable, d->excluded, CaptureUnavailableReason::compositorWithoutFacility,
                      QStringLiteral("this KWin has no excludeFromCapture; Plasma 6.6 and later have it")});
        else
            setState({Outcome::failed, d->excluded, CaptureUnavailableReason::none,
                      QStringLiteral("KWin read back excludeFromCapture=") + value.left(200)});
    };
}

CaptureExclusion::~CaptureExclusion() = default;

void CaptureExclusion::apply(QWidget* window, bool excluded)
{
    using Outcome = CaptureProtectionState::Outcome;
    d->reportTimeout.stop();
    d->token.clear();
    d->excluded = excluded;
    if (std::optional<CaptureProtectionState> none = unavailableFor(QGuiApplication::platformName())) {
        none->excluded = excluded;
        setState(*none);
        return;
    }
    if (window)
        window->winId();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        setState({Outcome::unavailable, excluded, CaptureUnavailableReason::compositorWithoutFacility,
                  QStringLiteral("no session bus, so no KWin to ask")});
        return;
    }
    if (!d->registered) {
        d->registered = bus.registerObject(kReportPath, kReportInterface, &d->report, QDBusConnection::ExportScriptableSlots);
        if (!d->registered) {
            setState({Outcome::failed, excluded, CaptureUnavailableReason::none,
                      QStringLiteral("cannot receive KWin's report: ") + bus.lastError().message()});
            return;
        }
        // The script's handler for new windows is of no use once we are gone.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            QDBusMessage unload = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface,
                                                                 QStringLiteral("unloadScript"));
            unload << d->pluginName;
            QDBusConnection::sessionBus().call(unload, QDBus::NoBlock);
        });
    }

    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    d->token = token;
    // A private file (mode 0600) in the runtime or temporary directory; KWin reads it as the same user.
    d->script = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/veduded-kwin-XXXXXX.js"));
    const QByteArray text = scriptText(QCoreApplication::applicationPid(), excluded, bus.baseService(), token).toUtf8();
    if (!d->script->open() || d->script->write(text) != text.size() || !d->script->flush()) {
        setState({Outcome::failed, excluded, CaptureUnavailableReason::none,
                  QStringLiteral("cannot write the KWin script: ") + d->script->errorString()});
        return;
    }
    d->script->close();
    setState({Outcome::pending, excluded, CaptureUnavailableReason::none, {}});

    // Still the request under way? A newer apply() replaces the token.
    auto current = [this, token] { return d->token == token; };
    auto fail = [this, excluded](const QString& what, const QDBusError& error) {
        if (error.type() == QDBusError::ServiceUnknown) {
            setState({CaptureProtectionState::Outcome::unavailable, excluded,
                      CaptureUnavailableReason::compositorWithoutFacility,
                      QStringLiteral("org.kde.KWin is not on the session bus")});
            return;
        }
        setState({CaptureProtectionState::Outcome::failed, excluded, CaptureUnavailableReason::none,
                  what + QStringLiteral(": ") + error.name() + QStringLiteral(" ") + error.message()});
    };

    // The earlier script (same plugin name) goes first: KWin refuses to load a name twice, and its
    // handler for new windows must not keep setting the old value.
    QDBusMessage unload = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface,
                                                         QStringLiteral("unloadScript"));
    unload << d->pluginName;
    auto* unloading = new QDBusPendingCallWatcher(bus.asyncCall(unload), this);
    connect(unloading, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!current())
            return;
        const QDBusError unloadError = w->error();
        if (unloadError.type() == QDBusError::ServiceUnknown) {
            fail(QString(), unloadError);
            return;
        }
        QDBusMessage load = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface,
                                                           QStringLiteral("loadScript"));
        load << d->script->fileName() << d->pluginName;
        auto* loading = new QDBusPendingCallWatcher(bus.asyncCall(load), this);
        connect(loading, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher* lw) {
            lw->deleteLater();
            if (!current())
                return;
            QDBusPendingReply<int> loaded = *lw;
            if (loaded.isError()) {
                fail(QStringLiteral("KWin did not load the script"), loaded.error());
                return;
            }
            const int id = loaded.value();
            if (id < 0) {
                setState({CaptureProtectionState::Outcome::failed, excluded, CaptureUnavailableReason::none,
                          QStringLiteral("KWin refused the script (loadScript returned %1)").arg(id)});
                return;
            }
            runKWinScript(this, bus, id, [=, this](const QDBusError& runError) {
                if (!current())
                    return;
                if (runError.isValid()) {
                    fail(QStringLiteral("KWin did not run the script"), runError);
                    return;
                }
                // KWin has read the script: the file has done its part.
                d->script.reset();
                setState({CaptureProtectionState::Outcome::applied, excluded, CaptureUnavailableReason::none,
                          QStringLiteral("KWin runs the script; waiting for its report")});
                d->reportTimeout.start();
            });
        });
    });
}

#include "CaptureExclusion_linux.moc"
