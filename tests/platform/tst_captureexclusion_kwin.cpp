// test-needs: weston dbus
#include "platform/CaptureExclusion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <algorithm>

// Capture protection under Wayland through KWin's scripting interface, against a stand-in KWin on a
// private session bus. The stand-in answers as org.kde.KWin's /Scripting does: loadScript(path,
// plugin) -> id, run on /Scripting/Script<id> (or /<id>, as older KWin had it), unloadScript(plugin).
// Running a script, it plays KWin's part for one window of the calling process: it finds what the
// script sets on a window of that PID and calls back the method the script names, as the script's
// callDBus would. It writes every call and the script's text and file mode to a JSON log.

namespace {

const char* const kStandIn = R"PY(
import json, os, re, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

mode, log_path = sys.argv[1], sys.argv[2]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
calls = []

def log(entry):
    calls.append(entry)
    with open(log_path + ".tmp", "w") as f:
        json.dump(calls, f)
    os.replace(log_path + ".tmp", log_path)

def caller_pid(sender):
    dbus_obj = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    return int(dbus_obj.GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus"))

class Script(dbus.service.Object):
    def __init__(self, path, file_path, plugin, owner_pid):
        dbus.service.Object.__init__(self, bus, path)
        self.file_path, self.plugin, self.owner_pid = file_path, plugin, owner_pid

    @dbus.service.method("org.kde.kwin.Script", in_signature="", out_signature="")
    def run(self):
        text = open(self.file_path, encoding="utf-8").read()
        log({"call": "run", "plugin": self.plugin, "text": text})
        GLib.idle_add(self.play, text)

    @dbus.service.method("org.kde.kwin.Script", in_signature="", out_signature="")
    def stop(self):
        log({"call": "stop", "plugin": self.plugin})

    def play(self, text):
        pid = re.search(r"^const pid = (\d+);$", text, re.M)
        exclude = re.search(r"^const exclude = (true|false);$", text, re.M)
        token = re.search(r'^const token = "([^"]*)";$', text, re.M)
        target = re.search(r'callDBus\("([^"]+)", "([^"]+)", "([^"]+)", "Report", token, value\)', text)
        # Only a window of the process that loaded the script is marked and reported.
        if not (pid and exclude and token and target) or int(pid.group(1)) != self.owner_pid:
            log({"call": "no window matched"})
            return False
        if "excludeFromCapture = exclude" not in text:
            log({"call": "property not set"})
            return False
        value = "missing" if mode == "missing" else exclude.group(1)
        service, path, interface = target.groups()
        bus.call_async(service, path, interface, "Report", "ss", (token.group(1), value),
                       lambda *a: None, lambda e: log({"call": "report failed", "error": str(e)}))
        log({"call": "reported", "value": value})
        return False

class Scripting(dbus.service.Object):
    def __init__(self):
        dbus.service.Object.__init__(self, bus, "/Scripting")
        self.next_id, self.loaded = 0, {}

    @dbus.service.method("org.kde.kwin.Scripting", in_signature="ss", out_signature="i", sender_keyword="sender")
    def loadScript(self, file_path, plugin, sender=None):
        st = os.stat(file_path)
        log({"call": "loadScript", "path": file_path, "plugin": plugin, "mode": oct(st.st_mode & 0o777),
             "ownerPid": caller_pid(sender)})
        if mode == "refuse":
            raise dbus.exceptions.DBusException("scripting is disabled by the administrator",
                                                name="org.kde.kwin.Scripting.Error")
        if mode == "minus" or plugin in self.loaded:
            return -1
        script_id = self.next_id
        self.next_id += 1
        path = "/%d" % script_id if mode == "oldpath" else "/Scripting/Script%d" % script_id
        self.loaded[plugin] = Script(path, file_path, plugin, caller_pid(sender))
        return script_id

    @dbus.service.method("org.kde.kwin.Scripting", in_signature="s", out_signature="b")
    def unloadScript(self, plugin):
        log({"call": "unloadScript", "plugin": plugin})
        script = self.loaded.pop(plugin, None)
        if script:
            script.remove_from_connection()
        return script is not None

    @dbus.service.method("org.kde.kwin.Scripting", in_signature="s", out_signature="b")
    def isScriptLoaded(self, plugin):
        return plugin in self.loaded

name = dbus.service.BusName("org.kde.KWin", bus)
scripting = Scripting()
GLib.MainLoop().run()
)PY";

using Outcome = CaptureProtectionState::Outcome;

} // namespace

class TestCaptureExclusionKWin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void confirmsThenTurnsOff();
    void outcomes_data();
    void outcomes();
    void noKWinIsUnavailable();

private:
    void startStandIn(const QString& mode);
    void stopStandIn();
    QJsonArray calls() const;
    QList<QJsonObject> callsNamed(const QString& name) const;
    QWidget* shownWindow();

    QTemporaryDir m_dir;
    QProcess m_standIn;
    // Owns the window; the pointer from shownWindow() is valid until the next shownWindow() or
    // cleanup().
    std::unique_ptr<QWidget> m_window;
};

void TestCaptureExclusionKWin::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")), qPrintable(QGuiApplication::platformName()));
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
    QVERIFY(m_dir.isValid());
    // The file is closed when this function ends, which flushes the source to disk before the
    // first test runs it.
    QFile script(m_dir.filePath(QStringLiteral("kwin-stand-in.py")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kStandIn);
}

// QTest calls this after every test and data row, also after a failed one, so the process can be
// started again and the bus name is free.
void TestCaptureExclusionKWin::cleanup()
{
    stopStandIn();
    m_window.reset();
}

void TestCaptureExclusionKWin::startStandIn(const QString& mode)
{
    QFile::remove(m_dir.filePath(QStringLiteral("calls.json")));
    m_standIn.setProcessChannelMode(QProcess::ForwardedChannels);
    m_standIn.start(QStringLiteral("/usr/bin/python3"),
                    {m_dir.filePath(QStringLiteral("kwin-stand-in.py")), mode, m_dir.filePath(QStringLiteral("calls.json"))});
    QVERIFY(m_standIn.waitForStarted());
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // A started process is not yet a ready one: Python still has to import its modules and claim
    // the name, so the bus is asked until the name appears, for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.kde.KWin")), 10000);
}

void TestCaptureExclusionKWin::stopStandIn()
{
    if (m_standIn.state() == QProcess::NotRunning)
        return;
    m_standIn.terminate();
    m_standIn.waitForFinished(5000);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Waits for the bus to drop the name as well; otherwise the next test could still find a KWin
    // that is already gone.
    QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(QStringLiteral("org.kde.KWin")), 5000);
}

// Reads the log anew each time. No file means that no call has been logged yet and gives an empty
// array.
QJsonArray TestCaptureExclusionKWin::calls() const
{
    QFile f(m_dir.filePath(QStringLiteral("calls.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

// Keeps the order of the log, so index 0 is the earliest call of that name; the tests rely on this
// to tell the first run from the second.
QList<QJsonObject> TestCaptureExclusionKWin::callsNamed(const QString& name) const
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : calls())
        if (v.toObject().value(QStringLiteral("call")).toString() == name)
            out.append(v.toObject());
    return out;
}

// Replaces the window of an earlier call. A window that is not exposed within five seconds brings
// a warning and not a failure, and the test goes on with it.
QWidget* TestCaptureExclusionKWin::shownWindow()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(320, 200);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get(), 5000))
        qWarning("the window was not exposed on Weston");
    return m_window.get();
}

// One full round on a single window: turned on and confirmed, then turned off and confirmed, with
// the log checked after each step.
void TestCaptureExclusionKWin::confirmsThenTurnsOff()
{
    startStandIn(QStringLiteral("confirm"));
    QWidget* window = shownWindow();
    CaptureExclusion& capture = CaptureExclusion::shared();
    // Created before apply, so a change signalled during that call is counted too.
    QSignalSpy changes(&capture, &CaptureExclusion::stateChanged);

    capture.apply(window, true);
    QTRY_COMPARE_WITH_TIMEOUT(capture.state().outcome, Outcome::confirmed, 10000);
    QVERIFY(capture.state().excluded);
    QVERIFY(capture.state().isProtected());
    // Pending, then applied (the script runs), then confirmed (it reported back).
    QVERIFY2(changes.size() >= 2, qPrintable(QString::number(changes.size())));

    const QList<QJsonObject> loads = callsNamed(QStringLiteral("loadScript"));
    QCOMPARE(loads.size(), 1);
    const qint64 pid = QCoreApplication::applicationPid();
    QCOMPARE(loads[0].value(QStringLiteral("ownerPid")).toInteger(), pid);
    // A private file: only this user may read or change what KWin will run.
    QCOMPARE(loads[0].value(QStringLiteral("mode")).toString(), QStringLiteral("0o600"));
    // Without a logged run, value(0) gives an empty object and the text is empty, so the checks
    // below fail instead of reading past the end of the list.
    const QString on = callsNamed(QStringLiteral("run")).value(0).value(QStringLiteral("text")).toString();
    QVERIFY(on.contains(QStringLiteral("const pid = %1;").arg(pid)));
    QVERIFY(on.contains(QStringLiteral("const exclude = true;")));
    for (const char* part : {"w.excludeFromCapture = exclude", "w.keepAbove = true", "w.onAllDesktops = true",
                             "windowAdded.connect(mark)", "w.pid !== pid"})
        QVERIFY2(on.contains(QLatin1String(part)), part);
    // The script is gone once KWin has run it.
    QTRY_VERIFY(!QFileInfo::exists(loads[0].value(QStringLiteral("path")).toString()));

    // Off: the first script is unloaded (its handler for new windows must stop), the opposite one runs.
    capture.apply(window, false);
    // Confirmed speaks of the request and not of protection: turning off ends as confirmed too,
    // with excluded and isProtected() both false.
    QTRY_COMPARE_WITH_TIMEOUT(capture.state().outcome, Outcome::confirmed, 10000);
    QVERIFY(!capture.state().excluded);
    QVERIFY(!capture.state().isProtected());
    const QList<QJsonObject> runs = callsNamed(QStringLiteral("run"));
    QCOMPARE(runs.size(), 2);
    QVERIFY(runs[1].value(QStringLiteral("text")).toString().contains(QStringLiteral("const exclude = false;")));
    // One snapshot for the loop below, so the positions of loads and unloads come from the same
    // list and can be compared.
    const QJsonArray all = calls();
    // Between the first load and the second there is an unload (an unload before the first load, of a
    // script left from an earlier run, may come too).
    QList<int> loadsAt;
    QList<int> unloadsAt;
    // For a log of unload, load, run, reported, unload, load this gives loads at 1 and 5 and
    // unloads at 0 and 4. The unload at 4 lies between the loads; the one at 0 does not count.
    for (int i = 0; i < all.size(); ++i) {
        const QString call = all[i].toObject().value(QStringLiteral("call")).toString();
        if (call == QStringLiteral("loadScript"))
            loadsAt << i;
        else if (call == QStringLiteral("unloadScript"))
            unloadsAt << i;
    }
    // Must come before the search below, which reads loadsAt[0] and loadsAt[1]; a failed check
    // returns from the test here.
    QVERIFY2(loadsAt.size() == 2, qPrintable(QJsonDocument(all).toJson()));
    const bool unloadBetween = std::any_of(unloadsAt.cbegin(), unloadsAt.cend(),
                                           [&](int i) { return i > loadsAt[0] && i < loadsAt[1]; });
    QVERIFY2(unloadBetween, qPrintable(QJsonDocument(all).toJson()));
    // One report for each script, so the second confirmation rests on a report of its own.
    QCOMPARE(callsNamed(QStringLiteral("reported")).size(), 2);
}

void TestCaptureExclusionKWin::outcomes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("detail");
    QTest::newRow("refused with an error") << "refuse" << Outcome::failed << "scripting is disabled by the administrator";
    // Here the D-Bus call itself succeeds and only the returned id says that nothing was loaded,
    // so the id has to be checked as well as the error.
    QTest::newRow("refused with -1") << "minus" << Outcome::failed << "loadScript returned -1";
    QTest::newRow("KWin without the property") << "missing" << Outcome::unavailable << "no excludeFromCapture";
    // The script is exported at /0, so it is confirmed only if run also reaches it at that path.
    QTest::newRow("script at the older path") << "oldpath" << Outcome::confirmed << "excludeFromCapture=true";
}

void TestCaptureExclusionKWin::outcomes()
{
    QFETCH(QString, mode);
    QFETCH(Outcome, outcome);
    QFETCH(QString, detail);
    startStandIn(mode);
    CaptureExclusion& capture = CaptureExclusion::shared();
    capture.apply(shownWindow(), true);
    // Pending and applied are steps on the way: the script may have run without having reported
    // yet. The wait ends at the first outcome beyond both.
    QTRY_VERIFY_WITH_TIMEOUT(capture.state().outcome != Outcome::pending && capture.state().outcome != Outcome::applied, 10000);
    QCOMPARE(capture.state().outcome, outcome);
    QVERIFY2(capture.state().detail.contains(detail), qPrintable(capture.state().detail));
    // Exclusion was asked for in every row, but only a report from the script may make the state
    // count as protected.
    QCOMPARE(capture.state().isProtected(), outcome == Outcome::confirmed);
    if (outcome == Outcome::unavailable)
        QCOMPARE(capture.state().reason, CaptureUnavailableReason::compositorWithoutFacility);
    // What the log says follows the outcome; only a confirmed state speaks of being withheld.
    const QString line = describeCaptureProtection(capture.state());
    QCOMPARE(line.contains(QStringLiteral("is withheld from capture")), outcome == Outcome::confirmed);
}

void TestCaptureExclusionKWin::noKWinIsUnavailable()
{
    CaptureExclusion& capture = CaptureExclusion::shared();
    capture.apply(shownWindow(), true);
    // With no service there is no script to run, so applied is not waited out here; stopping at it
    // would fail the next comparison.
    QTRY_VERIFY_WITH_TIMEOUT(capture.state().outcome != Outcome::pending, 10000);
    QCOMPARE(capture.state().outcome, Outcome::unavailable);
    QCOMPARE(capture.state().reason, CaptureUnavailableReason::compositorWithoutFacility);
    QVERIFY2(capture.state().detail.contains(QStringLiteral("org.kde.KWin")), qPrintable(capture.state().detail));
    QVERIFY(describeCaptureProtection(capture.state()).contains(QStringLiteral("stays visible to recordings")));
}

// In a build with Qt Widgets this macro creates a QApplication, which the QWidget in shownWindow()
// needs.
QTEST_MAIN(TestCaptureExclusionKWin)
#include "tst_captureexclusion_kwin.moc"
