/*
 * Runs helper programs and reads logs and output for the end-to-end tests. tool() waits in a local
 * event loop, so timers and sockets of this process keep working until the helper ends, fails or
 * 60 seconds pass.
 */
#include "support/ProgramUnderTest.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace ProgramUnderTest {

QByteArray tool(const QString& program, const QStringList& args, int* exitCode, QByteArray* errorOut)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    p.start(program, args);
    // A start that fails at once has already emitted its signal before the loop runs, so exec()
    // would then wait the full 60 seconds.
    if (p.state() != QProcess::NotRunning || p.error() == QProcess::UnknownError)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    // A program that never started still reports a normal exit with code 0, hence the check for
    // FailedToStart.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart ? p.exitCode() : -1;
    if (errorOut)
        *errorOut = p.readAllStandardError();
    return p.readAllStandardOutput();
}

QStringList logLines(const QString& logPath)
{
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString logLine(const QString& logPath, const QString& fragment)
{
    for (const QString& line : logLines(logPath))
        if (line.contains(fragment))
            return line;
    return {};
}

QString output(QProcess& program)
{
    return QString::fromLocal8Bit(program.readAllStandardError() + program.readAllStandardOutput()).right(4000);
}

} // namespace ProgramUnderTest
