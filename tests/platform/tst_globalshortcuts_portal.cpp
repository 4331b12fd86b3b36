// test-needs: dbus
#include "platform/GlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <memory>

// The Wayland path: the desktop portal's GlobalShortcuts interface, here a stand-in on a private bus.
class TestGlobalShortcutsPortal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void noPortalMeansUnavailable();
    void bindsThroughThePortalAndHearsActivations();
    void declinedShortcutsAreReported();

private:
    void startStandIn(const QStringList& extra = {});
    QString standInLog() const;

    // One process object is reused by the cases that need a portal, so cleanup() has to bring it
    // back to NotRunning before startStandIn() can start it again.
    QProcess m_standIn;
    QString m_log;
};

void TestGlobalShortcutsPortal::initTestCase()
{
    // A failure in initTestCase() makes QtTest skip the test functions, so a wrong bus shows up
    // here and not as puzzling shortcut states later.
    QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QStringLiteral("unix:")));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // Not X11: the engine must not take the X grab path.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

void TestGlobalShortcutsPortal::cleanup()
{
    if (m_standIn.state() != QProcess::NotRunning) {
        m_standIn.kill();
        m_standIn.waitForFinished(5000);
    }
    // The name is gone before the next case starts its own stand-in.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.portal.Desktop")));
}

void TestGlobalShortcutsPortal::startStandIn(const QStringList& extra)
{
    // The time in the name gives a new start its own log, so a "ready" or "bind" line from an
    // earlier case cannot be taken for one of this case.
    m_log = qEnvironmentVariable("VEDUDED_TEST_TMP") + QStringLiteral("/portal-%1.log").arg(QDateTime::currentMSecsSinceEpoch());
    // What the script prints goes straight to the test's own output. The tests read the log file
    // instead.
    m_standIn.setProcessChannelMode(QProcess::ForwardedChannels);
    m_standIn.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(VEDUDED_SOURCE_DIR "/tests/platform/portal_standin.py"), m_log} + extra);
    QVERIFY(m_standIn.waitForStarted(10000));
    // A started process is not yet a portal. The engine may only be created once the script has
    // written "ready", so the log is polled for up to 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(standInLog().contains(QStringLiteral("ready")), 15000);
}

QString TestGlobalShortcutsPortal::standInLog() const
{
    // The file is read afresh on each call. Until the script has created it the result is an empty
    // string, which lets the polling checks simply try again.
    QFile f(m_log);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TestGlobalShortcutsPortal::noPortalMeansUnavailable()
{
    GlobalShortcuts engine;
    QCOMPARE(engine.backendName(), QString());
    engine.setBindings({{QStringLiteral("nextLine"), QKeySequence(QStringLiteral("Ctrl+Alt+Down")), {}}});
    QCOMPARE(engine.state(QStringLiteral("nextLine")), GlobalShortcuts::State::unavailable);
}

void TestGlobalShortcutsPortal::bindsThroughThePortalAndHearsActivations()
{
    startStandIn();
    GlobalShortcuts engine;
    QCOMPARE(engine.backendName(), QStringLiteral("portal"));
    QSignalSpy activated(&engine, &GlobalShortcuts::activated);
    // Two bindings carry keys and one has an empty sequence. The empty one is settled as cleared
    // on the spot and is never sent to the portal, which the log check for "bind cancel" confirms.
    engine.setBindings({{QStringLiteral("primaryAction"), QKeySequence(QStringLiteral("Ctrl+Alt+Space")), "Record"},
                        {QStringLiteral("nextLine"), QKeySequence(QStringLiteral("Ctrl+Alt+Down")), "Next line"},
                        {QStringLiteral("cancel"), QKeySequence(), "Cancel"}});
    // Read before the test returns to the event loop, while the portal's answer is still
    // outstanding.
    QCOMPARE(engine.state(QStringLiteral("nextLine")), GlobalShortcuts::State::pending);
    QCOMPARE(engine.state(QStringLiteral("cancel")), GlobalShortcuts::State::cleared);
    // Only nextLine is waited for. primaryAction is then compared without a wait, so both must
    // have become active by the same moment.
    QTRY_COMPARE_WITH_TIMEOUT(engine.state(QStringLiteral("nextLine")), GlobalShortcuts::State::active, 10000);
    QCOMPARE(engine.state(QStringLiteral("primaryAction")), GlobalShortcuts::State::active);
    // The keys were asked for in the portal's trigger notation; the desktop's own words are kept.
    const QString log = standInLog();
    // Modifiers are written in capitals and joined with plus signs, while the key keeps its own
    // spelling: Ctrl+Alt+Down becomes CTRL+ALT+Down, but Space becomes "space" and N becomes "n".
    QVERIFY2(log.contains(QStringLiteral("bind nextLine CTRL+ALT+Down")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("bind primaryAction CTRL+ALT+space")));
    QVERIFY(!log.contains(QStringLiteral("bind cancel")));
    QCOMPARE(engine.triggerText(QStringLiteral("nextLine")), QStringLiteral("Press CTRL+ALT+Down"));

    QDBusMessage fire = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("ai.lumora.test.PortalStandIn"), QStringLiteral("Fire"));
    fire << QStringLiteral("nextLine");
    QDBusConnection::sessionBus().call(fire);
    // The activation reaches the engine through the event loop, so the count is polled. Exactly
    // one signal is expected, with the shortcut id as its first argument.
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("nextLine"));

    // A change opens a new session and closes the old one.
    engine.setBindings({{QStringLiteral("nextLine"), QKeySequence(QStringLiteral("Ctrl+Alt+N")), {}}});
    QTRY_COMPARE_WITH_TIMEOUT(engine.state(QStringLiteral("nextLine")), GlobalShortcuts::State::active, 10000);
    // Closing the old session is waited for separately, since the new shortcut may be active
    // before the log shows the close.
    QTRY_VERIFY(standInLog().contains(QStringLiteral("closed ")));
    QVERIFY(standInLog().contains(QStringLiteral("bind nextLine CTRL+ALT+n")));
}

void TestGlobalShortcutsPortal::declinedShortcutsAreReported()
{
    startStandIn({QStringLiteral("refuse")});
    GlobalShortcuts engine;
    QSignalSpy changed(&engine, &GlobalShortcuts::statesChanged);
    // The second binding is a sequence of two key presses, Ctrl+Alt+Up twice. It is unsupported as
    // soon as it is set, while the single-press one has to wait for the portal's refusal.
    engine.setBindings({{QStringLiteral("nextLine"), QKeySequence(QStringLiteral("Ctrl+Alt+Down")), {}},
                        {QStringLiteral("previousLine"), QKeySequence(QStringLiteral("Ctrl+Alt+Up, Ctrl+Alt+Up")), {}}});
    QCOMPARE(engine.state(QStringLiteral("previousLine")), GlobalShortcuts::State::unsupported);
    QTRY_COMPARE_WITH_TIMEOUT(engine.state(QStringLiteral("nextLine")), GlobalShortcuts::State::refused, 10000);
    // The spy was created before setBindings(), so early notifications count as well. The lower
    // bound leaves room for further ones.
    QVERIFY(changed.size() >= 2);
}


// The application object comes first because the platform name and the event loop behind the QTRY
// macros depend on it. The test object, with its process, is destroyed before it.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestGlobalShortcutsPortal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalshortcuts_portal.moc"
