/*
 * Runs the teleprompter view through its stages. The constructor fills in replaceable default
 * handlers, and wireUp() turns recorder and player callbacks into stage changes. setStage() then
 * brings labels, bars, word run and alert into line with the stage. A take goes from
 * startPractice() through permission and countdown to the recorder, whose finished report starts
 * the alignment. Playback goes through startRhythmPlay(), and m_currentIndex, shared by drawing,
 * seeking and resuming, says which line it starts from. Callbacks that can arrive late hold the
 * view through a QPointer and check it first.
 */
#include "app/VedudedContentView.h"

#include "app/AlertText.h"
#include "app/FadeWidget.h"
#include "app/RoundedBar.h"
#include "app/SaveFailureNotice.h"
#include "app/TintedLabel.h"
#include "app/VedudedApp.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "platform/SoundSettings.h"
#include "speech/RecordingService.h"
#include "speech/RhythmPlayback.h"
#include "speech/WordRunView.h"
#include "windows/ControlBar.h"
#include "windows/PreferencesWindow.h"
#include "windows/ScriptEditorWindow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <utility>

VedudedContentView::VedudedContentView(QWidget* parent, std::shared_ptr<PlaybackClock> clock)
    : QWidget(parent),
      m_recorder(std::make_unique<RecordingService>()),
      m_playback(std::make_unique<RhythmPlayback>(std::move(clock)))
{
    const QList<Script>& scripts = ScriptStore::shared().scripts();
    // The first value is only shown; it is stored at the next assignment.
    m_currentScript = scripts.isEmpty() ? Script::demo() : scripts.first();
    // Without the map hasRhythm() would be false, and the main button would record a new take
    // instead of playing the one already made.
    ScriptStore::loadRhythm(m_currentScript);

    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    // alertDetails() gives text only on the error stage, so this box has to run before the stage
    // returns to ready.
    showAlert = [this](const QString& text, const QString& informativeText) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window());
        box.setInformativeText(informativeText);
        localizeAlert(box, alertDetails());
        box.exec();
    };
    // Delete is the default button, so Return confirms. Cancel is the only button with the reject
    // role, which makes it the answer to Escape as well, and the result is then false.
    confirmDelete = [this](const QString& text, const QString& informativeText) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, window());
        box.setInformativeText(informativeText);
        QPushButton* deleteButton = box.addButton(L(L10nKey::dialogDelete), QMessageBox::DestructiveRole);
        box.addButton(L(L10nKey::dialogCancel), QMessageBox::RejectRole);
        box.setDefaultButton(deleteButton);
        box.exec();
        return box.clickedButton() == deleteButton;
    };
    offerRetry = [this](const QString& text, const QString& informativeText) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window());
        box.setInformativeText(informativeText);
        QPushButton* again = box.addButton(L(L10nKey::alertTryAgain), QMessageBox::AcceptRole);
        localizeAlert(box, alertDetails());
        box.exec();
        return box.clickedButton() == again;
    };
    offerAction = [this](const QString& text, const QString& informativeText, const QString& actionTitle) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window());
        box.setInformativeText(informativeText);
        QPushButton* action = box.addButton(actionTitle, QMessageBox::ActionRole);
        localizeAlert(box, alertDetails());
        box.exec();
        return box.clickedButton() == action;
    };
    canOpenSoundSettings = [] {
        const SoundSettingsCommand command = soundSettingsCommand();
        return !command.program.isEmpty() || command.url.isValid();
    };
    openSoundSettings = [] {
        // The leading :: reaches the free function; the plain name here would mean the member
        // being assigned.
        if (!::openSoundSettings())
            logWarn(QStringLiteral("[practice] the sound settings could not be opened"));
    };
    probeSoundInput = &soundInputProblem;
    presentSpeechPreferences = [this] { presentDefaultSpeechPreferences(); };
    requestMicrophonePermission = [](std::function<void(bool)> completion) {
        RecordingService::requestMicrophonePermission(std::move(completion));
    };
    presentEditor = [](const Script& script, std::function<void(const Script&)> onSave) {
        ScriptEditorWindow::present(script, std::move(onSave));
    };
    presentPreferences = [this] {
        if (VedudedApp* app = VedudedApp::current()) {
            PreferencesWindow::present(app->preferencesChangeHandler());
            return;
        }
        // The preferences window may call this handler after the view is gone; the QPointer is
        // null by then and the call does nothing.
        QPointer<VedudedContentView> self(this);
        PreferencesWindow::present([self] {
            if (self)
                self->applySettings();
        });
    };
    chooseRecognizer = &RecognizerChoice::forScript;
    makeTranscriber = &VedudedContentView::makeDefaultTranscriber;

    // The widget pointers start as null and updateControlBar() below uses m_controlBar unchecked,
    // so the widgets have to exist before the first refresh.
    setupUI();
    wireUp();

    // Observed from the start rather than from the first show, so a view that is not yet on screen
    // never misses a change.
    connect(&L10n::shared(), &L10n::languageChanged, this, &VedudedContentView::handleLanguageChange);

    update();
    updateBottomHint();
    updateControlBar();
    updateStageLabel();
}

// The QPointer check in the callbacks is not enough here: it turns null only when the QWidget base
// is destroyed, which is after the members. An engine reporting while it is being destroyed would
// still reach this view.
VedudedContentView::~VedudedContentView()
{
    // The callbacks capture this view weakly, but the engines are ours: silence them before they go.
    m_recorder->onStateChange = nullptr;
    m_recorder->onLevel = nullptr;
    m_playback->onTick = nullptr;
    m_playback->onComplete = nullptr;
}

void VedudedContentView::wireUp()
{
    QPointer<VedudedContentView> self(this);
    m_recorder->onLevel = [self](float level) {
        if (self)
            self->handleLevel(level);
    };
    m_recorder->onStateChange = [self](const RecordingService::State& state) {
        if (!self)
            return;
        using Kind = RecordingService::State::Kind;
        switch (state.kind) {
        case Kind::finished:
            if (self->m_takeCancelled) {
                // Escape ended this take: its file stays, nothing is transcribed.
                self->m_takeCancelled = false;
                logInfo(QStringLiteral("[practice] take cancelled, file kept: ") + state.file.fileName());
                return;
            }
            self->runAlignment(state.file, state.durationSeconds);
            return;
        case Kind::failed:
            // std::exchange stands on the left of && so that the flag is cleared on every failure.
            // A cancelled take that failed for another reason than being almost empty still goes
            // on to the error stage.
            if (std::exchange(self->m_takeCancelled, false) && state.almostEmpty) {
                // Escape right after the start: there was nothing to lose, so nothing to report.
                logInfo(QStringLiteral("[practice] take cancelled before any sound was recorded"));
                return;
            }
            self->setStage(AppStage::error(state.message));
            return;
        case Kind::recording:
            // A cancel flag left from an earlier take must not make this one end without its
            // alignment.
            self->m_takeCancelled = false;
            self->setStage(AppStage::recording());
            return;
        case Kind::idle:
        case Kind::requesting:
            return;
        }
    };
    m_playback->onTick = [self](int segmentIndex, int wordIndex, double) {
        if (self)
            self->handleTick(segmentIndex, wordIndex);
    };
    m_playback->onComplete = [self] {
        if (!self)
            return;
        // A take played to its end starts over next time; a stopped one goes on from its line.
        self->m_playFromStart = true;
        self->setStage(AppStage::ready());
    };
    // A script the store could not write is named in the notice line.
    new SaveFailureNotice(this);
}

void VedudedContentView::setCurrentScript(const Script& script)
{
    // A map made from other lines would time the wrong words: stop on the line being read.
    const bool paceLinesChanged = isPacePlaying() && script.lines != m_currentScript.lines;
    // The comparison above has to come first, because this assignment replaces the old lines.
    m_currentScript = script;
    // The store's list leaves maps in their files; the current script has its own.
    ScriptStore::loadRhythm(m_currentScript);
    if (paceLinesChanged)
        cancel();
    ScriptStore::shared().save(m_currentScript);
    update();
    updateControlBar();
}

// The flags are settled before the refreshes, which read them through isPaused() and
// playedRhythm(). Each call clears the pause, so entering playing again also starts unpaused.
void VedudedContentView::setStage(const AppStage& stage)
{
    m_stage = stage;
    m_paused = false;
    if (!m_stage.is(AppStage::Kind::playing))
        m_paceRhythm.reset();   // the lines show as the script has them again
    updateStageLabel();
    updateBottomHint();
    animateBars();
    updateControlBar();

    if (m_stage.is(AppStage::Kind::playing)) {
        m_currentRun->setMode(WordRunView::Mode::tracking, false);
        update();
        return;
    }
    m_currentRun->setMode(WordRunView::Mode::idle, false);
    update();

    // The alert comes last: it is modal and moves the stage on when it closes, so the view must
    // already show the error and nothing after it may rely on m_stage.
    if (m_stage.is(AppStage::Kind::error))
        showErrorAlert();
}

void VedudedContentView::playByRhythm()
{
    runAfterCountdown([this] { startRhythmPlay(); });
}

void VedudedContentView::startRhythmPlay()
{
    // Checked at the end of the countdown, not only before it, since the stage or the script may
    // have changed in those seconds.
    if (!m_stage.is(AppStage::Kind::ready) || !m_currentScript.rhythm)
        return;
    m_paceRhythm.reset();
    m_playback->setRate(m_takeRate);
    // With a map of 10 segments, a playback stopped at index 4 goes on from 4. After one played to
    // its end, from is 0. An index of 12, outside the map, also starts at 0 through the else
    // branch below.
    const int from = m_playFromStart ? 0 : m_currentIndex;
    m_playFromStart = false;
    m_playback->reset();
    m_playback->load(*m_currentScript.rhythm);
    m_playback->start();
    if (from > 0 && from < m_currentScript.rhythm->segments.size()) {
        m_playback->seek(from);
        m_currentIndex = from;
        m_currentWordIndex = -1;
    } else {
        m_currentIndex = 0;
    }
    // Entered last, so that the update() inside setStage() draws the line chosen above.
    setStage(AppStage::playing());
}

void VedudedContentView::primaryAction()
{
    switch (m_stage.kind) {
    case AppStage::Kind::aligning:
        return;
    case AppStage::Kind::error:
        setStage(AppStage::ready());
        return;
    case AppStage::Kind::ready:
        // A second press during the countdown must not start another one.
        if (isCountingDown())
            return;
        if (m_currentScript.hasRhythm())
            playByRhythm();
        else
            startPractice();
        return;
    case AppStage::Kind::recording:
        m_recorder->stop();
        return;
    case AppStage::Kind::playing:
        // While paused the main button resumes; only a running playback is stopped by it.
        if (isPaused()) {
            togglePause();
            return;
        }
        // The player is halted, not reset, so it still knows its line. Stopped at index 6,
        // m_currentIndex becomes 6 and the next Play starts there.
        m_playback->toggle();
        setStage(AppStage::ready());
        m_currentIndex = m_playback->currentIndex();
        update();
        return;
    }
}

void VedudedContentView::playRhythm()
{
    if (!m_currentScript.rhythm) {
        setStage(AppStage::error(L(L10nKey::errorRhythmMissing)));
        return;
    }
    playByRhythm();
}

void VedudedContentView::startPractice()
{
    if (!m_stage.is(AppStage::Kind::ready) || isCountingDown())
        return;
    // A take that nothing could transcribe is not recorded at all.
    if (!takeCanBeTranscribed())
        return;
    const qsizetype lines = m_currentScript.lines.size();
    logInfo(QStringLiteral("[practice] start mode=%1 scriptLines=%2")
                .arg(lines > 0 ? QStringLiteral("念稿") : QStringLiteral("口述"))
                .arg(lines));

    QPointer<VedudedContentView> self(this);
    // Lets the key or button handler that called this return before permission is asked for. With
    // this as the context, the timer does not fire once the view is destroyed.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->requestMicrophonePermission([self](bool granted) {
            logInfo(QStringLiteral("[practice] mic permission = ") +
                    (granted ? QStringLiteral("true") : QStringLiteral("false")));
            if (!self)
                return;
            // Asked before the plain denial, since it can name the actual problem; errorMicDenied
            // is what remains when it cannot.
            if (self->reportMicrophoneProblem(granted))
                return;
            if (!granted) {
                self->setStage(AppStage::error(L(L10nKey::errorMicDenied)));
                return;
            }
            // The recorder opens only when the countdown is over, so the take holds none of it.
            self->runAfterCountdown([self] {
                if (!self || !self->m_stage.is(AppStage::Kind::ready))
                    return;
                const QUrl saveTo = ScriptStore::shared().newRecordingURL();
                self->m_currentIndex = 0;
                // The stage stays ready here and becomes recording only when the recorder reports
                // that state to wireUp()'s handler.
                self->m_recorder->start(saveTo);
            });
        });
    });
}

void VedudedContentView::cancelTake()
{
    // Set before stopping: the recorder reports the finished take from inside stop().
    m_takeCancelled = true;
    m_recorder->stop();
    // The handler for a cancelled take returns without touching the stage, so recording is left
    // here.
    setStage(AppStage::ready());
}

void VedudedContentView::previousLine()
{
    lineMovedByHand();
    m_currentIndex = std::max(0, m_currentIndex - 1);
    if (m_stage.is(AppStage::Kind::playing))
        m_playback->seek(m_currentIndex);
    update();
    if (m_stage.is(AppStage::Kind::ready))
        updateBottomHint();   // Play goes on from the new line
}

void VedudedContentView::nextLine()
{
    lineMovedByHand();
    const int last = int(m_currentScript.lines.size()) - 1;
    // With 5 lines last is 4, so index 4 stays at 4. An empty script gives last = -1, and the
    // outer max brings the index back to 0.
    m_currentIndex = std::max(0, std::min(m_currentIndex + 1, last));
    if (m_stage.is(AppStage::Kind::playing))
        m_playback->seek(m_currentIndex);
    update();
    if (m_stage.is(AppStage::Kind::ready))
        updateBottomHint();   // Play goes on from the new line
}

bool VedudedContentView::isPaused() const
{
    return m_paused && m_stage.is(AppStage::Kind::playing);
}

void VedudedContentView::togglePause()
{
    m_playback->toggle();
    // Read back from the player instead of flipped, so the flag cannot drift from what the player
    // does.
    m_paused = !m_playback->isPlaying();
    // Paused, the words keep their look until the line is moved; playing again tracks the spoken word.
    if (!isPaused())
        m_currentRun->setMode(WordRunView::Mode::tracking, false);
    updateStageLabel();
    updateBottomHint();
    updateControlBar();
}

void VedudedContentView::updateControlBar()
{
    // Pace playing is offered only where there are lines to read and no map from a take yet.
    m_controlBar->setPaceOffered(!m_currentScript.lines.isEmpty() && !m_currentScript.hasRhythm());
    m_controlBar->update(m_stage, m_currentScript.hasRhythm(), isPaused());
}

void VedudedContentView::lineMovedByHand()
{
    // After a take played to its end, moving to index 7 makes Play start at 7 and not at the first
    // line.
    m_playFromStart = false;
    // The new line has no spoken word yet: show it in the current line's look, not half spoken.
    m_currentWordIndex = -1;
    if (isPaused())
        m_currentRun->setMode(WordRunView::Mode::idle, false);
}

void VedudedContentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the pixels with transparent ones; blending transparent over them would
    // change nothing. The switch back to SourceOver lets the smoothed corner edges blend.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    QColor fill = QColor::fromRgbF(0.05f, 0.05f, 0.05f);
    fill.setAlphaF(0.92f);
    p.fillPath(panel, fill);
}
