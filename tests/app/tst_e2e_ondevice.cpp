// test-needs: xvfb pulse
#include "support/EspeakSpeech.h"
#include "support/ProgramUnderTest.h"
#include "model/Script.h"
#include "speech/ondevice/PocketSphinxTranscriber.h"
#include "speech/ScriptAligner.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <algorithm>

// A fresh install with no credentials and no network at all: the real program runs in a network
// namespace with no interfaces, a take is started and stopped with the global keys, espeak-ng reads the
// script into the virtual microphone, and the script on disk ends with a rhythm map of its own lines,
// timed by the on-device recognizer.
class TestE2eOnDevice : public QObject {
    Q_OBJECT

    static inline const QStringList kLines{
        QStringLiteral("Good morning, and thank you for joining us today."),
        QStringLiteral("We will look at three ideas in the next few minutes."),
        QStringLiteral("The first one is simple: write before you speak."),
        QStringLiteral("Then read it aloud, and let the rhythm follow you."),
    };

    QProcess m_app;
    QString m_tmp;
    QString m_logPath;
    QString m_scriptPath;
    QString m_windowID;
    EspeakSpeech::Result m_speech;
    bool m_stepFailed = false;   // later steps build on earlier ones

    static QByteArray tool(const QString& program, const QStringList& args, int* exitCode = nullptr,
                           QByteArray* errorOut = nullptr)
    {
        return ProgramUnderTest::tool(program, args, exitCode, errorOut);
    }
    QStringList logLines() const { return ProgramUnderTest::logLines(m_logPath); }
    QString logLine(const QString& fragment) const { return ProgramUnderTest::logLine(m_logPath, fragment); }
    bool logHas(const QString& fragment) const { return !logLine(fragment).isEmpty(); }

    // The files the running program has mapped (its libraries and modules).
    QStringList mappedFiles() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app.processId()));
        if (!maps.open(QIODevice::ReadOnly))
            return {};
        QStringList files;
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (const qsizetype at = line.indexOf(" /"); at >= 0)
                files << QString::fromLocal8Bit(line.mid(at + 1));
        files.removeDuplicates();
        return files;
    }

    static bool anyContains(const QStringList& files, const QString& fragment)
    {
        return std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.contains(fragment); });
    }

    QString appOutput() { return ProgramUnderTest::output(m_app); }

    // Keys sent to the display, not to a window: the program's global shortcuts take them.
    void pressGlobalKeys(const QString& keys)
    {
        int code = 0;
        tool(QStringLiteral("xdotool"), {"key", keys}, &code);
        QCOMPARE(code, 0);
    }


private slots:
    void initTestCase()
    {
        for (const char* name : {"DISPLAY", "VEDUDED_TEST_PULSE_SINK", "VEDUDED_TEST_TMP"})
            QVERIFY2(!qEnvironmentVariableIsEmpty(name), "run through scripts/with-test-env xvfb pulse");
        int code = 0;
        QByteArray err;
        tool(QStringLiteral("unshare"), {"-n", "true"}, &code, &err);
        if (code != 0)
            QSKIP(qPrintable(QStringLiteral("unshare -n is not permitted here, so the take cannot be run "
                                            "without a network: ") + QString::fromLocal8Bit(err).trimmed()));
        QVERIFY2(PocketSphinxTranscriber::isAvailable(), "pocketsphinx-en-us is not installed (scripts/setup installs it)");

        m_tmp = qEnvironmentVariable("VEDUDED_TEST_TMP");
        const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/LumoraVeduded");
        m_logPath = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/LumoraVeduded/LumoraVeduded.log");

        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
        QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
        {
            // Past the welcome; nothing else: no credentials, the recognizer left on "auto".
            QSettings settings;
            settings.setValue(QStringLiteral("hasSeenWelcome"), true);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        const Script script(QStringLiteral("Morning talk"), kLines);
        QVERIFY(QDir().mkpath(data + QStringLiteral("/scripts")));
        m_scriptPath = data + QStringLiteral("/scripts/") + uuidUpperText(script.id) + QStringLiteral(".json");
        QFile f(m_scriptPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(script.toJson()) > 0);
        f.close();

        QString error;
        const std::optional<EspeakSpeech::Result> speech = EspeakSpeech::synthesize(
            kLines.join(QLatin1Char('\n')), QStringLiteral("en-us+klatt"), 160, m_tmp + QStringLiteral("/speech.wav"), &error);
        QVERIFY2(speech && !speech->words.isEmpty(), qPrintable(error));
        m_speech = *speech;
    }

    void cleanupTestCase()
    {
        // Only the program this test started, by its own handle.
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(10000);
        }
    }

    void launchWithoutANetwork()
    {
        STEP();
        m_app.setWorkingDirectory(m_tmp);
        m_app.start(QStringLiteral("unshare"), {"-n", QStringLiteral(VEDUDED_APP_PATH)});
        QVERIFY2(m_app.waitForStarted(30000), qPrintable(m_app.errorString()));
        // The credentials line is the last one the launch writes (after the global shortcuts' line).
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("ASR credentials: ")) || m_app.state() == QProcess::NotRunning,
                                  qPrintable(appOutput()), 60000);
        QVERIFY2(m_app.state() == QProcess::Running, qPrintable(appOutput()));

        // unshare runs the program in its own place: it is in a network namespace other than ours,
        // which has nothing but a loopback that is down.
        const QString pid = QString::number(m_app.processId());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
                                  QFileInfo(QStringLiteral(VEDUDED_APP_PATH)).canonicalFilePath(), 10000);
        const QString theirs = QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid));
        QVERIFY(!theirs.isEmpty());
        QVERIFY2(theirs != QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net")), qPrintable(theirs));
        QFile routes(QStringLiteral("/proc/%1/net/dev").arg(pid));
        QVERIFY(routes.open(QIODevice::ReadOnly));
        const QStringList devices = QString::fromLatin1(routes.readAll()).split('\n', Qt::SkipEmptyParts).mid(2);
        QCOMPARE(devices.size(), 1);
        QVERIFY2(devices.first().trimmed().startsWith(QStringLiteral("lo:")), qPrintable(devices.first()));

        QVERIFY2(logHas(QStringLiteral("ASR credentials: bundled (app_id: )")), qPrintable(logLines().join('\n')));
        QVERIFY2(!logHas(QStringLiteral("not offered by this session")), qPrintable(logLine(QStringLiteral("[hotkey]"))));
        QTRY_VERIFY_WITH_TIMEOUT(!(m_windowID = QString::fromLatin1(tool(QStringLiteral("xdotool"),
            {"search", "--onlyvisible", "--pid", pid, "--name", "Lumora Veduded"})).section('\n', 0, 0)).isEmpty(), 30000);

        // The recognizer's module and the libraries behind it wait for the first take.
        const QStringList mapped = mappedFiles();
        QVERIFY(anyContains(mapped, QStringLiteral("libQt6Core")));
        for (const char* lib : {"libveduded-ondevice", "libpocketsphinx", "libsphinxbase", "libblas", "liblapack", "libgfortran"})
            QVERIFY2(!anyContains(mapped, QLatin1String(lib)), lib);
        STEP_DONE();
    }

    void keysRecordTheScriptReadAloud()
    {
        STEP();
        pressGlobalKeys(QStringLiteral("ctrl+alt+space"));
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("[REC] recording started")), qPrintable(logLines().join('\n')), 30000);
        static const QRegularExpression name(QStringLiteral("saveTo=(\\S+\\.wav) "));
        const QRegularExpressionMatch m = name.match(logLine(QStringLiteral("[REC] start saveTo=")));
        QVERIFY(m.hasMatch());
        const QString take = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/LumoraVeduded/Recordings/") + m.captured(1);

        int code = 0;
        tool(QStringLiteral("paplay"), {"-d", qEnvironmentVariable("VEDUDED_TEST_PULSE_SINK"), m_speech.wavPath}, &code);
        QCOMPARE(code, 0);
        // The source's latency still holds the last words: stop once another half second has arrived.
        const qint64 atEnd = QFileInfo(take).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(take).size() >= atEnd + 16000, 30000);
        pressGlobalKeys(QStringLiteral("ctrl+alt+space"));
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("[REC] finished file=")), qPrintable(logLines().join('\n')), 30000);
        STEP_DONE();
    }

    void scriptGetsItsRhythmOnThisComputer()
    {
        STEP();
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("[ASR] script updated")) || logHas(QStringLiteral("[ASR] failed")),
                                  qPrintable(logLines().join('\n')), 180000);
        QVERIFY2(!logHas(QStringLiteral("[ASR] failed")), qPrintable(logLine(QStringLiteral("[ASR] failed"))));
        QVERIFY2(logLine(QStringLiteral("[ASR] start cred=")).endsWith(QStringLiteral(" engine=local")),
                 qPrintable(logLine(QStringLiteral("[ASR] start cred="))));
        QVERIFY(logHas(QStringLiteral("[ASR] on-device start mode=align")));
        // Opened from next to the program, as a build tree has it.
        const QString module = QFileInfo(QStringLiteral(VEDUDED_APP_PATH)).canonicalPath() + QStringLiteral("/libveduded-ondevice.so");
        QVERIFY2(mappedFiles().contains(module), qPrintable(mappedFiles().join('\n')));
        QVERIFY(logHas(QStringLiteral("[Module] opened libveduded-ondevice.so")));
        const QString summary = logLine(QStringLiteral("[ASR] aligned to script"));
        QVERIFY2(summary.endsWith(QStringLiteral("lines=4 matched=4 interpolated=0 skipped=0 unreached=0")), qPrintable(summary));

        QFile file(m_scriptPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<Script> script = Script::fromJson(file.readAll());
        QVERIFY2(script, "the script file does not decode");
        QCOMPARE(script->lines, kLines);
        QCOMPARE(script->title, QStringLiteral("Morning talk"));
        QVERIFY(script->rhythm);
        const QList<Segment>& map = script->rhythm->segments;
        QCOMPARE(map.size(), kLines.size());

        // Each line starts where espeak-ng began it, give or take; the microphone's delay is the same
        // for every line, so the lines are compared with the first.
        QList<double> truth;
        qsizetype at = 0;
        for (const QString& line : kLines) {
            const auto first = std::find_if(m_speech.words.begin(), m_speech.words.end(),
                                            [&](const EspeakSpeech::WordOnset& w) { return w.position >= at; });
            QVERIFY(first != m_speech.words.end());
            truth << first->startSeconds;
            at += line.size() + 1;
        }
        double previous = 0;
        for (qsizetype i = 0; i < map.size(); ++i) {
            const Segment& s = map[i];
            QCOMPARE(s.index, i);
            QCOMPARE(s.text, kLines[i]);
            QVERIFY(s.words);
            QStringList words;
            for (const Word& w : *s.words) {
                QVERIFY2(w.startTime >= previous && w.endTime >= w.startTime, qPrintable(w.text));
                previous = w.startTime;
                words << w.text;
            }
            QCOMPARE(words, ScriptAligner::lineWords(kLines[i]));
            QVERIFY(s.endTime > s.startTime);
            const double drift = (s.startTime - map[0].startTime) - (truth[i] - truth[0]);
            QVERIFY2(std::abs(drift) < 0.25, qPrintable(QStringLiteral("line %1 starts %2 s off").arg(i).arg(drift)));
        }
        QVERIFY(map.last().endTime <= script->rhythm->totalDuration + 0.01);
        STEP_DONE();
    }

    void quits()
    {
        STEP();
        int code = 0;
        tool(QStringLiteral("xdotool"), {"windowfocus", m_windowID, "key", "ctrl+q"}, &code);
        QCOMPARE(code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.state() == QProcess::NotRunning, 30000);
        // A crash or a sanitizer's report at exit is only seen in the program's own output.
        QVERIFY2(m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 0,
                 qPrintable(QStringLiteral("exit status %1 code %2\n").arg(int(m_app.exitStatus())).arg(m_app.exitCode())
                            + appOutput()));
        QVERIFY2(!logHas(QStringLiteral("] ERROR ")), qPrintable(logLine(QStringLiteral("] ERROR "))));
        STEP_DONE();
    }
};

QTEST_GUILESS_MAIN(TestE2eOnDevice)
#include "tst_e2e_ondevice.moc"
