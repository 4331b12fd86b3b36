#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the end-to-end tests share about the real program they start: helper tools, its log and output.
namespace ProgramUnderTest {

// Runs a helper program without blocking the event loop (a service stand-in may live in this process).
// exitCode is -1 when it did not start or did not end normally.
QByteArray tool(const QString& program, const QStringList& args, int* exitCode = nullptr, QByteArray* errorOut = nullptr);

// The log file's lines (a trailing empty line dropped), and the first line holding fragment.
QStringList logLines(const QString& logPath);
QString logLine(const QString& logPath, const QString& fragment);

// The last of what the program wrote to its standard error and output, for a failure message.
QString output(QProcess& program);

} // namespace ProgramUnderTest

// Steps of one test build on each other: once one fails, the later ones are skipped, not failed again.
// The test class holds `bool m_stepFailed = false;`.
#define STEP()                                                                                                     \
    do {                                                                                                           \
        if (m_stepFailed)                                                                                          \
            QSKIP("an earlier step failed");                                                                       \
        m_stepFailed = true;                                                                                       \
    } while (false)
#define STEP_DONE() (m_stepFailed = false)
