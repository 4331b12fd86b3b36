/*
 * Tests the logger from two sides. Within this process, tests log through LumoraLogger::shared(),
 * call flush() and read the file back; for behaviour at exit, the binary starts itself as a child
 * that logs and ends without flushing, and the parent checks what arrived. initTestCase() has to
 * redirect XDG_STATE_HOME before anything is logged, and firstUseWritesBannerThenCallerLine() has
 * to be the first to log, since it expects exactly two lines. Later tests share that growing file
 * and find their own lines by a marker, while children write to separate state folders.
 */
#include "log/LumoraLogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Has to be the first argument. main() looks for it before Qt Test parses the command line, where
// it would be an unknown option.
constexpr const char* childFlag = "--log-child";

// "[2025-03-14T09:26:53.123Z] INFO  File.cpp:12 message"
const QRegularExpression linePattern(QStringLiteral(
    R"(^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)\] (DEBUG|INFO |WARN |ERROR) ([^ :]*):(-?\d+) (.*)$)"));

// Takes the system's name from this process, which also fits the children because they run on the
// same machine.
QString expectedBanner(const QString& version)
{
    return QStringLiteral("=========== Session start · v") + version + QStringLiteral(" · ")
        + QSysInfo::prettyProductName() + QStringLiteral(" ===========");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened looks like an empty one; the callers notice because the content
    // they expect is absent.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList physicalLines(const QString& path)
{
    // "a\nb\n" splits into "a", "b" and an empty piece, and only that last piece is dropped. A
    // blank line at the end of the log therefore stays visible, and an empty file gives no lines.
    QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Logged by the child from a static destructor, i.e. after the exit handlers have drained the writer.
bool logFromStaticDestructor = false;
// The static object is built before main() starts. Static destruction runs in reverse order,
// interleaved with exit handlers, so this destructor comes after whatever was registered once
// main() was running.
struct LateLogger {
    ~LateLogger()
    {
        // The flag stays false in the test process and in the other child modes, where the
        // destructor must add nothing.
        if (logFromStaticDestructor)
            logInfo(QStringLiteral("late line"));
    }
} lateLogger;

// The child: logs `count` lines in the given way and ends without calling flush().
int runChild(int argc, char** argv)
{
    // Arguments after the flag are mode, line count, tag and application version, each optional.
    // Without a count no lines are logged.
    const QByteArray mode = argc > 2 ? argv[2] : "return";
    const int count = argc > 3 ? std::atoi(argv[3]) : 0;
    const QString tag = argc > 4 ? QString::fromUtf8(argv[4]) : QStringLiteral("child");
    // Has to come before the first log call, because that call writes the banner with the version
    // in it. The setter is static and needs no application object.
    if (argc > 5)
        QCoreApplication::setApplicationVersion(QString::fromUtf8(argv[5]));

    auto logLines = [&] {
        for (int i = 0; i < count; ++i)
            logInfo(tag + QStringLiteral(" line ") + QString::number(i));
    };

    // The logger's first use happens on a thread that has already ended when main() returns.
    if (mode == "thread") {
        std::thread worker(logLines);
        worker.join();
        return 0;
    }
    if (mode == "threads") {
        // Eight callers at once outpace the one writer, so lines are still queued when main returns.
        std::vector<std::thread> workers;
        for (int t = 0; t < 8; ++t) {
            // t is captured by value since the loop changes it while the threads start; count and
            // tag outlive the threads, which are joined below.
            workers.emplace_back([&, t] {
                for (int i = 0; i < count; ++i)
                    logInfo(tag + QStringLiteral(" %1 line %2").arg(t).arg(i));
            });
        }
        for (std::thread& w : workers)
            w.join();
        return 0;
    }
    if (mode == "exit") {
        logLines();
        // Leaves without unwinding the callers' local objects; only exit handlers and static
        // destructors still run.
        std::exit(0);
    }
    if (mode == "app-quit") {
        // A count of 1 keeps the child's own arguments from QCoreApplication, which holds a
        // reference to this variable and so needs it to outlive app.
        int appArgc = 1;
        QCoreApplication app(appArgc, argv);
        logLines();
        // quit() has no effect before the event loop runs; the zero timer delays it until exec()
        // has started.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    // Not a way of ending by itself: the mode arms the destructor and then goes on like "return".
    if (mode == "late")
        logFromStaticDestructor = true;
    logLines();
    return 0;
}

} // namespace

class TestLogger : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void firstUseWritesBannerThenCallerLine();
    void showsOnlyTheFileName_data();
    void showsOnlyTheFileName();
    void keepsTheMessageUnchanged_data();
    void keepsTheMessageUnchanged();
    void levelTexts_data();
    void levelTexts();
    void concurrentCallersKeepTheirOrder();
    void logPathFollowsXdgStateHome_data();
    void logPathFollowsXdgStateHome();
    void runsAppendToOneFile();
    void queuedLinesReachTheFileAtExit_data();
    void queuedLinesReachTheFileAtExit();
    void bannerNamesTheVersion_data();
    void bannerNamesTheVersion();

private:
    // Runs this binary as a logging child with its own state folder; returns the child's log path.
    QString runChildIn(const QString& stateHome, const QStringList& args);
    // Same, but the log "file" is a pipe read slowly, like a log folder on a slow disk; returns what came through.
    QByteArray runChildThroughSlowPipe(const QString& stateHome, const QStringList& args);
    QString freshStateHome();

    // Used only when VEDUDED_TEST_TMP is unset or empty; the folder is deleted together with the
    // test object.
    QTemporaryDir m_fallbackTmp;
    QString m_tmp;
    // The log of this process, fixed in initTestCase() and read by the in-process tests. Children
    // have other paths.
    QString m_logPath;
    // Numbers the children's state folders, so that no two calls of freshStateHome() give the same
    // one.
    int m_stateHomes = 0;
};

void TestLogger::initTestCase()
{
    // The runner gives a private temporary HOME; outside it, never touch the real user's log.
    m_tmp = qEnvironmentVariable("VEDUDED_TEST_TMP");
    if (m_tmp.isEmpty()) {
        QVERIFY(m_fallbackTmp.isValid());
        m_tmp = m_fallbackTmp.path();
    }
    // A state folder that does not exist yet, two levels deep, with a space and non-ASCII letters.
    const QString stateHome = m_tmp + QStringLiteral("/state/nested/état ü");
    // The folder must be missing, so that the first log line proves the logger creates the whole
    // chain of parents.
    QVERIFY(!QDir(stateHome).exists());
    qputenv("XDG_STATE_HOME", stateHome.toUtf8());
    m_logPath = LumoraLogger::logPath();
    QCOMPARE(m_logPath, stateHome + QStringLiteral("/LumoraVeduded/LumoraVeduded.log"));
    // Asking for the path must not create the file.
    QVERIFY(!QFile::exists(m_logPath));
}

void TestLogger::firstUseWritesBannerThenCallerLine()
{
    // The stamps hold whole milliseconds, so the window is widened by one at each end to allow for
    // rounding.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    // Gives the number of the line right below, so the log call has to stay directly under it.
    const int callLine = __LINE__ + 1;
    logInfo(QStringLiteral("first line ü"));
    // Lines are queued and written in the background; without flush() the file could still be
    // incomplete when it is read.
    LumoraLogger::shared().flush();
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    const QStringList lines = physicalLines(m_logPath);
    QCOMPARE(lines.size(), 2);

    // Groups of linePattern: 1 is the time, 2 the level padded to five characters, 3 the file
    // name, 4 the line number, 5 the message.
    const QRegularExpressionMatch banner = linePattern.match(lines[0]);
    QVERIFY2(banner.hasMatch(), qPrintable(lines[0]));
    QCOMPARE(banner.captured(2), QStringLiteral("INFO "));
    QCOMPARE(banner.captured(3), QStringLiteral("LumoraLogger.cpp"));
    // Only the sign is checked, as the number shifts with each edit of LumoraLogger.cpp.
    QVERIFY(banner.captured(4).toInt() > 0);
    QCOMPARE(banner.captured(5), expectedBanner(QStringLiteral(VEDUDED_VERSION)));

    const QRegularExpressionMatch mine = linePattern.match(lines[1]);
    QVERIFY2(mine.hasMatch(), qPrintable(lines[1]));
    QCOMPARE(mine.captured(2), QStringLiteral("INFO "));
    QCOMPARE(mine.captured(3), QStringLiteral("tst_logger.cpp"));
    QCOMPARE(mine.captured(4).toInt(), callLine);
    QCOMPARE(mine.captured(5), QStringLiteral("first line ü"));

    for (const QRegularExpressionMatch& m : {banner, mine}) {
        const QDateTime stamp = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        QVERIFY(stamp.isValid());
        // The trailing "Z" is what makes the parsed time UTC; without it the stamp would be taken
        // as local time.
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        QVERIFY2(stamp >= before && stamp <= after, qPrintable(m.captured(1)));
    }
}

void TestLogger::showsOnlyTheFileName_data()
{
    QTest::addColumn<QByteArray>("file");
    // A separate column is needed because constData() of a null QByteArray points to an empty
    // string and is not a null pointer.
    QTest::addColumn<bool>("nullFile");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("nested") << QByteArray("/work/src/deep/er/Foo.cpp") << false << 12 << QByteArray("Foo.cpp");
    QTest::newRow("bare") << QByteArray("Bar.cpp") << false << 1 << QByteArray("Bar.cpp");
    QTest::newRow("relative") << QByteArray("../x/./Baz.h") << false << 7 << QByteArray("Baz.h");
    // Backslashes count as separators on this platform too, not just on Windows.
    QTest::newRow("backslashes") << QByteArray("C:\\src\\win\\Win.cpp") << false << 3 << QByteArray("Win.cpp");
    QTest::newRow("non-ASCII") << QByteArray("src/日本/名前.cpp") << false << 99 << QByteArray("名前.cpp");
    // Nothing follows the last separator, so the name is empty and the line reads "INFO  :5 " and
    // then the message.
    QTest::newRow("trailing slash") << QByteArray("src/dir/") << false << 5 << QByteArray("");
    QTest::newRow("empty") << QByteArray("") << false << 0 << QByteArray("");
    QTest::newRow("null") << QByteArray() << true << -1 << QByteArray("");
    QTest::newRow("huge line") << QByteArray("a/b.cpp") << false << INT_MAX << QByteArray("b.cpp");
}

void TestLogger::showsOnlyTheFileName()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, nullFile);
    QFETCH(int, line);
    QFETCH(QByteArray, shown);

    // The rows all write to one file; the row's name in the marker tells their lines apart.
    const QString marker = QStringLiteral("file-name-") + QString::fromUtf8(QTest::currentDataTag());
    LumoraLogger::shared().log(LumoraLogger::Level::info, marker, nullFile ? nullptr : file.constData(), line);
    LumoraLogger::shared().flush();

    // The two spaces are the padding of "INFO " and the separator after it, as in "] INFO
    // Foo.cpp:12 file-name-nested".
    const QByteArray expected = "] INFO  " + shown + ':' + QByteArray::number(line) + ' ' + marker.toUtf8() + '\n';
    QVERIFY2(readAll(m_logPath).contains(expected), expected.constData());
}

void TestLogger::keepsTheMessageUnchanged_data()
{
    QTest::addColumn<QString>("payload");

    QTest::newRow("line break") << QStringLiteral("first\nsecond");
    QTest::newRow("trailing break") << QStringLiteral("ends in a break\n");
    QTest::newRow("CRLF and three lines") << QStringLiteral("a\r\nb\nc");
    // Must come out literally: message text is never to be treated as a format string.
    QTest::newRow("format directives") << QStringLiteral("%s %n %d %%");
    QTest::newRow("non-ASCII") << QStringLiteral("日本語 · ü · 🎬");
    QTest::newRow("empty") << QString();
    // 1 << 20 is 1,048,576 characters in a single message, which must arrive whole.
    QTest::newRow("huge") << QString(1 << 20, QLatin1Char('x'));
}

void TestLogger::keepsTheMessageUnchanged()
{
    QFETCH(QString, payload);

    const QString marker = QStringLiteral("<message-") + QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(">");
    // Must stay directly above the log call, whose line number it predicts.
    const int callLine = __LINE__ + 1;
    logWarn(marker + payload);
    LumoraLogger::shared().flush();

    // The continuation lines follow the first at once and carry no timestamp of their own.
    const QByteArray expected =
        "] WARN  tst_logger.cpp:" + QByteArray::number(callLine) + ' ' + (marker + payload).toUtf8() + '\n';
    const QByteArray content = readAll(m_logPath);
    QVERIFY(content.contains(expected));
    // One occurrence only: the message is not written twice, nor is its start repeated for the
    // continuation lines.
    QCOMPARE(content.count(marker.toUtf8()), 1);
}

using LogFunction = void (*)(const QString&, std::source_location);
// Lets QTest::addColumn() and QFETCH handle the pointer type; it has to stand at namespace scope
// and before its first use.
Q_DECLARE_METATYPE(LogFunction)

void TestLogger::levelTexts_data()
{
    QTest::addColumn<LogFunction>("function");
    QTest::addColumn<QByteArray>("level");

    QTest::newRow("debug") << LogFunction(&logDebug) << QByteArray("DEBUG");
    QTest::newRow("info") << LogFunction(&logInfo) << QByteArray("INFO ");
    QTest::newRow("warn") << LogFunction(&logWarn) << QByteArray("WARN ");
    QTest::newRow("error") << LogFunction(&logError) << QByteArray("ERROR");
}

void TestLogger::levelTexts()
{
    QFETCH(LogFunction, function);
    QFETCH(QByteArray, level);

    const QString marker = QStringLiteral("level-") + QString::fromUtf8(QTest::currentDataTag());
    const int callLine = __LINE__ + 1;
    // A call through a pointer cannot use a default argument, so the location is passed
    // explicitly. current() is evaluated here and yields this file and line.
    function(marker, std::source_location::current());
    LumoraLogger::shared().flush();

    const QByteArray expected = "] " + level + " tst_logger.cpp:" + QByteArray::number(callLine) + ' '
        + marker.toUtf8() + '\n';
    QVERIFY2(readAll(m_logPath).contains(expected), expected.constData());
}

void TestLogger::concurrentCallersKeepTheirOrder()
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 500;
    // Lines of varying length make a torn or interleaved write show up as a malformed line.
    auto message = [](int thread, int n) {
        // The filler is 10 to 309 letters long: n = 1 gives 47, n = 10 gives 10 + 370 % 300 = 80.
        // Each thread has its own letter, "a" for 0 up to "h" for 7, so mixed lines are easy to
        // spot.
        return QStringLiteral("worker %1 line %2 ").arg(thread).arg(n)
            + QString(10 + (n * 37) % 300, QChar(u'a' + thread)) + QStringLiteral(" ü");
    };

    std::vector<std::thread> workers;
    for (int t = 0; t < threadCount; ++t) {
        workers.emplace_back([t, &message] {
            for (int n = 0; n < linesPerThread; ++n)
                logError(message(t, n));
        });
    }
    for (std::thread& w : workers)
        w.join();
    LumoraLogger::shared().flush();

    // next[t] is the line number expected next from thread t. Threads may interleave freely, but
    // each one's numbers must rise by one.
    int next[threadCount] = {};
    const QRegularExpression workerPrefix(QStringLiteral(R"(^worker (\d+) line (\d+) )"));
    for (const QString& line : physicalLines(m_logPath)) {
        // Passes over what earlier tests left in the file. A worker's line that lost this word
        // would be skipped as well, but then the final counts fall short.
        if (!line.contains(QStringLiteral("worker ")))
            continue;
        const QRegularExpressionMatch m = linePattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line.left(120)));
        QCOMPARE(m.captured(2), QStringLiteral("ERROR"));
        const QRegularExpressionMatch w = workerPrefix.match(m.captured(5));
        QVERIFY2(w.hasMatch(), qPrintable(line.left(120)));
        const int t = w.captured(1).toInt();
        QVERIFY(t >= 0 && t < threadCount);
        QCOMPARE(w.captured(2).toInt(), next[t]);
        // Builds the message again and compares all of it, so damage in the filler shows even when
        // the numbers at the start are intact.
        QCOMPARE(m.captured(5), message(t, next[t]));
        ++next[t];
    }
    // The loop above cannot notice lines missing at the end of a thread's run; these totals do.
    for (int t = 0; t < threadCount; ++t)
        QCOMPARE(next[t], linesPerThread);
}

void TestLogger::logPathFollowsXdgStateHome_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("folder");   // relative to HOME when it starts with "~"

    const QString other = m_tmp + QStringLiteral("/other state");
    QTest::newRow("absolute") << true << other << other;
    // The expected folder has no slash at the end, so the path must not contain a double one.
    QTest::newRow("absolute, trailing slash") << true << other + QStringLiteral("/") << other;
    QTest::newRow("non-ASCII") << true << m_tmp + QStringLiteral("/状態") << m_tmp + QStringLiteral("/状態");
    QTest::newRow("relative is ignored") << true << QStringLiteral("relative/state") << QStringLiteral("~/.local/state");
    QTest::newRow("dot is ignored") << true << QStringLiteral(".") << QStringLiteral("~/.local/state");
    // A variable that is set but empty counts the same as one that is not set.
    QTest::newRow("empty is ignored") << true << QString() << QStringLiteral("~/.local/state");
    QTest::newRow("unset") << false << QString() << QStringLiteral("~/.local/state");
}

void TestLogger::logPathFollowsXdgStateHome()
{
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, folder);

    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    if (set)
        qputenv("XDG_STATE_HOME", value.toUtf8());
    else
        qunsetenv("XDG_STATE_HOME");
    const QString path = LumoraLogger::logPath();
    // Restored before any comparison, because a failing QCOMPARE returns at once and would leave
    // the altered value to later tests.
    qputenv("XDG_STATE_HOME", saved);

    // The "~" is only this table's shorthand: "~/.local/state" becomes the home path plus
    // "/.local/state".
    if (folder.startsWith(QLatin1Char('~')))
        folder = QDir::homePath() + folder.mid(1);
    QCOMPARE(path, folder + QStringLiteral("/LumoraVeduded/LumoraVeduded.log"));
}

QString TestLogger::freshStateHome()
{
    const QString dir = m_tmp + QStringLiteral("/child-state-") + QString::number(++m_stateHomes);
    QDir().mkpath(dir);
    return dir;
}

// Returns an empty path if the child crashes, exits with a nonzero code or takes longer than
// 120000 ms, so callers have to check the result.
QString TestLogger::runChildIn(const QString& stateHome, const QStringList& args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces just this variable; the child inherits the rest of the environment, HOME included.
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(childFlag)} + args);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning() << "child failed:" << child.exitStatus() << child.exitCode() << child.readAllStandardError();
        return {};
    }
    // Spelled out, since logPath() would answer for this process's environment and not the
    // child's.
    return stateHome + QStringLiteral("/LumoraVeduded/LumoraVeduded.log");
}

QByteArray TestLogger::runChildThroughSlowPipe(const QString& stateHome, const QStringList& args)
{
    const QString folder = stateHome + QStringLiteral("/LumoraVeduded");
    QDir().mkpath(folder);
    const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/LumoraVeduded.log"));
    if (mkfifo(fifo.constData(), 0600) != 0)
        return {};
    // The reader has to be open before the child starts. O_NONBLOCK lets this open() return
    // although nobody writes yet; without it the call would wait for a writer that is only started
    // further down.
    const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return {};

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(childFlag)} + args);

    QByteArray received;
    // With one read of at most 4096 bytes after each wait of a millisecond, the pipe passes no
    // more than about 4 MB a second.
    char chunk[4096];
    auto readSome = [&] {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            received.append(chunk, n);
        // False both for an empty pipe, where read() gives -1, and for one closed by its writer,
        // where it gives 0.
        return n > 0;
    };
    // A small read now and then keeps the writer behind the callers; the child may only end once it is done.
    while (!child.waitForFinished(1))
        readSome();
    // The child has ended, but its last bytes may still sit in the pipe; stopping here without
    // draining it would lose the tail of the log.
    while (readSome()) {
    }
    ::close(fd);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    return received;
}

void TestLogger::runsAppendToOneFile()
{
    const QString stateHome = freshStateHome();
    const QString path = stateHome + QStringLiteral("/LumoraVeduded/LumoraVeduded.log");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner scope closes the file, so its line is written out before the first child opens
        // the log.
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("a line from an earlier version\n");
    }

    // The path comes back only after a clean exit, so this comparison also checks that the child
    // succeeded.
    QCOMPARE(runChildIn(stateHome, {QStringLiteral("return"), QStringLiteral("3"), QStringLiteral("first run")}), path);
    QCOMPARE(runChildIn(stateHome, {QStringLiteral("return"), QStringLiteral("2"), QStringLiteral("second run")}), path);

    const QStringList lines = physicalLines(path);
    QStringList messages;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = linePattern.match(line);
        // Lines without the logger's prefix are marked "(raw) ", which keeps the old line apart
        // from a logged message with the same text.
        messages << (m.hasMatch() ? m.captured(5) : QStringLiteral("(raw) ") + line);
    }
    const QString banner = expectedBanner(QStringLiteral(VEDUDED_VERSION));
    // Each run adds its own banner, and the second one must neither truncate the file nor write
    // over what is there.
    const QStringList expected{
        QStringLiteral("(raw) a line from an earlier version"),
        banner,
        QStringLiteral("first run line 0"),
        QStringLiteral("first run line 1"),
        QStringLiteral("first run line 2"),
        banner,
        QStringLiteral("second run line 0"),
        QStringLiteral("second run line 1"),
    };
    QCOMPARE(messages, expected);
}

void TestLogger::queuedLinesReachTheFileAtExit_data()
{
    // The strings are the mode names that runChild() understands; the slow rows go through
    // runChildThroughSlowPipe() instead of a regular file.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("slowDisk");

    QTest::newRow("return from main") << QStringLiteral("return") << false;
    QTest::newRow("std::exit") << QStringLiteral("exit") << false;
    QTest::newRow("application quits") << QStringLiteral("app-quit") << false;
    QTest::newRow("worker thread") << QStringLiteral("thread") << false;
    QTest::newRow("eight threads") << QStringLiteral("threads") << false;
    QTest::newRow("static destructor logs late") << QStringLiteral("late") << false;
    QTest::newRow("return from main, slow disk") << QStringLiteral("return") << true;
    QTest::newRow("std::exit, slow disk") << QStringLiteral("exit") << true;
    QTest::newRow("eight threads, slow disk") << QStringLiteral("threads") << true;
    QTest::newRow("static destructor logs late, slow disk") << QStringLiteral("late") << true;
}

void TestLogger::queuedLinesReachTheFileAtExit()
{
    QFETCH(QString, mode);
    QFETCH(bool, slowDisk);
    const bool threads = mode == QLatin1String("threads");
    // Eight threads with 2500 lines each make the same total of 20000 as the other modes.
    const int count = threads ? 2500 : 20000;

    const QStringList args{mode, QString::number(count), QStringLiteral("exiting")};
    QStringList lines;
    if (slowDisk) {
        lines = QString::fromUtf8(runChildThroughSlowPipe(freshStateHome(), args)).split(QLatin1Char('\n'));
        // A failed child returns no bytes, which split into a single empty piece, so the test
        // stops here.
        QVERIFY(lines.size() > 1);
        QVERIFY(lines.last().isEmpty());   // the last line arrived whole
        lines.removeLast();
    } else {
        const QString path = runChildIn(freshStateHome(), args);
        QVERIFY(!path.isEmpty());
        lines = physicalLines(path);
    }

    QStringList messages;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = linePattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        messages << m.captured(5);
    }
    // value(0) gives an empty string for an empty list, so the comparison fails before
    // removeFirst() could run on nothing.
    QCOMPARE(messages.value(0), expectedBanner(QStringLiteral(VEDUDED_VERSION)));
    messages.removeFirst();

    if (threads) {
        // Each caller's lines complete and in its own order.
        QCOMPARE(messages.size(), 8 * count);
        int next[8] = {};
        // A single digit is enough for the caller, as the threads are numbered 0 to 7.
        const QRegularExpression pattern(QStringLiteral(R"(^exiting (\d) line (\d+)$)"));
        for (const QString& message : messages) {
            const QRegularExpressionMatch m = pattern.match(message);
            QVERIFY2(m.hasMatch(), qPrintable(message));
            const int t = m.captured(1).toInt();
            QVERIFY(t < 8);
            QCOMPARE(m.captured(2).toInt(), next[t]++);
        }
        return;
    }
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("exiting line ") + QString::number(i);
    // The line from the static destructor must be there too, and behind all those queued before
    // it.
    if (mode == QLatin1String("late"))
        expected << QStringLiteral("late line");
    // Comparing the sizes first reports lost lines as two plain numbers rather than as the first
    // of 20000 entries that differs.
    QCOMPARE(messages.size(), expected.size());
    QCOMPARE(messages, expected);
}

void TestLogger::bannerNamesTheVersion_data()
{
    QTest::addColumn<QString>("appVersion");
    QTest::addColumn<QString>("shown");

    // Without a version argument the child leaves the application version unset, and the banner
    // falls back to VEDUDED_VERSION.
    QTest::newRow("none set: the build's") << QString() << QStringLiteral(VEDUDED_VERSION);
    QTest::newRow("application's") << QStringLiteral("2.5.0-rc.1") << QStringLiteral("2.5.0-rc.1");
    QTest::newRow("non-ASCII") << QStringLiteral("版本 ü") << QStringLiteral("版本 ü");
}

void TestLogger::bannerNamesTheVersion()
{
    QFETCH(QString, appVersion);
    QFETCH(QString, shown);

    QStringList args{QStringLiteral("return"), QStringLiteral("1"), QStringLiteral("versioned")};
    if (!appVersion.isEmpty())
        args << appVersion;
    const QString path = runChildIn(freshStateHome(), args);
    QVERIFY(!path.isEmpty());

    const QStringList lines = physicalLines(path);
    QCOMPARE(lines.size(), 2);
    const QRegularExpressionMatch m = linePattern.match(lines[0]);
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(5), expectedBanner(shown));
}

int main(int argc, char** argv)
{
    // Decided before any application object exists, so only the "app-quit" child ever creates one.
    if (argc >= 2 && std::strcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    // The tests need it for applicationFilePath(), which is how they find the binary to start as a
    // child.
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
