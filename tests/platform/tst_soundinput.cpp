// test-needs: pulse
#include "platform/SoundInput.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel through the QVariant-based test table, where it is a column type.
Q_DECLARE_METATYPE(SoundInputProblem)

namespace {

// True only if the command ended by itself within ten seconds with exit code 0. A pactl that
// cannot be started counts as false too.
bool pactl(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The real sound server of the test runner: a virtual microphone "vmic_mic" over the null sink "vmic".
class TestSoundInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(pactl({QStringLiteral("info")}), "run through scripts/with-test-env pulse"); }

    void problemFromTheServer_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<SoundInputProblem>("expected");
        QTest::newRow("a microphone") << "" << SoundInputProblem::none;
        QTest::newRow("muted source") << "muted" << SoundInputProblem::muted;
        QTest::newRow("monitor sources only") << "no source" << SoundInputProblem::noInputDevice;
        QTest::newRow("no sound server") << "no server" << SoundInputProblem::noSoundServer;
    }

    // Changes the server, takes the reading, undoes the change and only then compares. A failed
    // QCOMPARE returns at once, so comparing earlier would leave the source muted or missing for
    // the following rows.
    void problemFromTheServer()
    {
        QFETCH(QString, setUp);
        QFETCH(SoundInputProblem, expected);
        QTemporaryDir empty;
        const QByteArray server = qgetenv("PULSE_SERVER");
        if (setUp == u"muted") {
            QVERIFY(pactl({QStringLiteral("set-source-mute"), QStringLiteral("vmic_mic"), QStringLiteral("1")}));
        } else if (setUp == u"no source") {
            // Takes away the virtual microphone but leaves the null sink, whose monitor source
            // must not count as an input device.
            QVERIFY(pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
        } else if (setUp == u"no server") {
            // A socket path where nothing listens; the running server stays as it is.
            qputenv("PULSE_SERVER", "unix:" + empty.filePath(QStringLiteral("native")).toLocal8Bit());
        }
        const SoundInputProblem problem = soundInputProblem();

        if (setUp == u"muted") {
            QVERIFY(pactl({QStringLiteral("set-source-mute"), QStringLiteral("vmic_mic"), QStringLiteral("0")}));
        } else if (setUp == u"no source") {
            // Rebuilds the microphone from the sink's monitor under the same name, which the mute
            // row also relies on.
            QVERIFY(pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                           QStringLiteral("master=vmic.monitor"), QStringLiteral("source_name=vmic_mic")}));
            // Makes the recreated source the default again, so the next row starts from the usual
            // state.
            QVERIFY(pactl({QStringLiteral("set-default-source"), QStringLiteral("vmic_mic")}));
        } else if (setUp == u"no server") {
            // A variable that was not set before is removed again, because setting it to an empty
            // value would not be the same state.
            if (server.isNull())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", server);
        }
        QCOMPARE(problem, expected);
    }
};

QTEST_MAIN(TestSoundInput)
#include "tst_soundinput.moc"
