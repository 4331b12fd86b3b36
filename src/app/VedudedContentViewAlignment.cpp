// Turning a finished take into a rhythm map for the current script.
#include "app/VedudedContentView.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "speech/ASRCredentials.h"
#include "speech/ASRErrorText.h"
#include "speech/OnDeviceRecognizer.h"
#include "speech/ScriptAligner.h"
#include "speech/VolcengineASR.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace {

class VolcengineTranscriber final : public Transcriber {
public:
    explicit VolcengineTranscriber(const ASRCredentials& credentials) : m_client(credentials) {}

    void transcribe(const QUrl& audioURL, Progress progress, Completion completion) override
    {
        m_client.transcribe(audioURL.toLocalFile(), std::move(progress),
                            [completion = std::move(completion)](std::optional<QList<Segment>> segments,
                                                                 std::optional<ASRError> error) {
                                Outcome outcome;
                                if (error) {
                                    const ShownASRError shown = ASRErrorText::shown(*error);
                                    outcome.errorDescription = shown.text;
                                    outcome.errorDetails = shown.details;
                                }
                                else if (segments)
                                    outcome.segments = *segments;
                                completion(outcome);
                            });
    }

    void cancel() override { m_client.cancel(); }

private:
    VolcengineASR m_client;
};

QString credentialSourceWord()
{
    if (ASRCredentials::fromUserDefaults())
        return QStringLiteral("自定义");
    if (ASRCredentials::fromKestrelnote())
        return QStringLiteral("Kestrelnote");
    return QStringLiteral("内置");
}

} // namespace

// One alignment pass. It owns the recognition client, so the client lives exactly as long as the pass,
// and the view owns the pass (and any cancelled one not yet gone): when the view goes (at the end of the
// program), its passes go with it, and the client's destructor stops its recognizer thread or network
// request there and then, while the application is still whole. A pass left running to outlive the view
// would have its thread report into an application being torn down. Every report of the client is moved
// onto the GUI thread in the order it was made: all progress before the result.
class AlignmentTask : public QObject {
public:
    AlignmentTask(VedudedContentView* view, const QUrl& audioURL, double duration)
        : QObject(view), m_view(view), m_audioURL(audioURL), m_duration(duration)
    {
    }

    ~AlignmentTask() override
    {
        if (!m_finished)
            logInfo(QStringLiteral("[ASR] window closed during the recognition; take kept: ") + m_audioURL.fileName());
        // The client stops and waits for its own work before this object goes (see Transcriber).
        m_client.reset();
    }

    void begin()
    {
        if (m_finished)
            return;   // cancelled before it started
        if (!m_view) {
            deleteLater();
            return;
        }
        const ASRCredentials credentials = ASRCredentials::automatic();
        const QString source = credentialSourceWord();
        const QStringList lines = m_view->currentScript().lines;
        const RecognizerChoice::Decision choice =
            m_view->chooseRecognizer ? m_view->chooseRecognizer(lines) : RecognizerChoice::forScript(lines);
        const QString path = m_audioURL.toLocalFile();
        const QFileInfo info(path);
        const qint64 size = info.exists() ? info.size() : 0;
        logInfo(QStringLiteral("[ASR] start cred=%1 file=%2 size=%3B duration=%4s engine=%5")
                    .arg(source, m_audioURL.fileName())
                    .arg(size)
                    .arg(QString::asprintf("%.2f", m_duration))
                    .arg(choice.engine ? RecognizerChoice::engineName(*choice.engine) : QStringLiteral("none")));
        const QPointer<AlignmentTask> alive(this);
        m_view->setStage(AppStage::aligning(0));
        if (!alive)
            return;   // the view went inside the call, and took this pass along
        if (!choice.engine) {
            finish({{}, L(choice.refusal.value_or(L10nKey::asrNoRecognizer)), {}});
            return;
        }
        m_engine = *choice.engine;

        m_client = m_view->makeTranscriber ? m_view->makeTranscriber(m_engine, credentials) : nullptr;
        if (!m_client) {
            finish({{}, QStringLiteral("no recognition client"), {}});
            return;
        }
        m_client->setScriptLines(lines);
        // Reports are queued on the application object, which outlives every pass, and applied only while
        // this task exists; the QPointer is read on the GUI thread alone.
        QObject* target = QCoreApplication::instance();
        QPointer<AlignmentTask> self(this);
        m_client->transcribe(
            m_audioURL,
            [target, self](double fraction) {
                QMetaObject::invokeMethod(
                    target, [self, fraction] { if (self) self->progress(fraction); }, Qt::QueuedConnection);
            },
            [target, self](Transcriber::Outcome outcome) {
                QMetaObject::invokeMethod(
                    target, [self, outcome = std::move(outcome)] { if (self) self->finish(outcome); },
                    Qt::QueuedConnection);
            });
    }

    // Abandons the pass: the client is told to stop and dropped with this task, so a late answer goes
    // nowhere. The take's file is left as it is.
    void cancel()
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_client)
            m_client->cancel();
        logInfo(QStringLiteral("[ASR] cancelled by the user; take kept: ") + m_audioURL.fileName());
        deleteLater();
    }

private:
    void progress(double fraction)
    {
        if (m_view && !m_finished)
            m_view->applyAlignmentProgress(fraction);
    }

    void finish(const Transcriber::Outcome& outcome)
    {
        if (m_finished)
            return;
        if (m_view && !outcome.errorDescription && !outcome.segments.isEmpty()) {
            const QStringList lines = m_view->currentScript().lines;
            if (!lines.isEmpty()) {
                alignInBackground(outcome, lines);
                return;
            }
        }
        deliver(outcome, nullptr);
    }

    // Laying a long take onto a long script takes a noticeable moment (tenths of a second at a few
    // thousand words), so it runs on the thread pool while the window keeps drawing and Escape still
    // cancels. The watcher is this task's child: a cancelled task takes it along and the late result
    // goes nowhere.
    void alignInBackground(const Transcriber::Outcome& outcome, const QStringList& lines)
    {
        auto promise = std::make_shared<QPromise<ScriptAlignment>>();
        auto* watcher = new QFutureWatcher<ScriptAlignment>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, outcome, lines] {
            const ScriptAlignment aligned = watcher->result();
            watcher->deleteLater();
            if (m_finished)
                return;
            const QStringList now = m_view ? m_view->currentScript().lines : lines;
            if (now != lines && !now.isEmpty()) {
                alignInBackground(outcome, now);   // the script was edited meanwhile: align to what it says now
                return;
            }
            deliver(outcome, now == lines ? &aligned : nullptr);
        });
        watcher->setFuture(promise->future());
        QThreadPool::globalInstance()->start([promise, lines, heard = outcome.segments] {
            promise->start();
            promise->addResult(ScriptAligner::align(lines, heard));
            promise->finish();
        });
    }

    void deliver(const Transcriber::Outcome& outcome, const ScriptAlignment* aligned)
    {
        m_finished = true;
        const QPointer<AlignmentTask> alive(this);
        if (m_view)
            m_view->finishAlignment(m_audioURL, m_duration, outcome, m_engine, aligned);
        if (alive)
            deleteLater();
    }

    QPointer<VedudedContentView> m_view;
    QUrl m_audioURL;
    double m_duration;
    std::unique_ptr<Transcriber> m_client;
    RecognizerChoice::Engine m_engine = RecognizerChoice::Engine::cloud;
    bool m_finished = false;
};

std::unique_ptr<Transcriber> VedudedContentView::makeDefaultTranscriber(RecognizerChoice::Engine engine,
                                                                       const ASRCredentials& credentials)
{
    if (engine == RecognizerChoice::Engine::local)
        return OnDeviceRecognizer::create();
    return std::make_unique<VolcengineTranscriber>(credentials);
}

void VedudedContentView::runAlignment(const QUrl& audioURL, double duration)
{
    auto* task = new AlignmentTask(this, audioURL, duration);
    m_alignment = task;
    m_lastTake = Take{audioURL, duration};
    // Started as its own step on the GUI thread, after the recorder's report has returned.
    QTimer::singleShot(0, task, [task] { task->begin(); });
}

void VedudedContentView::applyAlignmentProgress(double fraction)
{
    setStage(AppStage::aligning(fraction));
}

void VedudedContentView::finishAlignment(const QUrl& audioURL, double duration, const Transcriber::Outcome& outcome,
                                         RecognizerChoice::Engine engine, const ScriptAlignment* precomputed)
{
    m_alignment = nullptr;
    if (outcome.errorDescription) {
        // The log keeps the technical text; the user reads the catalog's sentence.
        logError(QStringLiteral("[ASR] failed: ")
                 + (outcome.errorDetails.isEmpty() ? *outcome.errorDescription : outcome.errorDetails));
        // The take is still on disk: the alert offers to run the recognition on it again.
        m_offerRetryOnError = m_lastTake.has_value();
        // The alert's title already says that the processing failed: the body starts with why.
        setStage(AppStage::error(*outcome.errorDescription, outcome.errorDetails));
        return;
    }

    const QList<Segment>& segments = outcome.segments;
    const qsizetype n = segments.size();
    logInfo(QStringLiteral("[ASR] done segments=%1 firstText=%2")
                .arg(n)
                .arg(n > 0 ? graphemePrefix(segments.first().text, 30) : QStringLiteral("(empty)")));
    if (n == 0) {
        setStage(AppStage::error(L(L10nKey::errorNoSpeech)));
        return;
    }
    m_lastTake.reset();

    // The script current now, which need not be the one current when the take began.
    Script script = m_currentScript;
    const bool wasEmpty = script.lines.isEmpty();
    QList<Segment> mapSegments;
    if (wasEmpty) {
        logInfo(QStringLiteral("[ASR] auto-filling script from ASR text (%1 sentences)").arg(n));
        script.lines.clear();
        for (const Segment& s : segments)
            script.lines.append(s.text);
        const QString& first = segments.first().text;
        const bool placeholder = script.title.contains(QStringLiteral("示例")) ||
                                 script.title.contains(QStringLiteral("未命名"));
        if (placeholder && !first.isEmpty())
            script.title = graphemePrefix(first, 12) + (graphemeCount(first) >= 13 ? QStringLiteral("\u2026") : QString());
        // Free decoding on this computer is rough: the title says the lines are a draft to correct.
        if (engine == RecognizerChoice::Engine::local)
            script.title = L(L10nKey::scriptDraftTitle, {script.title});
        mapSegments = segments;
    } else {
        // The map follows the script's own lines: playback takes the segment index as the line index.
        const ScriptAlignment aligned = precomputed ? *precomputed : ScriptAligner::align(script.lines, segments);
        logInfo(QStringLiteral("[ASR] aligned to script lines=%1 matched=%2 interpolated=%3 skipped=%4 unreached=%5")
                    .arg(script.lines.size())
                    .arg(aligned.matchedLines)
                    .arg(aligned.interpolatedLines)
                    .arg(aligned.skippedLines)
                    .arg(aligned.unreachedLines));
        if (aligned.segments.isEmpty()) {
            setStage(AppStage::error(L(L10nKey::asrTakeOffScript)));
            return;
        }
        mapSegments = aligned.segments;
    }

    RhythmMap map;
    map.segments = mapSegments;
    map.audioFilename = audioURL.fileName();
    map.totalDuration = duration;   // the recorder's measure, not the service's
    map.createdAt = QDateTime::currentDateTimeUtc();
    script.rhythm = map;

    setCurrentScript(script);
    m_currentIndex = 0;
    logInfo(QStringLiteral("[ASR] script updated wasEmpty=%1 \u2192 lines=%2 title=%3")
                .arg(wasEmpty ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(script.lines.size())
                .arg(script.title));
    m_currentIndex = 0;
    m_currentWordIndex = -1;
    setStage(AppStage::ready());
}

void VedudedContentView::cancelAlignment()
{
    if (m_alignment)
        m_alignment->cancel();
    m_alignment = nullptr;
    setStage(AppStage::ready());
}
