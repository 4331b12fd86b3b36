#pragma once

#include "app/AppStage.h"
#include "app/CommandSet.h"
#include "app/LineStackPlan.h"
#include "app/LineStyle.h"
#include "speech/PaceRhythm.h"
#include "speech/RecognizerChoice.h"
#include "speech/Transcriber.h"
#include "model/Script.h"
#include "platform/SoundInput.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BreathingDot;
class CountdownOverlay;
class SpeedBadge;
class AlignmentTask;
struct ScriptAlignment;
class ControlBar;
class FadeWidget;
class NoticeLine;
class PlaybackClock;
class QLabel;
class QTimer;
class QVariantAnimation;
class RecordingService;
class RhythmPlayback;
class RoundedBar;
class TintedLabel;
class ToolbarMiniButton;
class WordRunView;
struct ASRCredentials;

// The teleprompter view that fills the main window and the controller of a take: owns the recorder
// and the rhythm player, holds the current script and moves through the stages.
//
// The window that holds it must be translucent (WA_TranslucentBackground); the view paints its own
// dark rounded panel.
//
// Tests drive it without hardware: the recorder's and the player's callbacks are public members of
// those objects (recorder().onStateChange(...), playback().onTick(...)), the player runs on the clock
// handed to the constructor (playback().tick() after moving it), and the seams below replace
// the modal boxes, the permission request, the editor and the recognition client.
class VedudedContentView : public QWidget {
    Q_OBJECT
public:
    // clock: the player's time source (tests pass one they move by hand); null for the monotonic one.
    explicit VedudedContentView(QWidget* parent = nullptr, std::shared_ptr<PlaybackClock> clock = nullptr);
    ~VedudedContentView() override;

    // --- stage and script -------------------------------------------------------------------
    const AppStage& stage() const { return m_stage; }
    // The single way to enter a stage (apart from the return to ready after the error alert).
    void setStage(const AppStage& stage);

    const Script& currentScript() const { return m_currentScript; }
    // Stores the script and refreshes the lines and the control bar.
    void setCurrentScript(const Script& script);

    int currentIndex() const { return m_currentIndex; }
    int currentWordIndex() const { return m_currentWordIndex; }

    RecordingService& recorder() { return *m_recorder; }
    RhythmPlayback& playback() { return *m_playback; }

    // --- commands (the app object forwards its commands here) --------------------------------
    void primaryAction();
    // Escape's meaning in each stage: recording ends the take without recognition, playing stops,
    // aligning abandons the recognition (the take stays on disk for retryLastTake); otherwise nothing.
    void cancel();
    // Runs the recognition again on the last take whose alignment failed or was cancelled (ready only).
    void retryLastTake();
    bool canRetryLastTake() const;
    void startPractice();
    void playRhythm();
    void previousLine();
    void nextLine();
    // Space's meaning: ready with a rhythm map → play it; recording → stop; playing → pause or resume.
    void playPause();
    bool canPlayPause() const;   // not while aligning or on the error stage (the key is passed on there)
    // Font keys without the menu: the view's own bounds (the menu's commands use wider ones).
    void stepFontFromKeys(double delta);

    // Plays the script's lines at the set pace without a take (ready, with lines): a map made from the
    // text, played by the same player and word run; the script's own map is neither used nor changed.
    void playAtPace();
    bool canPlayAtPace() const;
    // While playing: a faster or slower pace (words or characters a minute, stored), or with a take's
    // map a faster or slower take (0.5x..2x, for this session). The word being read stays.
    void speedUp();
    void slowDown();
    bool canChangeSpeed() const;
    bool isPacePlaying() const;
    // The map being played: the generated one while playing at a pace, else the script's.
    const std::optional<RhythmMap>& playedRhythm() const;
    PaceRhythm::Pace pace() const { return m_pace; }   // of the map playing at a pace
    double takeRate() const { return m_takeRate; }
    // The text the speed badge shows for the playback now ("160 words a minute", "1.2× speed").
    QString speedText() const;
    // The seconds before a take or a playback; Escape (cancel) ends them and nothing starts.
    bool isCountingDown() const;
    CountdownOverlay* countdownOverlay() const { return m_countdown; }
    SpeedBadge* speedBadge() const { return m_speedBadge; }

    // Where the keys, the toolbar and the control bar send their commands. The app object hands over
    // its set; a view on its own (tests) makes one bound to itself (bindViewCommands) on first use.
    void setCommandSet(CommandSet* commands);
    CommandSet& commandSet();

    void newScript();
    void editScript();
    void switchScript();   // opens the editor, whose sidebar does the switching
    void deleteScript();
    // Shows script from its first line (an imported one, a saved one).
    void makeCurrent(const Script& script);

    // --- presentation -------------------------------------------------------------------------
    // Refills the five line slots and the word run from the stage, script and indices, then repaints.
    // (Hides QWidget::update(); the other overloads stay available.)
    using QWidget::update;
    void update();
    StyledText styled(const QString& text, LineStyle style) const;
    // The current line in its look, at the size it is shown at (smaller than effectiveFontSize() only
    // when the window cannot hold it otherwise).
    StyledText styledCurrent(const QString& text, int wordIdx) const;
    double effectiveFontSize() const;
    bool shouldUseWordRun() const;
    void updateStageLabel();
    void updateBottomHint();
    // Re-reads the settings that affect the view (font size, accent, breathing dot).
    void applySettings();
    void startRecDotBreathing();
    // Re-labels everything in the current language; connected to L10n::languageChanged.
    void handleLanguageChange();
    void updateCaptureButton();
    // Playing, but stopped by Space (or the Resume button's opposite).
    bool isPaused() const;

    // A dismissible one-line notice under the control bar, in the hint's place (never modal, never
    // over a line being shown). A new notice replaces the one shown; callers send it again on a
    // language change. The action, when given, runs once and closes the notice.
    void showNotice(const QString& text, const QString& actionTitle = {}, std::function<void()> action = {});
    void dismissNotice();

    // Toolbar actions.
    void toolNewTapped();
    void toolEditTapped();
    void toolSwitchTapped();
    void toolCaptureTapped();
    void toolPrefsTapped();

    // --- seams (defaults are the real thing) --------------------------------------------------
    // The error stage's modal warning: message text, informative text; returns when dismissed.
    std::function<void(const QString& text, const QString& informativeText)> showAlert;
    // The delete confirmation; true when the Delete button (the first) was chosen.
    std::function<bool(const QString& text, const QString& informativeText)> confirmDelete;
    // Asks for microphone permission; the answer arrives on the GUI thread.
    std::function<void(std::function<void(bool granted)>)> requestMicrophonePermission;
    // Opens the script editor on a script with a save handler.
    std::function<void(const Script& script, std::function<void(const Script&)> onSave)> presentEditor;
    // Opens the preferences window (default: the app object's handler, else applySettings only).
    std::function<void()> presentPreferences;
    // Picks the recognizer for a take read from these lines (default: RecognizerChoice::forScript).
    std::function<RecognizerChoice::Decision(const QStringList& lines)> chooseRecognizer;
    // Makes the chosen recognition client for one take (default: the cloud client or the on-device one).
    std::function<std::unique_ptr<Transcriber>(RecognizerChoice::Engine engine, const ASRCredentials&)> makeTranscriber;
    // A failed alignment's alert: the error alert with a second button that tries the same recording
    // again; true when that button was chosen.
    std::function<bool(const QString& text, const QString& informativeText)> offerRetry;
    // An alert with one action besides OK (a microphone problem's "Open Sound Settings"); true when chosen.
    std::function<bool(const QString& text, const QString& informativeText, const QString& actionTitle)> offerAction;
    // Whether this desktop has sound settings to open, and opening them.
    std::function<bool()> canOpenSoundSettings;
    std::function<void()> openSoundSettings;
    // What keeps the microphone from recording, asked of the sound server before a take.
    std::function<SoundInputProblem()> probeSoundInput;
    // Opens the preferences on the speech recognition tab (the notice shown when no recognizer can take a take).
    std::function<void()> presentSpeechPreferences;
    // Escape found nothing of the view's to cancel (ready, error); default: nothing more happens.
    std::function<void()> onNothingToCancel;

    // --- read access for tests and the app shell ------------------------------------------------
    QLabel* lineLabel(int slot) const;   // 0 pastTop, 1 past, 2 current, 3 next, 4 nextNext
    StyledText lineText(int slot) const { return m_lineTexts[slot]; }
    WordRunView* currentRun() const { return m_currentRun; }
    ControlBar* controlBar() const { return m_controlBar; }
    QWidget* topBar() const;
    QWidget* toolbar() const { return m_toolStack; }
    QString stageLabelText() const;
    QColor stageLabelColor() const;
    QColor recDotColor() const;
    QString titleLabelText() const;
    QString counterLabelText() const;
    bool counterLabelShown() const;
    QString bottomHintText() const;
    QRect bottomHintGeometry() const;
    double levelFillWidth() const;
    double progressFillWidth() const;
    double cornerRadius() const { return m_cornerRadius; }
    double topBarAlpha() const;
    double levelBarAlpha() const;
    double progressBarAlpha() const;
    bool isRecDotBreathing() const;
    ToolbarMiniButton* toolButton(int index) const;   // 0 new, 1 edit, 2 switch, 3 capture, 4 prefs
    QString captureSymbolName() const { return m_captureSymbol; }
    QColor captureTint() const { return m_captureTint; }
    int layoutRefreshCount() const { return m_layoutRefreshCount; }
    NoticeLine* noticeLine() const { return m_notice; }
    double currentLineFontSize() const { return m_currentFontSize; }
    const LineStackPlan& lineStackPlan() const { return m_plan; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class AlignmentTask;

    void setupUI();
    void setupToolbar();
    void wireUp();
    void layoutSubviews();
    void placeCurrentRun();
    void animateBars();
    void setLabelText(int slot, const StyledText& text);
    void handleLevel(float level);
    void handleTick(int segmentIndex, int wordIndex);
    void playByRhythm();
    void startRhythmPlay();
    void startPacePlay();
    void changeSpeed(int direction);
    // Runs start now, or after the countdown of the settings when there is one.
    void runAfterCountdown(std::function<void()> start);
    void setupRigOverlays();
    void placeRigOverlays();
    void cancelTake();
    bool sendCommand(const QString& name, CommandSource source);
    void cancelAlignment();
    // Before a take (VedudedContentViewChecks.cpp): false, with a notice that offers the speech settings,
    // when no recognizer could transcribe it.
    bool takeCanBeTranscribed();
    void showTakeRefusal();
    void resendTakeRefusal();
    void presentDefaultSpeechPreferences();
    // True when a microphone problem the sound server can name was reported as the error stage.
    bool reportMicrophoneProblem(bool granted);
    // The error stage's alert, then back to ready (or into the retried pass).
    void showErrorAlert();
    QString alertDetails() const { return m_stage.is(AppStage::Kind::error) ? m_stage.details : QString(); }
    void handleEditorSave(const Script& script);
    QString currentLineText() const;
    void layoutLineStack();
    void placeChrome();
    static int toolbarWidth(bool compact);   // the five toolbar buttons side by side
    void placeNotice();
    void togglePause();
    void updateControlBar();
    void lineMovedByHand();
    bool updateTopCounters();   // true when the counter's width changed
    int currentLineHeightAt(double size, bool asRun) const;
    void applyCurrentLineText();
    StyledText styledCurrentAt(const QString& text, int wordIdx, double size) const;
    void refreshLines();   // update() without repainting the whole view
    static std::unique_ptr<Transcriber> makeDefaultTranscriber(RecognizerChoice::Engine engine,
                                                               const ASRCredentials& credentials);

    // Alignment of a finished take (see VedudedContentViewAlignment.cpp).
    void runAlignment(const QUrl& audioURL, double duration);
    void applyAlignmentProgress(double fraction);
    // precomputed: the take already laid onto the current script's lines (done off the GUI thread).
    void finishAlignment(const QUrl& audioURL, double duration, const Transcriber::Outcome& outcome,
                         RecognizerChoice::Engine engine = RecognizerChoice::Engine::cloud,
                         const ScriptAlignment* precomputed = nullptr);

    AppStage m_stage = AppStage::ready();
    Script m_currentScript;
    int m_currentIndex = 0;
    int m_currentWordIndex = -1;
    std::unique_ptr<RecordingService> m_recorder;
    std::unique_ptr<RhythmPlayback> m_playback;

    QLabel* m_lineLabels[5] = {};
    StyledText m_lineTexts[5];
    WordRunView* m_currentRun = nullptr;
    FadeWidget* m_topBar = nullptr;
    TintedLabel* m_titleLabel = nullptr;
    TintedLabel* m_stageLabel = nullptr;
    RoundedBar* m_recDot = nullptr;
    RoundedBar* m_levelBar = nullptr;
    RoundedBar* m_levelBarFill = nullptr;
    RoundedBar* m_progressBar = nullptr;
    RoundedBar* m_progressBarFill = nullptr;
    TintedLabel* m_bottomHint = nullptr;
    NoticeLine* m_notice = nullptr;
    ControlBar* m_controlBar = nullptr;
    ToolbarMiniButton* m_toolNew = nullptr;
    ToolbarMiniButton* m_toolEdit = nullptr;
    ToolbarMiniButton* m_toolSwitch = nullptr;
    ToolbarMiniButton* m_toolCapture = nullptr;
    ToolbarMiniButton* m_toolPrefs = nullptr;
    QWidget* m_toolStack = nullptr;
    double m_levelFillWidth = 0;
    double m_progressFillWidth = 0;
    double m_lastLayoutHeight = 0;
    bool m_runWanted = false;   // the current line is shown word by word
    bool m_runFallback = false;
    bool m_playFromStart = false;
    bool m_paused = false;   // Space stopped the playback without leaving the playing stage   // the last take played to its end: Play starts at the first line
    TintedLabel* m_counterLabel = nullptr;   // "line n of N" (ready, playing) or the take's m:ss (recording)
    QTimer* m_elapsedTimer = nullptr;
    qint64 m_recordingStartedMs = -1;   // it has words, but not even the smallest type lets the run hold them
    bool m_lineLabelIsReserve = false;   // the current slot only reserves the run's room
    double m_lineFontSize = 0;      // the size the slots were made at
    double m_currentFontSize = 0;   // the size the current line is shown at
    QString m_promptText;           // the current slot's text when the script has no lines
    WordRunView* m_measureRun = nullptr;
    LineStackPlan m_plan;
    struct SideMemo {
        QString html;
        int width = -1;
        StyledText shown;
        int height = 0;
    };
    SideMemo m_sideMemo[5][2];

    double m_cornerRadius = 16;
    QString m_captureSymbol;
    QColor m_captureTint;
    bool m_takeCancelled = false;
    // The take being aligned, kept after a failed or cancelled pass for retryLastTake.
    struct Take {
        QUrl audioURL;
        double durationSeconds = 0;
    };
    std::optional<Take> m_lastTake;
    QPointer<AlignmentTask> m_alignment;
    bool m_offerRetryOnError = false;   // the next error alert is a failed alignment's
    std::optional<L10nKey> m_takeRefusal;   // why the last take was not started, while its notice may show
    int m_layoutRefreshCount = 0;
    QVariantAnimation* m_barsAnimation = nullptr;
    BreathingDot* m_breathe = nullptr;
    bool m_shownOnce = false;
    QPointer<CommandSet> m_commands;
    std::unique_ptr<CommandSet> m_ownCommands;
    // Playing at a pace: the map made from the lines (never stored), its pace and the figure shown.
    std::optional<RhythmMap> m_paceRhythm;
    PaceRhythm::Pace m_pace;
    PaceRhythm::Unit m_paceUnit = PaceRhythm::Unit::words;
    double m_takeRate = 1;
    CountdownOverlay* m_countdown = nullptr;
    SpeedBadge* m_speedBadge = nullptr;
};
