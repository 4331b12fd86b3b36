// test-needs: xvfb pulse tls
#include "support/FakeVolcengineServer.h"
#include "support/ProgramUnderTest.h"
#include "model/Script.h"
#include "windows/ControlBar.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QtEndian>
#include <QtTest>
#include <memory>

// The whole take cycle with the real program: a click on the primary button records the virtual
// microphone, a second click stops, the take is transcribed by a local HTTPS stand-in for the service,
// the script on disk gets its lines and rhythm map, and a third click plays it to the end.
class TestE2eTake : public QObject {
    Q_OBJECT

public:
    // What the window's top bar shows, told apart by the colour of the stage label.
    enum class Look { unknown, ready, recording, aligning, playing };
    Q_ENUM(Look)

private:

    static inline const QStringList kSentences{
        QStringLiteral("Hello, this is a take."),
        QStringLiteral("We read every line aloud."),
        QStringLiteral("Then the rhythm plays it back."),
    };
    static inline const QString kAppID = QStringLiteral("e2e-app-7301");
    // Distinctive on purpose: the log check searches every line for this exact text, so it must
    // not be a string that could turn up there by chance.
    static inline const QString kToken = QStringLiteral("e2e-token-9c4f-not-for-logs");
    // How many queries are answered with "pending" before the result. The request count expected
    // later is one submit, these, and one final query: 1 + 1 + 1 = 3.
    static constexpr int kPendingQueries = 1;

    FakeVolcengineServer m_server;
    QProcess m_app;
    QString m_tmp;
    QString m_speechPath;
    QString m_logPath;
    QString m_scriptsDir;
    QString m_recordingsDir;
    // Set when the script file is written, and used after the take to find that same file again by
    // its name.
    QUuid m_scriptID;
    QString m_windowID;
    // In screen coordinates. Clicks add to its origin, and screenshots of the whole screen are
    // cropped to it, so both depend on the window staying where launchShowsTheMainWindow() found
    // it.
    QRect m_window;
    // Known only once the program has logged it; recordingPath() and recordingSize() are of use
    // from then on.
    QString m_recordingName;
    // Read from the log, therefore rounded to two decimals. It bounds the map's total duration,
    // the end of the last segment and the wait for playback.
    double m_recordedSeconds = 0;
    int m_shots = 0;
    bool m_stepFailed = false;   // later steps build on earlier ones

    // --- tools ------------------------------------------------------------------------------------

    static QByteArray tool(const QString& program, const QStringList& args, int* exitCode = nullptr,
                           QByteArray* errorOut = nullptr)
    {
        return ProgramUnderTest::tool(program, args, exitCode, errorOut);
    }
    QStringList logLines() const { return ProgramUnderTest::logLines(m_logPath); }
    QString logLine(const QString& fragment) const { return ProgramUnderTest::logLine(m_logPath, fragment); }
    bool logHas(const QString& fragment) const { return !logLine(fragment).isEmpty(); }
    QString appOutput() { return ProgramUnderTest::output(m_app); }

    QString recordingPath() const { return QDir(m_recordingsDir).filePath(m_recordingName); }

    // A new QFileInfo for each call, because one instance caches the size it has read and a
    // polling loop would never see the file grow. A missing file counts as 0 bytes.
    qint64 recordingSize() const { return QFileInfo(recordingPath()).size(); }

    QImage windowShot()
    {
        int code = 0;
        const QByteArray png = tool(QStringLiteral("import"), {"-window", "root", "png:-"}, &code);
        // The null image becomes Look::unknown in lookOf(), so a polling check takes a failed
        // screenshot as "not yet" and tries again.
        if (code != 0)
            return {};
        const QImage shot = QImage::fromData(png, "PNG").copy(m_window);
        // VEDUDED_E2E_SHOTS=<folder> keeps every screenshot, to see what the checks saw.
        if (qEnvironmentVariableIsSet("VEDUDED_E2E_SHOTS"))
            shot.save(QStringLiteral("%1/shot-%2.png").arg(qEnvironmentVariable("VEDUDED_E2E_SHOTS")).arg(++m_shots));
        return shot;
    }

    // The stage label sits left in the top bar, after the record dot (which may be breathing).
    static Look lookOf(const QImage& shot)
    {
        if (shot.isNull())
            return Look::unknown;
        // Counts pixels by colour family in a band of the top bar, rows 16 to 37, from x = 34
        // (right of the dot) to the middle of the window. No text is read: the colour alone tells
        // the stages apart.
        int red = 0, orange = 0, green = 0, grey = 0;
        for (int y = 16; y < 38; ++y) {
            for (int x = 34; x < shot.width() / 2; ++x) {
                const QColor c = shot.pixelColor(x, y);
                const int r = c.red(), g = c.green(), b = c.blue();
                // The order of these tests matters, as a pixel is counted once. An orange such as
                // (255, 140, 0) also passes the red test, since 255 > 140 + 100, so orange has to
                // be asked before red. The grey test wants nearly equal channels brighter than 60,
                // which leaves out a dark background.
                if (g > r + 60 && g > b + 40)
                    ++green;
                else if (r > 180 && g > 90 && g < 190 && b < 90)
                    ++orange;
                else if (r > g + 100 && r > b + 100)
                    ++red;
                else if (r > 60 && std::abs(r - g) < 16 && std::abs(g - b) < 16)
                    ++grey;
            }
        }
        // A dozen pixels is far less than a label's worth but more than a few stray blended ones.
        // The coloured stages are asked first and grey last, so neutral pixels elsewhere in the
        // band cannot outvote a coloured label: 12 red and 200 grey pixels still mean recording.
        const int enough = 12;
        if (green >= enough)
            return Look::playing;
        if (orange >= enough)
            return Look::aligning;
        if (red >= enough)
            return Look::recording;
        return grey >= enough ? Look::ready : Look::unknown;
    }

    // Takes a fresh screenshot on each call, which is what lets the QTRY macros poll it.
    Look look() { return lookOf(windowShot()); }

    // Where the current line (accent colour) stands among the other lines: rows holding grey text above
    // and below it, between the top bar and the control bar.
    struct LineStack {
        // Stays -1 when no row in the accent colour was found; the two counts are then 0 and say
        // nothing about the text.
        int accentTop = -1;
        int accentBottom = -1;
        int textRowsAbove = 0;
        int textRowsBelow = 0;
    };

    static LineStack lineStackOf(const QImage& shot)
    {
        LineStack out;
        // Row 58: the top bar's band ends at 16 + 22 = 38, and 20 more rows keep clear of it. The
        // lower limit likewise stops 8 rows above the control bar, which itself stands 36 above
        // the window's bottom edge. Without these margins the bars' own labels would be counted as
        // script text.
        const int top = 16 + 22 + 20;
        const int bottom = shot.height() - 36 - ControlBar::barHeight - 8;
        QList<int> accentRows, textRows;
        for (int y = top; y < bottom; ++y) {
            int accent = 0, text = 0;
            for (int x = 32; x < shot.width() - 32; ++x) {
                const QColor c = shot.pixelColor(x, y);
                const int r = c.red(), g = c.green(), b = c.blue();
                // Accent means blue clearly ahead of both other channels, for example (120, 90,
                // 230). Other lines are recognised as neutral pixels of some brightness.
                if (b > r + 30 && b > g + 50 && b > 120)
                    ++accent;
                else if (qGray(c.rgb()) > 60 && std::abs(r - g) < 20 && std::abs(g - b) < 20)
                    ++text;
            }
            // A row belongs to one list at most, and accent wins: three accent pixels make it part
            // of the current line even if grey pixels share the row.
            if (accent >= 3)
                accentRows << y;
            else if (text >= 2)
                textRows << y;
        }
        if (accentRows.isEmpty())
            return out;
        out.accentTop = accentRows.first();
        out.accentBottom = accentRows.last();
        // Rows inside the accent block or within two rows of it are left out, so blended edges of
        // the current line do not pass for neighbouring text. With the block at 100 to 120, row 97
        // counts as above and row 123 as below, while 98 and 122 count as neither.
        for (int y : textRows) {
            if (y < out.accentTop - 2)
                ++out.textRowsAbove;
            else if (y > out.accentBottom + 2)
                ++out.textRowsBelow;
        }
        return out;
    }

    static QString describe(const LineStack& s)
    {
        return QStringLiteral("current line at rows %1-%2, %3 text rows above, %4 below")
            .arg(s.accentTop).arg(s.accentBottom).arg(s.textRowsAbove).arg(s.textRowsBelow);
    }

    void clickPrimaryButton()
    {
        // The control bar spans the view 14 points in from each side, 36 above the bottom; the primary
        // button is centred in it, shifted right.
        const int x = m_window.x() + 14 + (m_window.width() - 28) / 2 + ControlBar::primaryOffsetX;
        // The vertical middle of the control bar, in screen coordinates like x. In a window 620 by
        // 408 at the screen's origin, x is 14 + 592 / 2 = 310 plus the button's offset, and y is
        // 372 less half the bar's height.
        const int y = m_window.y() + m_window.height() - 36 - ControlBar::barHeight / 2;
        // No --sync: when the pointer already stands there, this xdotool waits ~15 s for a motion that never comes.
        int code = 0;
        tool(QStringLiteral("xdotool"),
             {"mousemove", QString::number(x), QString::number(y), "click", "1"}, &code);
        // On a mismatch QCOMPARE returns from this helper only. The calling step carries on,
        // though the failure is already recorded.
        QCOMPARE(code, 0);
    }

    // A table of expected lines in order; each must appear after the one before.
    static QString firstMissingInOrder(const QStringList& lines, const QStringList& fragments)
    {
        // Moves forward only and steps past each match, so one line can satisfy one fragment at
        // most: a fragment listed twice needs two lines. A fragment that occurs only before the
        // previous match is reported as missing. An empty result means that all were found in
        // order.
        qsizetype at = 0;
        for (const QString& fragment : fragments) {
            while (at < lines.size() && !lines[at].contains(fragment))
                ++at;
            if (at == lines.size())
                return fragment;
            ++at;
        }
        return {};
    }

    // The stand-in for the recognition service: it hears the submitted take's length and answers the
    // query with the three sentences spread over it, each word timed within its sentence.
    static FakeVolcengineServer::Handler serviceHandler()
    {
        struct Task {
            qint64 durationMs = 0;
            int queries = 0;
        };
        // The handler outlives this function, so the tasks live behind a shared pointer captured
        // by value. Any copy of the handler works on the same map, and a query finds what the
        // submit stored.
        auto tasks = std::make_shared<QMap<QByteArray, Task>>();
        return [tasks](const FakeVolcengineServer::Request& request) -> FakeVolcengineServer::Response {
            using Response = FakeVolcengineServer::Response;
            const QByteArray id = request.header("x-api-request-id");
            // Checked for submit and query alike, before the path is looked at. The program can
            // only get an answer if it sends the credentials that initTestCase() put in its
            // settings.
            if (request.header("x-api-app-key") != kAppID.toUtf8()
                || request.header("x-api-access-key") != kToken.toUtf8() || id.isEmpty())
                return Response::status("45000001", "bad credentials");
            if (request.path == "/api/v3/auc/bigmodel/submit") {
                const QJsonObject audio = QJsonDocument::fromJson(request.body).object().value("audio").toObject();
                const QByteArray wav = QByteArray::fromBase64(audio.value("data").toString().toLatin1());
                // The length test also guards the read below, which takes four bytes at offset 28
                // of the header.
                if (wav.size() < 44 || !wav.startsWith("RIFF"))
                    return Response::status("45000002", "no audio");
                // Offset 28 of a plain 44-byte WAV header holds the bytes per second,
                // little-endian. For 16 kHz, mono, 16 bit that is 32000. Zero is refused next
                // because the value becomes a divisor.
                const quint32 byteRate = qFromLittleEndian<quint32>(wav.constData() + 28);
                if (byteRate == 0)
                    return Response::status("45000002", "no audio");
                // Audio bytes turned into milliseconds: a file of 160044 bytes at 32000 bytes per
                // second gives 160000 * 1000 / 32000 = 5000. Multiplying first keeps the precision
                // that integer division would drop. Submitting the same id again replaces the
                // entry and starts its query count anew.
                tasks->insert(id, {(wav.size() - 44) * 1000 / byteRate, 0});
                return Response::submitAccepted();
            }
            if (request.path != "/api/v3/auc/bigmodel/query" || !tasks->contains(id))
                return Response::status("45000001", "unknown task");
            // A reference, not a copy, so that the count raised below stays in the map for the
            // next query.
            Task& task = (*tasks)[id];
            // The old count is compared and then raised. With kPendingQueries at 1, the first
            // query sees 0 and is told to wait; the second sees 1 and gets the result.
            if (task.queries++ < kPendingQueries)
                return Response::pending();
            QJsonArray utterances;
            const qint64 n = kSentences.size();
            for (qint64 i = 0; i < n; ++i) {
                // Each end uses the formula of the next start, so sentences meet without gap or
                // overlap and the last ends exactly on the duration. For 5000 ms and three
                // sentences the borders are 0, 1666, 3333 and 5000. Words divide their sentence in
                // the same way: the five words of the first one start at 0, 333, 666, 999 and
                // 1332.
                const qint64 start = task.durationMs * i / n;
                const qint64 end = task.durationMs * (i + 1) / n;
                const QStringList words = kSentences[i].split(QLatin1Char(' '));
                QJsonArray timed;
                for (qint64 k = 0; k < words.size(); ++k)
                    timed.append(QJsonObject{{"text", words[k]},
                                             {"start_time", start + (end - start) * k / words.size()},
                                             {"end_time", start + (end - start) * (k + 1) / words.size()}});
                utterances.append(QJsonObject{{"text", kSentences[i]}, {"start_time", start}, {"end_time", end},
                                              {"definite", true}, {"words", timed}});
            }
            const QJsonObject root{{"audio_info", QJsonObject{{"duration", task.durationMs}}},
                                   {"result", QJsonObject{{"text", kSentences.join(' ')}, {"utterances", utterances}}}};
            return Response::done(QJsonDocument(root).toJson(QJsonDocument::Compact));
        };
    }


private slots:
    void initTestCase()
    {
        for (const char* name : {"DISPLAY", "VEDUDED_TEST_PULSE_SINK", "VEDUDED_TEST_TLS_DIR", "VEDUDED_TEST_TMP"})
            QVERIFY2(!qEnvironmentVariableIsEmpty(name), "run through scripts/with-test-env xvfb pulse tls");
        m_tmp = qEnvironmentVariable("VEDUDED_TEST_TMP");
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString state = qEnvironmentVariable("XDG_STATE_HOME");
        QVERIFY(!data.isEmpty() && !state.isEmpty());
        m_scriptsDir = data + QStringLiteral("/LumoraVeduded/scripts");
        m_recordingsDir = data + QStringLiteral("/LumoraVeduded/Recordings");
        m_logPath = state + QStringLiteral("/LumoraVeduded/LumoraVeduded.log");

        QString error;
        // The server has to be up before the settings are written, because they carry its host and
        // port. The handler is in place before the program starts, so no request can arrive ahead
        // of it.
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_server.setHandler(serviceHandler());

        // The same identity as the program, so this writes the program's own settings file.
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
        QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
        {
            QSettings settings;
            settings.setValue(QStringLiteral("hasSeenWelcome"), true);
            settings.setValue(QStringLiteral("asr.host"), m_server.hostAndPort());
            settings.setValue(QStringLiteral("asr.caCertificates"), FakeVolcengineServer::caCertificatePath());
            settings.setValue(QStringLiteral("asr.custom.appID"), kAppID);
            settings.setValue(QStringLiteral("asr.custom.accessToken"), kToken);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
            // The path follows from the application identity set above and from the environment's
            // configuration folder, which the launched program inherits too.
            QVERIFY(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        }

        // An empty script under the demo's placeholder title: the take fills it and renames it.
        QVERIFY(QDir().mkpath(m_scriptsDir));
        // Having no lines matters as much as the title: the log is later expected to say
        // scriptLines=0 and wasEmpty=true, which is the case where recognised text becomes the
        // script.
        const Script empty(QStringLiteral("Lumora · 示例稿件"));
        m_scriptID = empty.id;
        // The file is named after the id in upper case. alignmentFillsTheScript() builds the same
        // name to read the result.
        QFile scriptFile(QDir(m_scriptsDir).filePath(uuidUpperText(empty.id) + QStringLiteral(".json")));
        QVERIFY(scriptFile.open(QIODevice::WriteOnly));
        QVERIFY(scriptFile.write(empty.toJson()) > 0);
        scriptFile.close();

        m_speechPath = m_tmp + QStringLiteral("/speech.wav");
        int code = 0;
        QByteArray err;
        tool(QStringLiteral("espeak-ng"), {"-w", m_speechPath, kSentences.join(' ')}, &code, &err);
        // A zero exit code alone would let a file with a header and hardly any sound through, so
        // more than 4400 bytes are required as well.
        QVERIFY2(code == 0 && QFileInfo(m_speechPath).size() > 44 * 100, err.constData());
    }

    void cleanupTestCase()
    {
        // Only the program this test started, by its own handle.
        if (m_app.state() != QProcess::NotRunning) {
            // Reached with a running program when a step before the normal quit has failed. kill()
            // does not depend on the program still answering, and the wait lets it end before the
            // test does.
            m_app.kill();
            m_app.waitForFinished(10000);
        }
    }

    // Qt Test runs the slots in the order they are declared, and this one supplies the window id
    // and rectangle that later clicks, screenshots and the final key press use.
    void launchShowsTheMainWindow()
    {
        STEP();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // xdotool and import work through X11, so the program must open an X11 window whatever
        // platform the surrounding session would choose. The rest of the environment is passed on,
        // including the display and the data folders.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_app.setProcessEnvironment(env);
        m_app.setWorkingDirectory(m_tmp);
        m_app.start(QStringLiteral(VEDUDED_APP_PATH), QStringList());
        QVERIFY2(m_app.waitForStarted(30000), qPrintable(m_app.errorString()));

        // The last launch line names the credentials it found in the settings.
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("ASR credentials: ")) || m_app.state() == QProcess::NotRunning,
                                  qPrintable(appOutput()), 60000);
        // The wait above also ends when the program exits, so that an early crash is reported at
        // once and not after a minute. This line tells the two outcomes apart.
        QVERIFY2(m_app.state() == QProcess::Running, qPrintable(appOutput()));
        QVERIFY2(logHas(QStringLiteral("ASR credentials: custom (app_id: ") + kAppID + QLatin1Char(')')),
                 qPrintable(logLines().join('\n')));

        const QString pid = QString::number(m_app.processId());
        // Looks for the program's main window and, once found, stores its id and rectangle.
        // Returning false just means that the surrounding wait asks again.
        auto find = [&] {
            int code = 0;
            const QStringList ids = QString::fromLatin1(
                tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", pid, "--name", "Lumora Veduded"},
                     &code)).split('\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const QString shell = QString::fromLatin1(
                    tool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id}));
                QMap<QString, int> v;
                for (const QString& line : shell.split('\n', Qt::SkipEmptyParts))
                    v.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
                // Skips small windows that match the same process and name. xdotool prints lines
                // such as WIDTH=620; a key that is absent reads as 0 from the map and fails here
                // too.
                if (v.value("WIDTH") >= 300 && v.value("HEIGHT") >= 200) {
                    m_windowID = id;
                    m_window = QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(find(), "no visible main window", 30000);
        // The pixel bands and click offsets in the helpers are fixed numbers for an unscaled
        // window. At another size or scale they would look at and click on the wrong places.
        QCOMPARE(m_window.size(), QSize(620, 408));
        QTRY_COMPARE_WITH_TIMEOUT(look(), Look::ready, 30000);
        STEP_DONE();
    }

    void buttonRecordsTheMicrophone()
    {
        STEP();
        clickPrimaryButton();
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("[REC] recording started")), qPrintable(logLines().join('\n')),
                                  30000);
        // The program chooses the file name, so it is taken from the log: everything from
        // "saveTo=" up to ".wav" and the space after it.
        const QString start = logLine(QStringLiteral("[REC] start saveTo="));
        static const QRegularExpression name(QStringLiteral("saveTo=(\\S+\\.wav) "));
        const QRegularExpressionMatch m = name.match(start);
        QVERIFY2(m.hasMatch(), qPrintable(start));
        m_recordingName = m.captured(1);
        // Speech is played only after both the log and the window say that recording runs;
        // anything played earlier would be lost from the take.
        QTRY_COMPARE_WITH_TIMEOUT(look(), Look::recording, 30000);

        QProcess play;
        play.start(QStringLiteral("paplay"),
                   {"-d", qEnvironmentVariable("VEDUDED_TEST_PULSE_SINK"), m_speechPath});
        QVERIFY(play.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(play.state() == QProcess::NotRunning, 60000);
        QCOMPARE(play.exitCode(), 0);
        // The source's latency still holds the last words: stop once half a second more has arrived.
        const qint64 atEnd = recordingSize();
        // 16000 bytes are half a second at 32000 bytes per second. Watching the file grow, instead
        // of sleeping, holds even when audio arrives late on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(recordingSize() >= atEnd + 16000, 30000);

        clickPrimaryButton();
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("[REC] finished file=")), qPrintable(logLines().join('\n')),
                                  30000);
        static const QRegularExpression duration(QStringLiteral("duration=(\\d+\\.\\d\\d)s size=(\\d+) bytes"));
        const QRegularExpressionMatch d = duration.match(logLine(QStringLiteral("[REC] finished file=")));
        QVERIFY(d.hasMatch());
        // Rounding to two decimals can move the value by up to 0.005 s, which is why the later
        // comparison with the map's duration allows 0.006.
        m_recordedSeconds = d.captured(1).toDouble();
        // Three spoken sentences take longer than two seconds, so a shorter take was cut off or
        // began late.
        QVERIFY2(m_recordedSeconds > 2.0, qPrintable(d.captured(0)));
        STEP_DONE();
    }

    void alignmentFillsTheScript()
    {
        STEP();
        // Waits for either outcome, so a failed recognition ends the wait at once with its own log
        // line and does not use up the two minutes.
        QTRY_VERIFY2_WITH_TIMEOUT(logHas(QStringLiteral("[ASR] script updated")) || logHas(QStringLiteral("[ASR] failed")),
                                  qPrintable(logLines().join('\n')), 120000);
        QVERIFY2(!logHas(QStringLiteral("[ASR] failed")), qPrintable(logLine(QStringLiteral("[ASR] failed"))));
        QTRY_COMPARE_WITH_TIMEOUT(look(), Look::ready, 30000);

        QFile file(QDir(m_scriptsDir).filePath(uuidUpperText(m_scriptID) + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<Script> script = Script::fromJson(file.readAll());
        QVERIFY2(script, "the script file does not decode");
        QCOMPARE(script->lines, kSentences);
        // The placeholder title becomes the first sentence's first 12 characters and an ellipsis.
        QCOMPARE(script->title, QStringLiteral("Hello, this \u2026"));
        QVERIFY(script->rhythm);
        const RhythmMap& map = *script->rhythm;
        QCOMPARE(map.segments.size(), kSentences.size());
        QCOMPARE(map.audioFilename.value_or(QString()), m_recordingName);
        // The recorder's measure, which the log shows to two decimals.
        QVERIFY2(std::abs(map.totalDuration - m_recordedSeconds) < 0.006, qPrintable(QString::number(map.totalDuration)));
        double previousEnd = 0;
        for (qsizetype i = 0; i < map.segments.size(); ++i) {
            const Segment& s = map.segments[i];
            QCOMPARE(s.index, i);
            QCOMPARE(s.text, kSentences[i]);
            QVERIFY(s.startTime >= previousEnd && s.endTime > s.startTime);
            previousEnd = s.endTime;
            QVERIFY(s.words);
            QStringList words;
            for (const Word& w : *s.words) {
                QVERIFY(w.startTime >= s.startTime && w.endTime <= s.endTime && w.endTime > w.startTime);
                words << w.text;
            }
            QCOMPARE(words, kSentences[i].split(' '));
        }
        // The service covered the submitted audio, which is the recorder's take.
        QVERIFY2(std::abs(previousEnd - m_recordedSeconds) < 0.5, qPrintable(QString::number(previousEnd)));

        QVERIFY(QFileInfo::exists(recordingPath()));
        int code = 0;
        // soxi reads the file independently of the program: sample rate, then channels, then bits
        // per sample.
        const QString rate = QString::fromLatin1(tool("soxi", {"-r", recordingPath()}, &code)).trimmed();
        QCOMPARE(code, 0);
        QCOMPARE(rate, QStringLiteral("16000"));
        QCOMPARE(QString::fromLatin1(tool("soxi", {"-c", recordingPath()})).trimmed(), QStringLiteral("1"));
        QCOMPARE(QString::fromLatin1(tool("soxi", {"-b", recordingPath()})).trimmed(), QStringLiteral("16"));
        // The take holds the speech, not silence.
        QByteArray stat;
        // The stat effect prints its figures to standard error, so they are collected through the
        // error buffer. Full scale is 1.0, and the peak must exceed 0.05.
        tool("sox", {recordingPath(), "-n", "stat"}, &code, &stat);
        static const QRegularExpression peak(QStringLiteral("Maximum amplitude:\\s+([0-9.]+)"));
        const QRegularExpressionMatch p = peak.match(QString::fromLatin1(stat));
        QVERIFY2(p.hasMatch() && p.captured(1).toDouble() > 0.05, stat.constData());
        STEP_DONE();
    }

    void serviceSawOneWellFormedTake()
    {
        STEP();
        const QList<FakeVolcengineServer::Request> requests = m_server.requests();
        // One submit, one pending query and one finished query. A larger number would mean that
        // the program submitted twice or went on asking after the result.
        QCOMPARE(requests.size(), 1 + kPendingQueries + 1);
        const FakeVolcengineServer::Request& submit = requests.first();
        QCOMPARE(submit.method, QByteArray("POST"));
        QCOMPARE(submit.path, QByteArray("/api/v3/auc/bigmodel/submit"));
        QCOMPARE(submit.header("X-Api-App-Key"), kAppID.toUtf8());
        QCOMPARE(submit.header("X-Api-Access-Key"), kToken.toUtf8());
        QCOMPARE(submit.header("X-Api-Resource-Id"), QByteArray("volc.bigasr.auc"));
        QCOMPARE(submit.header("X-Api-Sequence"), QByteArray("submit"));
        // The client picks this id and it is the only link between a submit and its queries, so
        // each query below must repeat it unchanged.
        const QByteArray taskID = submit.header("X-Api-Request-Id");
        static const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
        QVERIFY2(upperUuid.match(QString::fromLatin1(taskID)).hasMatch(), taskID.constData());

        const QJsonObject body = QJsonDocument::fromJson(submit.body).object();
        const QJsonObject audio = body.value("audio").toObject();
        QCOMPARE(audio.value("format").toString(), QStringLiteral("wav"));
        QCOMPARE(audio.value("rate").toInt(), 16000);
        QCOMPARE(audio.value("channel").toInt(), 1);
        QCOMPARE(body.value("user").toObject().value("uid").toString(), QStringLiteral("lumora_veduded"));
        const QByteArray wav = QByteArray::fromBase64(audio.value("data").toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(wav.startsWith("RIFF"));
        QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
        QFile onDisk(recordingPath());
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        QVERIFY2(wav == onDisk.readAll(), "the submitted audio is not the recording on disk");

        // Starts at 1, after the submit. Queries carry the same id and token, but no sequence
        // header and an empty JSON object as body.
        for (qsizetype i = 1; i < requests.size(); ++i) {
            const FakeVolcengineServer::Request& query = requests[i];
            QCOMPARE(query.path, QByteArray("/api/v3/auc/bigmodel/query"));
            QCOMPARE(query.header("X-Api-Request-Id"), taskID);
            QCOMPARE(query.header("X-Api-Access-Key"), kToken.toUtf8());
            QVERIFY(!query.hasHeader("X-Api-Sequence"));
            QCOMPARE(QJsonDocument::fromJson(query.body).object(), QJsonObject());
        }
        STEP_DONE();
    }

    void logTellsTheTakeInOrder()
    {
        STEP();
        const QStringList lines = logLines();
        // The expected recognition line is put together from values found elsewhere, the size from
        // the disk and the duration from the recorder's own line, so the check also proves that
        // these agree.
        const QString size = QString::number(QFileInfo(recordingPath()).size());
        const QString dataDir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/LumoraVeduded");
        // Fragments, not whole lines, and other lines may stand between them. The data folder
        // appears twice because it has to be logged on two separate lines.
        const QStringList expected{
            QStringLiteral("=========== Session start"),
            QStringLiteral("App launched \u00B7 build ai.lumora.veduded"),
            QStringLiteral("Mic permission: 已授权"),
            QStringLiteral("Data dir: ") + dataDir,
            QStringLiteral("[window] capture protection wanted: "),
            QStringLiteral("Lumora Veduded v1.0.0"),
            QStringLiteral("Data dir: ") + dataDir,
            QStringLiteral("ASR credentials: custom (app_id: ") + kAppID + QLatin1Char(')'),
            QStringLiteral("[practice] start mode=口述 scriptLines=0"),
            QStringLiteral("[practice] mic permission = true"),
            QStringLiteral("[REC] start saveTo=") + m_recordingName + QStringLiteral(" settings=16kHz/16bit/mono"),
            QStringLiteral("[REC] recording started"),
            QStringLiteral("[REC] stop called"),
            QStringLiteral("[REC] finished file=") + m_recordingName,
            QStringLiteral("[ASR] start cred=自定义 file=") + m_recordingName + QStringLiteral(" size=") + size
                + QStringLiteral("B duration=") + QString::asprintf("%.2f", m_recordedSeconds) + QLatin1Char('s'),
            QStringLiteral("[ASR] done segments=3 firstText=Hello, this is a take."),
            QStringLiteral("[ASR] auto-filling script from ASR text (3 sentences)"),
            QStringLiteral("[ASR] script updated wasEmpty=true \u2192 lines=3 title=Hello, this \u2026"),
        };
        const QString missing = firstMissingInOrder(lines, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing or out of order: ") + missing + "\n"
                                               + lines.join('\n')));
        // Covers the whole log, not just the expected lines.
        for (const QString& line : lines)
            QVERIFY2(!line.contains(kToken), "the access token was logged");
        QVERIFY2(!logHas(QStringLiteral("] ERROR ")), qPrintable(logLine(QStringLiteral("] ERROR "))));
        STEP_DONE();
    }

    void playingByRhythmReachesTheEnd()
    {
        STEP();
        // Stage and line positions are read from the same picture, so they describe the same
        // moment.
        const QImage beforeShot = windowShot();
        QCOMPARE(lookOf(beforeShot), Look::ready);
        const LineStack before = lineStackOf(beforeShot);

        clickPrimaryButton();
        QTRY_COMPARE_WITH_TIMEOUT(look(), Look::playing, 30000);
        // The player completes one second after the last sentence; the rest is slack for a busy machine.
        const int deadlineMs = int((m_recordedSeconds + 1.0) * 1000) + 30000;
        // Assigned inside the polled condition, so the picture measured afterwards is the very one
        // in which the window was back to ready.
        QImage afterShot;
        QTRY_VERIFY_WITH_TIMEOUT(lookOf(afterShot = windowShot()) == Look::ready, deadlineMs);

        // It stopped on the last line: the first line had lines below it, the last has them above.
        const LineStack after = lineStackOf(afterShot);
        // Before playing, the current line is the first: text below it and none above. Afterwards
        // the picture must be the reverse. More than five rows are asked for, so a few stray
        // pixels do not count as a line.
        QVERIFY2(before.accentTop >= 0 && before.textRowsBelow > 5 && before.textRowsAbove == 0,
                 qPrintable(describe(before)));
        QVERIFY2(after.accentTop >= 0 && after.textRowsAbove > 5 && after.textRowsBelow == 0,
                 qPrintable(describe(after)));
        STEP_DONE();
    }

    void quitLeavesACompleteLog()
    {
        STEP();
        int code = 0;
        // The window is focused first because the key press goes to whichever window has the
        // focus.
        tool(QStringLiteral("xdotool"), {"windowfocus", m_windowID, "key", "ctrl+q"}, &code);
        QCOMPARE(code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.state() == QProcess::NotRunning, 30000);
        // A crash or a sanitizer's report at exit is only seen in the program's own output.
        QVERIFY2(m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 0,
                 qPrintable(QStringLiteral("exit status %1 code %2\n").arg(int(m_app.exitStatus())).arg(m_app.exitCode())
                            + appOutput()));

        const QStringList lines = logLines();
        QVERIFY(!lines.isEmpty());
        // Read as raw bytes, since a list of lines would not show whether the last one ended with
        // a newline.
        QFile raw(m_logPath);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY2(raw.readAll().endsWith('\n'), "the last log line is torn");
        // Level names are padded to five characters, so INFO and WARN are followed by two spaces
        // and DEBUG and ERROR by one. Then come a source name, a colon and a number.
        static const QRegularExpression shape(QStringLiteral(
            "^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\\] (DEBUG|INFO |WARN |ERROR) [^ :]+:\\d+ "));
        for (const QString& line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        // The take's entry must still be there after the exit, so quitting has not emptied or
        // replaced the log.
        QVERIFY(logHas(QStringLiteral("[ASR] script updated")));
        STEP_DONE();
    }
};

// No GUI application is needed in this process: the window belongs to the launched program, and
// QImage works without one.
QTEST_GUILESS_MAIN(TestE2eTake)
#include "tst_e2e_take.moc"
