/*
 * Moves a take's disk work to a dedicated thread by posting lambdas to a context object that lives
 * there. Opening and closing block the caller until that thread has run them, while appends are
 * queued and return at once. Until open() succeeds, append() and close() do nothing.
 */
#include "speech/RecordingWriter.h"

#include "log/LumoraLogger.h"
#include "speech/WavWriter.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace {

// Carries the header clock with the context object so it lives and dies on the writer thread.
class WriterContext : public QObject {
public:
    QElapsedTimer sinceHeader;
    bool reportedWriteError = false;
};

} // namespace

RecordingWriter::RecordingWriter(int sampleRate, int channels, int bitsPerSample)
    : m_wav(std::make_unique<WavWriter>(sampleRate, channels, bitsPerSample))
{
    m_thread.setObjectName(QStringLiteral("RecordingWriter"));
    m_context = new WriterContext;
    m_context->moveToThread(&m_thread);
    // Deferred deletes are still handled as the thread finishes, so the context dies on the thread
    // it lives on.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

RecordingWriter::~RecordingWriter()
{
    // Must come before quit(): once the event loop has ended, a blocking call into it would never
    // return.
    close();
    m_thread.quit();
    m_thread.wait();
}

QString RecordingWriter::open(const QString& path)
{
    QString error;
    auto* ctx = static_cast<WriterContext*>(m_context);
    QMetaObject::invokeMethod(m_context, [this, ctx, &path, &error] {
        if (m_wav->open(path)) {
            ctx->sinceHeader.start();
        } else {
            error = m_wav->errorString();
            // An empty string means success to the caller, so a failure without a text needs one
            // here.
            if (error.isEmpty())
                error = QStringLiteral("cannot create %1").arg(path);
        }
    }, Qt::BlockingQueuedConnection);
    m_open = error.isEmpty();
    return error;
}

void RecordingWriter::append(const QByteArray& pcm)
{
    if (!m_open || pcm.isEmpty())
        return;
    auto* ctx = static_cast<WriterContext*>(m_context);
    // Capturing pcm by value keeps the samples alive until the queued call runs.
    QMetaObject::invokeMethod(m_context, [this, ctx, pcm] {
        if (m_wav->hasFailed())
            return;
        if (!m_wav->append(pcm) && !ctx->reportedWriteError) {
            ctx->reportedWriteError = true;
            logError(QStringLiteral("[REC] write failed: ") + m_wav->errorString());
            if (onWriteFailed)
                onWriteFailed(m_wav->errorString());
            return;
        }
        // Checked only when samples arrive: with the limit at 500 ms, an append 480 ms after the
        // last update leaves the header alone, one at 530 ms rewrites it.
        if (ctx->sinceHeader.hasExpired(headerIntervalMs)) {
            m_wav->updateHeader();
            ctx->sinceHeader.start();
        }
    }, Qt::QueuedConnection);
}

// Not to be called from onWriteFailed: that runs on the writer thread, which would then wait for
// itself.
QString RecordingWriter::close()
{
    if (!m_open)
        return {};
    m_open = false;
    QString error;
    // Queued appends run first: the queue is in order.
    QMetaObject::invokeMethod(m_context, [this, &error] {
        if (!m_wav->close()) {
            error = m_wav->errorString();
            if (error.isEmpty())
                error = QStringLiteral("the file could not be completed");
        }
    }, Qt::BlockingQueuedConnection);
    return error;
}
