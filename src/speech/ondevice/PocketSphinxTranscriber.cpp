/*
 * Recognises takes one after another on a single worker thread that the first transcribe() starts.
 * transcribe() queues a job and wakes the worker; work() pops it, runs PocketSphinxPass on it and
 * hands the outcome to the job's completion. The two sides meet in Shared, where the mutex guards
 * the queue and the atomic flags carry stop and cancel requests into a pass that is already
 * running. m_lines and m_worker are touched outside that mutex, so calls to setScriptLines() and
 * transcribe() must not overlap.
 */
#include "speech/ondevice/PocketSphinxTranscriber.h"

#include "log/LumoraLogger.h"
#include "speech/ASRError.h"
#include "speech/ondevice/PocketSphinxPass.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

struct PocketSphinxTranscriber::Shared {
    struct Job {
        QString audioPath;
        QStringList lines;
        Progress progress;
        Completion completion;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::atomic<bool> stopping{false};
    std::atomic<bool> cancelRunning{false};
    std::atomic<bool> cancelQueued{false};   // set by cancel(): waiting jobs end cancelled too
};

PocketSphinxTranscriber::PocketSphinxTranscriber() : PocketSphinxTranscriber(defaultModelDirectory()) {}

PocketSphinxTranscriber::PocketSphinxTranscriber(const QString& modelDirectory)
    : m_modelDirectory(modelDirectory), m_shared(std::make_shared<Shared>())
{
}

PocketSphinxTranscriber::~PocketSphinxTranscriber()
{
    {
        // The flag changes under the mutex although it is atomic: otherwise the worker could test
        // it, find it false and fall asleep just after the notification had gone by, and join()
        // would wait forever.
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->queue.clear();
        m_shared->cancelRunning = true;
    }
    m_shared->wake.notify_all();
    if (!m_worker.joinable())
        return;
    // Destroyed from inside one of its own callbacks: the worker ends on its own after returning.
    if (m_worker.get_id() == std::this_thread::get_id())
        m_worker.detach();
    else
        m_worker.join();
}

void PocketSphinxTranscriber::setScriptLines(const QStringList& lines)
{
    m_lines = lines;
}

void PocketSphinxTranscriber::transcribe(const QUrl& audioURL, Progress progress, Completion completion)
{
    {
        std::lock_guard lock(m_shared->mutex);
        // The job takes its own copy of the script lines, so a later setScriptLines() affects only
        // takes queued after it.
        m_shared->queue.push_back({audioURL.toLocalFile(), m_lines, std::move(progress), std::move(completion)});
        m_shared->cancelQueued = false;
    }
    m_shared->wake.notify_all();
    if (!m_worker.joinable())
        m_worker = std::thread([this] { work(); });
}

void PocketSphinxTranscriber::cancel()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->cancelRunning = true;
    m_shared->cancelQueued = true;
}

void PocketSphinxTranscriber::work()
{
    // Everything the loop touches lives in shared (or is copied), so a detached worker stays valid.
    const std::shared_ptr<Shared> shared = m_shared;
    const QString modelDirectory = m_modelDirectory;
    for (;;) {
        Shared::Job job;
        bool cancelledBeforeStart = false;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
            if (shared->stopping)
                return;
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            cancelledBeforeStart = shared->cancelQueued;
            // Resets what a cancel() during the previous take left behind, which would otherwise
            // end this take at once. Doing it under the lock means a cancel() falls either wholly
            // before this point or wholly after it.
            shared->cancelRunning = cancelledBeforeStart;
        }

        Transcriber::Outcome outcome;
        if (cancelledBeforeStart) {
            outcome.errorDescription = ASRError::cancelled().description();
        } else {
            QElapsedTimer clock;
            clock.start();
            // Only chooses the word in the log: one non-blank line is enough for "align". The pass
            // gets the lines themselves either way.
            const bool align = std::any_of(job.lines.begin(), job.lines.end(),
                                           [](const QString& l) { return !l.trimmed().isEmpty(); });
            logInfo(QStringLiteral("[ASR] on-device start mode=%1 file=%2")
                        .arg(align ? QStringLiteral("align") : QStringLiteral("free"), QFileInfo(job.audioPath).fileName()));
            // Runs without the mutex, so transcribe() and cancel() stay responsive during a long
            // take. cancelRunning goes in as the live flag, which lets a cancel() reach the pass
            // midway.
            const PocketSphinxPass::Report report = PocketSphinxPass::run(
                modelDirectory, job.audioPath, job.lines,
                [&](double f) {
                    if (!shared->stopping && job.progress)
                        job.progress(f);
                },
                shared->cancelRunning);
            logInfo(QStringLiteral("[ASR] on-device end regions=%1 words=%2/%3 confidence=%4 segments=%5 %6ms%7")
                        .arg(report.regions)
                        .arg(report.wordsMatched)
                        .arg(report.wordsTotal)
                        .arg(QString::number(report.meanPosterior, 'f', 2))
                        .arg(report.outcome.segments.size())
                        .arg(clock.elapsed())
                        .arg(report.outcome.errorDescription ? QStringLiteral(" error=") + *report.outcome.errorDescription
                                                             : QString()));
            outcome = report.outcome;
        }

        std::unique_lock lock(shared->mutex);
        if (shared->stopping)
            return;
        // The destructor waits for this call to return (or, called from inside it, detaches).
        Completion completion = std::move(job.completion);
        // The callback must run unlocked: it may call transcribe() or cancel(), or destroy the
        // transcriber, and each of these locks the same non-recursive mutex.
        lock.unlock();
        if (completion)
            completion(std::move(outcome));
    }
}
