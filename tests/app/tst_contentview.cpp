/*
 * Drives the content view the way a user, the recorder and the player would, then checks the
 * stage, labels, keys, layout and line texts that result. Harness builds the view on a store
 * holding one script and replaces its alert, permission, editor and transcriber hooks with ones
 * that count calls. Playback time comes from ManualClock: a test moves the clock, calls
 * playback().tick(), and the view follows. Recorder reports are fed in through
 * recorder().onStateChange. Store, settings, language and log are process-wide, so init() sets a
 * base state before each row, and tests that change more put it back themselves.
 */
#include "app/VedudedContentView.h"
#include "app/LineStyle.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "platform/CaptureExclusion.h"
#include "platform/KeyGlyphs.h"
#include "speech/PlaybackClock.h"
#include "speech/RecordingService.h"
#include "speech/RhythmPlayback.h"
#include "speech/WordRunView.h"
#include "windows/CaptureTexts.h"
#include "windows/ControlBar.h"
#include "windows/PrimaryButton.h"
#include "windows/ToolbarMiniButton.h"

#include <QFile>
#include <QLabel>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Playback time that stands still until a test writes to it. The view and the test share one
// instance, and moving it has no visible effect until playback().tick() makes the player read it.
class ManualClock : public PlaybackClock {
public:
    // Tests only add to this, so the starting value cancels out: a take started at 100 and read at
    // 104.5 is 4.5 s in.
    double now = 100;
    double nowSeconds() const override { return now; }
};

// A segment per line, each 2 s long; words of one second each when withWords.
Script rhythmScript(int lines, bool withWords, int wordsPerSegment = 2)
{
    Script s(QStringLiteral("Rhythm take"));
    RhythmMap map;
    for (int i = 0; i < lines; ++i) {
        s.lines << QStringLiteral("line %1").arg(i);
        Segment seg;
        seg.index = i;
        seg.startTime = 2.0 * i;
        seg.endTime = 2.0 * i + 2;
        seg.text = s.lines.last();
        // Without words the optional list stays unset, which is a different case from a list that
        // is present but empty; wordRunUsedOnlyWithWords() checks both.
        if (withWords) {
            QList<Word> words;
            // Words share the segment's 2 s equally and touch end to end. With 4 per segment, word
            // 3 of segment 0 runs from 1.5 to 2.0; with 10, each word lasts 0.2 s.
            for (int w = 0; w < wordsPerSegment; ++w)
                words.append({QStringLiteral("w%1").arg(w), seg.startTime + w * 2.0 / wordsPerSegment,
                              seg.startTime + (w + 1) * 2.0 / wordsPerSegment});
            seg.words = words;
        }
        map.segments.append(seg);
    }
    // Keeps the total equal to the last segment's end. Progress tests depend on it: 3 lines give 6
    // s, so 1.5 s is a quarter.
    map.totalDuration = 2.0 * lines;
    s.rhythm = map;
    return s;
}

// A script with no rhythm map, so the primary button leads to recording and not to playing. With 0
// lines it is the empty script that shows prompts in place of lines.
Script plainScript(int lines)
{
    Script s(QStringLiteral("Plain"));
    for (int i = 0; i < lines; ++i)
        s.lines << QStringLiteral("plain %1").arg(i);
    return s;
}

// Empties the store, then fills it so that its list reads `scripts` in order.
void setStore(const QList<Script>& scripts)
{
    ScriptStore& store = ScriptStore::shared();
    // Taken as a copy, since remove() changes the store's own list while this loop walks it.
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    // Saved from last to first because a newly saved script goes to the head of the list; saving
    // in reading order would turn the list round.
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it)
        store.save(*it);
}

// One view with its surroundings under the test's control. The hooks below capture this, so a
// Harness has to stay where it was built: moving it would leave them writing to the old object.
struct Harness {
    // Shared with the view, which receives the same pointer; a write to clock->now is therefore
    // what the player reads on its next tick.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<VedudedContentView> view;
    QStringList alerts;   // "text|informative"
    int permissionRequests = 0;
    // The answer handed to the view when it asks for the microphone; read at the moment of asking,
    // so a test can set it after construction.
    bool grant = false;
    int editorOpens = 0;
    int transcribersMade = 0;
    // Runs inside the alert hooks, while the view is still waiting for the alert to return. It is
    // the place to observe the error stage, which is over once setStage() has returned.
    std::function<void()> duringAlert;

    explicit Harness(const Script& script)
    {
        // Has to come before the view is built, as the view picks the first stored script in its
        // constructor. A second Harness in the same test replaces the store's contents under the
        // first.
        setStore({script});
        view = std::make_unique<VedudedContentView>(nullptr, clock);
        // At 408 px the font scale is at its lower bound: 408 / 720 is 0.57, raised to 0.72. A 28
        // point setting therefore shows at 20.16 unless a test resizes the view.
        view->resize(620, 408);
        // Returns at once where a real alert would wait for the user, so an error raised by
        // setStage() has come and gone before the next line of the test.
        view->showAlert = [this](const QString& text, const QString& info) {
            alerts << text + QLatin1Char('|') + info;
            if (duringAlert)
                duringAlert();
        };
        // Logged in the same list as plain alerts, so counts of h.alerts cover both kinds. The
        // false answer declines the retry.
        view->offerRetry = [this](const QString& text, const QString& info) {
            alerts << text + QLatin1Char('|') + info;
            if (duringAlert)
                duringAlert();
            return false;
        };
        // Answers within the call, so the view's reaction to the refusal or grant is complete when
        // the hook returns. The view itself makes the call in a later event-loop step, which is
        // why tests wait with QTRY_COMPARE.
        view->requestMicrophonePermission = [this](std::function<void(bool)> done) {
            ++permissionRequests;
            done(grant);
        };
        // Counts the opening and drops the completion callback, so the script under test is not
        // changed by an edit.
        view->presentEditor = [this](const Script&, std::function<void(const Script&)>) { ++editorOpens; };
        // The sound server's answer is the test's; no settings program to offer.
        view->probeSoundInput = [] { return SoundInputProblem::none; };
        view->canOpenSoundSettings = [] { return false; };
        // Any call here means a take went on to transcription; the tests compare the count with 0
        // to show that it did not.
        view->makeTranscriber = [this](RecognizerChoice::Engine, const ASRCredentials&) -> std::unique_ptr<Transcriber> {
            ++transcribersMade;
            return nullptr;   // never reached in these tests: no finished take is transcribed here
        };
    }

    AppStage::Kind kind() const { return view->stage().kind; }
    // Calls the recorder's state callback directly. The view enters the recording stage as it
    // would on a real report, with no permission request and no recorder start on this path.
    void record() { view->recorder().onStateChange(RecordingService::State::recording()); }
    bool key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Key events start out accepted, so a false result means the view ignored the key and
        // would pass it on. sendEvent() delivers synchronously, so the effects can be checked as
        // soon as key() returns.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(view.get(), &press);
        return press.isAccepted();
    }
};

QString runsText(const StyledText& t) { return t.plainText(); }

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot ending in _data builds
// the table for its namesake, and init() runs before each row. The table is built before the first
// init(), so an L() lookup in a _data slot uses the language the preceding test left behind; tests
// that switch language therefore end in English.
class TestContentView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void constructionShowsFirstStoredScript();
    void transitions_data();
    void transitions();
    void errorStageLastsAsLongAsTheAlert();
    void permissionRefusedShowsTheSharedAlert();
    void escapeCancelsTheTake();
    void playbackStoppedByPrimaryKeepsLineThenGoesOn();
    void completionReturnsToReadyOnLastLine();
    void pausedHasItsOwnLook_data();
    void pausedHasItsOwnLook();
    void escapeThenPlayGoesOnFromTheLine();
    void topBarCounts_data();
    void topBarCounts();
    void lineNavigation_data();
    void lineNavigation();
    void keys_data();
    void keys();

    void effectiveFontSize_data();
    void effectiveFontSize();
    void smallLineFontsAtMinimumScale();
    void wordColours_data();
    void wordColours();
    void wordRunUsedOnlyWithWords_data();
    void wordRunUsedOnlyWithWords();
    void wordRunKeepsItsLooksAfterAFontChange_data();
    void wordRunKeepsItsLooksAfterAFontChange();
    void wordRunDrawsAtTheExactSize_data();
    void wordRunDrawsAtTheExactSize();
    void edgeSlotsAreBlank();
    void emptyScriptPrompts_data();
    void emptyScriptPrompts();
    void stageLabel_data();
    void stageLabel();
    void errorLabelIsFixedInEveryLanguage();
    void bottomHint_data();
    void bottomHint();
    void layoutThresholds_data();
    void layoutThresholds();
    void shortWindowsKeepLinesClearOfTheControls_data();
    void shortWindowsKeepLinesClearOfTheControls();
    void textRemadeOnlyAfterRealHeightChange();
    void levelFill_data();
    void levelFill();
    void ticksMoveLinesAndProgress();
    void breathingDotFollowsSetting();
    void languageChangeRelabels();
    void captureToggle();
};

void TestContentView::initTestCase()
{
    // Qt derives its default settings and data locations from these names, so they are set before
    // the first test reaches the shared store or settings.
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setOrganizationDomain("lumora.ai");
    QCoreApplication::setApplicationName("Veduded");
}

void TestContentView::init()
{
    // These live in process-wide objects, so a change made by one row would otherwise reach the
    // next. The accent colour is not reset here; a test that changes it restores it.
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setCurrentFontSize(28);
    UserSettings::shared().setBreathingDot(true);
    UserSettings::shared().setAllowScreenCapture(false);
}

void TestContentView::constructionShowsFirstStoredScript()
{
    const Script first = plainScript(3);
    setStore({first, rhythmScript(2, false)});
    // Read before the view exists, so that a save during construction would show up as a later
    // timestamp.
    const QDateTime before = ScriptStore::shared().scripts().first().updatedAt;
    VedudedContentView view;
    QCOMPARE(view.currentScript().id, first.id);
    QCOMPARE(view.stage().kind, AppStage::Kind::ready);
    QCOMPARE(view.currentIndex(), 0);
    // Of the five line slots, numbered 0 to 4, slot 2 is the middle one and holds the current
    // line.
    QCOMPARE(runsText(view.lineText(2)), QStringLiteral("plain 0"));
    QCOMPARE(view.toolButton(4)->toolTip(), QStringLiteral("Preferences  Ctrl+,"));
    // Showing is not storing.
    QCOMPARE(ScriptStore::shared().scripts().first().updatedAt, before);

    // With nothing stored the view falls back to the demo script, and the store has to stay empty
    // afterwards: the demo is shown without being saved.
    setStore({});
    VedudedContentView demoView;
    QCOMPARE(demoView.currentScript().title, Script::demo().title);
    QVERIFY(ScriptStore::shared().scripts().isEmpty());
}

// Every row starts from a stage reached through the public operations, applies one trigger and
// checks the stage afterwards.
void TestContentView::transitions_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("to");
    // Leaves out the alert that follows a refused microphone request; transitions() adds that one
    // itself for rows with a request.
    QTest::addColumn<int>("alerts");
    QTest::addColumn<int>("permissionRequests");
    QTest::addColumn<bool>("playerRunning");

    const int ready = int(AppStage::Kind::ready), recording = int(AppStage::Kind::recording),
              playing = int(AppStage::Kind::playing);
    QTest::newRow("ready+map, primary plays") << "readyRhythm" << "primary" << playing << 0 << 0 << true;
    QTest::newRow("ready+map, play command") << "readyRhythm" << "play" << playing << 0 << 0 << true;
    // Stays in ready because the harness refuses the permission. The request and its alert are the
    // visible trace that the button meant recording.
    QTest::newRow("ready, no map, primary asks permission") << "ready" << "primary" << ready << 0 << 1 << false;
    // The play command does not fall back to recording as the primary button does. Without a map
    // it raises an error, whose alert returns at once, so the row ends in ready.
    QTest::newRow("ready, no map, play command errs") << "ready" << "play" << ready << 1 << 0 << false;
    QTest::newRow("ready, no map, startPractice") << "ready" << "practice" << ready << 0 << 1 << false;
    // The two commands read an empty map differently. The play command needs just the map and
    // enters playing; the primary button also wants segments and, finding none, turns to
    // recording.
    QTest::newRow("map without segments, play command plays") << "readyEmptyMap" << "play" << playing << 0 << 0 << true;
    QTest::newRow("map without segments, primary records") << "readyEmptyMap" << "primary" << ready << 0 << 1 << false;
    QTest::newRow("playing, startPractice ignored") << "playing" << "practice" << playing << 0 << 0 << true;
    QTest::newRow("ready, recorder reports recording") << "ready" << "recRecording" << recording << 0 << 0 << false;
    // The recorder's report sets the stage whatever it was before. It does not touch the player,
    // which is still running here.
    QTest::newRow("playing, recorder reports recording") << "playing" << "recRecording" << recording << 0 << 0 << true;
    QTest::newRow("recording, recorder fails") << "recording" << "recFailed" << ready << 1 << 0 << false;
    // The press alone does not leave recording. The stage waits for the recorder's closing report,
    // which this row does not send; Escape in the next row leaves at once.
    QTest::newRow("recording, primary stops") << "recording" << "primary" << recording << 0 << 0 << false;
    QTest::newRow("recording, escape") << "recording" << "escape" << ready << 0 << 0 << false;
    // Three ways to halt playback with different ends: the primary button and Escape go back to
    // ready, while Space halts the player and keeps the playing stage as a pause.
    QTest::newRow("playing, primary pauses") << "playing" << "primary" << ready << 0 << 0 << false;
    QTest::newRow("playing, space toggles") << "playing" << "space" << playing << 0 << 0 << false;
    QTest::newRow("playing, escape stops") << "playing" << "escape" << ready << 0 << 0 << false;
    QTest::newRow("playing, completion") << "playing" << "complete" << ready << 0 << 0 << false;
    QTest::newRow("aligning, primary ignored") << "aligning" << "primary" << int(AppStage::Kind::aligning) << 0 << 0 << false;
    QTest::newRow("aligning, escape cancels") << "aligning" << "escape" << ready << 0 << 0 << false;
}

void TestContentView::transitions()
{
    QFETCH(QString, from);
    QFETCH(QString, trigger);
    QFETCH(int, to);
    QFETCH(int, alerts);
    QFETCH(int, permissionRequests);
    QFETCH(bool, playerRunning);

    Script script = plainScript(3);
    if (from == "readyRhythm" || from == "playing")
        script = rhythmScript(3, true);
    // A map that is present but has no segments, as opposed to plainScript()'s absent map.
    if (from == "readyEmptyMap")
        script.rhythm = RhythmMap();
    Harness h(script);
    h.grant = false;
    if (from == "recording")
        h.record();
    // Entered through the primary action and not setStage(), so that the player is really running
    // when the trigger comes.
    if (from == "playing")
        h.view->primaryAction();
    if (from == "aligning")
        h.view->setStage(AppStage::aligning(0.3));
    // Counted after the setup, so requests made while reaching the starting stage are not charged
    // to the trigger.
    const int permissionBefore = h.permissionRequests;

    if (trigger == "primary")
        h.view->primaryAction();
    else if (trigger == "play")
        h.view->playRhythm();
    else if (trigger == "practice")
        h.view->startPractice();
    else if (trigger == "space")
        h.key(Qt::Key_Space);
    else if (trigger == "escape")
        h.key(Qt::Key_Escape);
    else if (trigger == "recRecording")
        h.record();
    else if (trigger == "recFailed")
        h.view->recorder().onStateChange(RecordingService::State::failed(QStringLiteral("录音输出路径丢失")));
    else if (trigger == "complete") {
        h.clock->now += 7.0;   // one second past the last segment's end
        h.view->playback().tick();
    }

    QCOMPARE(int(h.kind()), to);
    // The permission is asked in a later step on the GUI thread; with it refused the error passes.
    QTRY_COMPARE(h.permissionRequests - permissionBefore, permissionRequests);
    // Rows expecting 0 requests pass the wait above immediately, even with a request still queued.
    // This pass lets it run, and it would then show as one alert too many, since a refusal raises
    // an alert.
    QCoreApplication::processEvents();
    // A refused request adds exactly one alert: "ready, no map, primary" lists 0 alerts and 1
    // request, so 1 alert is expected.
    const int expectedAlerts = alerts + (permissionRequests ? 1 : 0);
    QCOMPARE(h.alerts.size(), expectedAlerts);
    QCOMPARE(h.view->playback().isPlaying(), playerRunning);
    QCOMPARE(h.transcribersMade, 0);
    // The recorder's own message is passed through unchanged as the second part of the alert,
    // below the shared title in the current language.
    if (trigger == "recFailed")
        QCOMPARE(h.alerts.first(), L(L10nKey::alertAsrFailed) + QStringLiteral("|录音输出路径丢失"));
    if (trigger == "play" && from == "ready")
        QCOMPARE(h.alerts.first(), L(L10nKey::alertAsrFailed) + QLatin1Char('|') + L(L10nKey::errorRhythmMissing));
}

void TestContentView::errorStageLastsAsLongAsTheAlert()
{
    Harness h(rhythmScript(2, true));
    QString labelDuring, hintDuring;
    // Each starts at the opposite of the value expected below, so the checks fail if the alert
    // hook was not called at all.
    bool spaceAccepted = true, escapeAccepted = false;
    AppStage::Kind afterEscape = AppStage::Kind::ready;
    h.duringAlert = [&] {
        labelDuring = h.view->stageLabelText();
        hintDuring = h.view->bottomHintText();
        spaceAccepted = h.key(Qt::Key_Space);
        escapeAccepted = h.key(Qt::Key_Escape);
        afterEscape = h.kind();
    };
    // Shows the alert synchronously: the hook above runs inside this call, and on return the view
    // has already gone back to ready.
    h.view->setStage(AppStage::error(QStringLiteral("boom")));
    QCOMPARE(labelDuring, QStringLiteral("ERROR"));
    QCOMPARE(hintDuring, QString());
    QVERIFY(!spaceAccepted);   // passed on in the error stage
    QVERIFY(escapeAccepted);
    // Escape is consumed but does not end the error stage; that waits for the alert to return.
    QCOMPARE(afterEscape, AppStage::Kind::error);
    QCOMPARE(h.alerts, QStringList{L(L10nKey::alertAsrFailed) + QStringLiteral("|boom")});
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    // Back to the ready look with the play title, since the script has a map.
    QCOMPARE(h.view->stageLabelText(), L(L10nKey::stageReady));
    QCOMPARE(h.view->bottomHintText(), platformKeyText(L(L10nKey::hintReadyWithRhythm)));
    // isVisibleTo() tells whether a widget would appear if the given ancestor were shown, so it
    // gives a useful answer although this view is never put on screen.
    QVERIFY(h.view->controlBar()->navStack()->isVisibleTo(h.view->controlBar()));

    // The primary button during the alert goes to ready; the alert's return does not undo later stages.
    h.duringAlert = [&] {
        h.view->primaryAction();
        // A failing QCOMPARE returns from the lambda alone. record() is then skipped, so the stage
        // check after setStage() fails as well.
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        h.record();
    };
    h.view->setStage(AppStage::error(QStringLiteral("again")));
    // The returning alert may reset the stage only if it is still the error it belongs to. A reset
    // without that condition would throw away the recording begun meanwhile.
    QCOMPARE(h.kind(), AppStage::Kind::recording);
}

void TestContentView::permissionRefusedShowsTheSharedAlert()
{
    Harness h(plainScript(0));
    h.grant = false;
    h.view->startPractice();
    QCOMPARE(h.permissionRequests, 0);   // asked in a later step, never inside the call
    QTRY_COMPARE(h.alerts.size(), 1);
    // Linux has no per-application permission: a refusal the sound server cannot explain is no input device.
    QCOMPARE(h.alerts.first(), L(L10nKey::alertMicTitle) + QLatin1Char('|') + L(L10nKey::micNoInputDevice));
    QCOMPARE(h.kind(), AppStage::Kind::ready);

    // A view gone before the step runs asks nothing.
    h.view->startPractice();
    // Destroys the view while its permission step is still queued. The step has to notice this
    // before it uses the view or the hook.
    h.view.reset();
    QCoreApplication::processEvents();
    // The single request counted here is the one from the first startPractice() above.
    QCOMPARE(h.permissionRequests, 1);
}

void TestContentView::escapeCancelsTheTake()
{
    Harness h(plainScript(2));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("take.wav"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Gives the finished report a file that exists and has content, so a missing or empty file
    // cannot be the reason why nothing is transcribed.
    f.write(QByteArray(4096, '\0'));
    f.close();

    h.record();
    QVERIFY(h.key(Qt::Key_Escape));
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    // The recorder reports the end of a take after Escape has already put the view in ready. The
    // view has to remember the cancel and drop this report, otherwise transcription would start on
    // an unwanted take.
    h.view->recorder().onStateChange(RecordingService::State::finished(QUrl::fromLocalFile(file), 3.0));
    // Two passes, so that a step queued during the first gets its turn before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(h.transcribersMade, 0);
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    // Cancelling drops the take from the workflow but leaves the file on disk.
    QVERIFY(QFile::exists(file));

    // The cancel belongs to that take only: a failure afterwards is still shown.
    h.record();
    QVERIFY(h.key(Qt::Key_Escape));
    // Escape silences a finished take, not a real failure: this one raises the first alert of the
    // test.
    h.view->recorder().onStateChange(RecordingService::State::failed(QStringLiteral("x")));
    QCOMPARE(h.alerts.size(), 1);

    // Cancelled at once, the take holds no sound: that is what was asked for, not a failure to show.
    h.record();
    QVERIFY(h.key(Qt::Key_Escape));
    // Almost no sound is the natural result of cancelling at once, so unlike the plain failure
    // above it adds no alert and the count stays at 1.
    h.view->recorder().onStateChange(RecordingService::State::failedAlmostEmpty(QStringLiteral("empty")));
    QCOMPARE(h.alerts.size(), 1);
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    // Ended by the primary button instead, the same take is reported.
    h.record();
    // The same report as before, but with no Escape since recording began. That difference alone
    // makes it an error to show, raising the count to 2.
    h.view->recorder().onStateChange(RecordingService::State::failedAlmostEmpty(QStringLiteral("empty")));
    QCOMPARE(h.alerts.size(), 2);
}

void TestContentView::playbackStoppedByPrimaryKeepsLineThenGoesOn()
{
    Harness h(rhythmScript(4, false));
    h.view->primaryAction();
    // Segments last 2 s, so 4.5 s falls in segment 2, which covers 4 to 6.
    h.clock->now += 4.5;   // inside segment 2
    h.view->playback().tick();
    QCOMPARE(h.view->currentIndex(), 2);
    h.view->primaryAction();
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    QCOMPARE(h.view->currentIndex(), 2);
    QCOMPARE(runsText(h.view->lineText(2)), QStringLiteral("line 2"));

    QCOMPARE(h.view->bottomHintText(), QStringLiteral("Space ▶ Play from line 3    Ctrl+E Edit    Ctrl+O Switch script"));
    h.view->primaryAction();   // on from the line it stopped at
    QCOMPARE(h.kind(), AppStage::Kind::playing);
    // The player stands at segment 2 as soon as it starts, before any tick. The tick that follows,
    // with no time passed, must not send it back to the first line.
    QCOMPARE(h.view->playback().currentIndex(), 2);
    h.view->playback().tick();
    QCOMPARE(h.view->currentIndex(), 2);

    // Space pauses without leaving playing; the primary button then resumes.
    QVERIFY(h.key(Qt::Key_Space));
    QCOMPARE(h.kind(), AppStage::Kind::playing);
    QVERIFY(!h.view->playback().isPlaying());
    h.view->primaryAction();
    QCOMPARE(h.kind(), AppStage::Kind::playing);
    QVERIFY(h.view->playback().isPlaying());
}

void TestContentView::completionReturnsToReadyOnLastLine()
{
    Harness h(rhythmScript(3, true));
    h.view->primaryAction();
    h.clock->now += 5.5;
    h.view->playback().tick();
    // Brings the time to 7.5 s, beyond the end at 6 s plus one more second; the tick below then
    // completes the take.
    h.clock->now += 2.0;   // past the end + 1 s
    h.view->playback().tick();
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    QCOMPARE(h.view->currentIndex(), 2);
    // A slot with no line holds a single space, not an empty string. Slot 3 is the one just below
    // the current line, and there is no line after the last.
    QCOMPARE(runsText(h.view->lineText(3)), QStringLiteral(" "));
}

void TestContentView::pausedHasItsOwnLook_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << int(Language::en);
    QTest::newRow("zh") << int(Language::zh);
    QTest::newRow("ja") << int(Language::ja);
}

// Space pauses: its own label, a Resume button with the play symbol and the hint to resume; a line
// moved to while paused is drawn in the current line's look, not as already spoken.
void TestContentView::pausedHasItsOwnLook()
{
    QFETCH(int, language);
    L10n::shared().setLanguage(Language(language));
    // Four words per segment last 0.5 s each, so the 1.6 s below falls in word 3, which covers 1.5
    // to 2.0.
    Harness h(rhythmScript(4, true, 4));
    h.view->primaryAction();
    h.clock->now += 1.6;   // the fourth word of the first line
    h.view->playback().tick();
    QCOMPARE(h.view->currentWordIndex(), 3);
    QCOMPARE(h.view->stageLabelText(), L(L10nKey::stagePlaying));

    QVERIFY(h.key(Qt::Key_Space));
    QCOMPARE(h.kind(), AppStage::Kind::playing);
    QCOMPARE(h.view->stageLabelText(), L(L10nKey::stagePaused));
    // fromRgb() is static, so this compares the label colour with the fixed green of the playing
    // stage; a pause has to look different although the stage kind is still playing.
    QVERIFY(h.view->stageLabelColor() != h.view->stageLabelColor().fromRgb(52, 199, 89));
    QCOMPARE(h.view->bottomHintText(), platformKeyText(L(L10nKey::hintPaused)));
    QCOMPARE(h.view->controlBar()->primaryBtn()->text(), L(L10nKey::btnResume));
    QCOMPARE(h.view->controlBar()->primaryBtn()->symbol(), QStringLiteral("play.fill"));

    QVERIFY(h.key(Qt::Key_Down));
    QCOMPARE(h.view->currentIndex(), 1);
    WordRunView* run = h.view->currentRun();
    // In a line reached during the pause, every word has the full accent colour; none is dimmed as
    // already read.
    for (int i = 0; i < run->wordCount(); ++i)
        QCOMPARE(run->wordStyle(i).color, run->accentColor());
    QCOMPARE(h.view->stageLabelText(), L(L10nKey::stagePaused));

    // Resuming goes back to the playing look.
    h.view->primaryAction();
    QVERIFY(h.view->playback().isPlaying());
    QCOMPARE(h.view->stageLabelText(), L(L10nKey::stagePlaying));
    QCOMPARE(h.view->bottomHintText(), platformKeyText(L(L10nKey::hintPlayingSpeed)));
    QCOMPARE(h.view->controlBar()->primaryBtn()->text(), L(L10nKey::btnPause));
    // Uses the pointer taken during the pause, so the view has to keep the same run widget across
    // line changes and on resuming.
    QCOMPARE(run->mode(), WordRunView::Mode::tracking);
    // Tables of later tests may look up texts before init() sets the language, so English is put
    // back here.
    L10n::shared().setLanguage(Language::en);
}

// Esc stops on the line being read and Play goes on from it; a take played to its end starts over.
void TestContentView::escapeThenPlayGoesOnFromTheLine()
{
    Harness h(rhythmScript(4, false));
    h.view->primaryAction();
    h.clock->now += 4.5;   // segment 2
    h.view->playback().tick();
    QVERIFY(h.key(Qt::Key_Escape));
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    QCOMPARE(h.view->currentIndex(), 2);
    QVERIFY(h.view->bottomHintText().contains(QStringLiteral("line 3")));
    QVERIFY(h.key(Qt::Key_Space));
    QCOMPARE(h.view->playback().currentIndex(), 2);
    // Playback resumed at the start of segment 2, so it is now at 4.5 s and still on the same
    // line.
    h.clock->now += 0.5;
    h.view->playback().tick();
    QCOMPARE(h.view->currentIndex(), 2);

    h.clock->now += 10;   // past the end
    h.view->playback().tick();
    QCOMPARE(h.kind(), AppStage::Kind::ready);
    // After a complete take the hint names no line, and the next play starts at segment 0,
    // although a finished take leaves the view on its last line. Stopping with Escape, as above,
    // keeps the line as the starting point.
    QCOMPARE(h.view->bottomHintText(), QStringLiteral("Space ▶ Play    Ctrl+E Edit    Ctrl+O Switch script"));
    QVERIFY(h.key(Qt::Key_Space));
    QCOMPARE(h.view->playback().currentIndex(), 0);
}

void TestContentView::topBarCounts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("room");
    QTest::newRow("620") << 620 << true;
    QTest::newRow("260") << 260 << false;
}

// "line n of N" while ready and playing, the take's m:ss while recording, where the top bar has room.
void TestContentView::topBarCounts()
{
    QFETCH(int, width);
    QFETCH(bool, room);
    Harness h(rhythmScript(12, false));
    // At 260 px the counter text is still kept up to date; only its label is hidden. That is why
    // the text checks below run for both widths.
    h.view->resize(width, 408);
    h.view->show();
    QCOMPARE(h.view->counterLabelText(), QStringLiteral("line 1 of 12"));
    QCOMPARE(h.view->counterLabelShown(), room);
    h.view->nextLine();
    QCOMPARE(h.view->counterLabelText(), QStringLiteral("line 2 of 12"));
    h.view->primaryAction();
    h.clock->now += 18.5;   // from segment 1: segment 10
    h.view->playback().tick();
    QCOMPARE(h.view->counterLabelText(), QStringLiteral("line 11 of 12"));
    QVERIFY(h.key(Qt::Key_Escape));

    h.record();
    QCOMPARE(h.view->counterLabelText(), QStringLiteral("0:00"));
    // The take's time runs on real time and not on ManualClock, so the test has to wait for the
    // first second to pass.
    QTRY_COMPARE_WITH_TIMEOUT(h.view->counterLabelText(), QStringLiteral("0:01"), 3000);
    if (room) {
        // Left of the level bar, clear of the title.
        QVERIFY(h.view->counterLabelShown());
    }
    // With recording over, the counter returns to the line where playback was stopped.
    h.view->recorder().onStateChange(RecordingService::State::failed(QStringLiteral("x")));
    QCOMPARE(h.view->counterLabelText(), QStringLiteral("line 11 of 12"));
}

void TestContentView::lineNavigation_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<int>("expected");
    QTest::newRow("next on last stays") << 3 << "nnnnn" << 2;
    QTest::newRow("prev on first stays") << 3 << "ppn" << 1;
    QTest::newRow("no lines, next") << 0 << "nn" << 0;
    QTest::newRow("no lines, prev") << 0 << "p" << 0;
    QTest::newRow("single line") << 1 << "npn" << 0;
}

void TestContentView::lineNavigation()
{
    QFETCH(int, lines);
    QFETCH(QString, moves);
    QFETCH(int, expected);
    Harness h(plainScript(lines));
    for (QChar m : moves)
        m == 'n' ? h.view->nextLine() : h.view->previousLine();
    QCOMPARE(h.view->currentIndex(), expected);
    // With no lines, slot 2 shows a prompt, so there is no line text to compare.
    if (lines > 0)
        QCOMPARE(runsText(h.view->lineText(2)), QStringLiteral("plain %1").arg(expected));

    // While playing, the player moves to the start of the line's segment.
    Harness p(rhythmScript(4, false));
    p.view->primaryAction();
    // Moving a line during playback also moves the player. The clock has not advanced, so the 4.0
    // s checked below comes from the start of segment 2 alone.
    p.view->nextLine();
    p.view->nextLine();
    QCOMPARE(p.view->playback().currentIndex(), 2);
    QCOMPARE(p.view->playback().currentTime(), 4.0);
}

void TestContentView::keys_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<double>("fontBefore");
    // Whether the view consumed the key. Several rows expect true although nothing happens: those
    // keys belong to the view even when they have no effect.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("stageAfter");
    QTest::addColumn<int>("indexAfter");
    QTest::addColumn<double>("fontAfter");
    QTest::addColumn<int>("editorOpens");

    const int ctrl = int(Qt::ControlModifier);
    const int ready = int(AppStage::Kind::ready), rec = int(AppStage::Kind::recording),
              al = int(AppStage::Kind::aligning), pl = int(AppStage::Kind::playing);
    // The index in this row is not compared; keys() skips that check for "readyRhythm".
    QTest::newRow("space ready, map") << "readyRhythm" << int(Qt::Key_Space) << 0 << 28.0 << true << pl << 0 << 28.0 << 0;
    // Unlike the primary button, Space does not start a recording when there is no map, but it
    // still swallows the key.
    QTest::newRow("space ready, no map: nothing") << "ready" << int(Qt::Key_Space) << 0 << 28.0 << true << ready << 1 << 28.0 << 0;
    // While aligning, Space is left to others, whereas the arrows and Ctrl+E still work in that
    // stage.
    QTest::newRow("space aligning passed on") << "aligning" << int(Qt::Key_Space) << 0 << 28.0 << false << al << 1 << 28.0 << 0;
    QTest::newRow("space recording stops") << "recording" << int(Qt::Key_Space) << 0 << 28.0 << true << rec << 1 << 28.0 << 0;
    QTest::newRow("escape ready nothing") << "ready" << int(Qt::Key_Escape) << 0 << 28.0 << true << ready << 1 << 28.0 << 0;
    QTest::newRow("down recording") << "recording" << int(Qt::Key_Down) << 0 << 28.0 << true << rec << 2 << 28.0 << 0;
    QTest::newRow("up aligning") << "aligning" << int(Qt::Key_Up) << 0 << 28.0 << true << al << 0 << 28.0 << 0;
    // Modifiers do not matter for the arrows, while for E, = and - the action depends on Ctrl.
    QTest::newRow("down with ctrl still moves") << "ready" << int(Qt::Key_Down) << ctrl << 28.0 << true << ready << 2 << 28.0 << 0;
    QTest::newRow("E without command: nothing, consumed") << "ready" << int(Qt::Key_E) << 0 << 28.0 << true << ready << 1 << 28.0 << 0;
    QTest::newRow("command-E edits") << "aligning" << int(Qt::Key_E) << ctrl << 28.0 << true << al << 1 << 28.0 << 1;
    QTest::newRow("command-shift-E edits") << "ready" << int(Qt::Key_E) << (ctrl | int(Qt::ShiftModifier)) << 28.0 << true << ready << 1 << 28.0 << 1;
    QTest::newRow("alt-E is not command") << "ready" << int(Qt::Key_E) << int(Qt::AltModifier) << 28.0 << true << ready << 1 << 28.0 << 0;
    // One step is 2 points, kept within 18 to 56: 55 + 2 would be 57 and becomes 56.
    QTest::newRow("command-= at 55") << "ready" << int(Qt::Key_Equal) << ctrl << 55.0 << true << ready << 1 << 56.0 << 0;
    QTest::newRow("command-= at 56 stays") << "playing" << int(Qt::Key_Equal) << ctrl << 56.0 << true << pl << 1 << 56.0 << 0;
    // A stored size outside the range is brought back by the first key press, even by the key that
    // points further out: 200 becomes 56, and 10 becomes 18 below.
    QTest::newRow("command-= at 200 pulled in") << "ready" << int(Qt::Key_Equal) << ctrl << 200.0 << true << ready << 1 << 56.0 << 0;
    QTest::newRow("= without command") << "ready" << int(Qt::Key_Equal) << 0 << 30.0 << true << ready << 1 << 30.0 << 0;
    // 19 - 2 would be 17 and is raised to the lower bound of 18.
    QTest::newRow("command-- at 19") << "recording" << int(Qt::Key_Minus) << ctrl << 19.0 << true << rec << 1 << 18.0 << 0;
    QTest::newRow("command-- at 18 stays") << "ready" << int(Qt::Key_Minus) << ctrl << 18.0 << true << ready << 1 << 18.0 << 0;
    QTest::newRow("command-- at 10 pulled in") << "ready" << int(Qt::Key_Minus) << ctrl << 10.0 << true << ready << 1 << 18.0 << 0;
    // Shift is not Command: with it the same keys type "+" and "_" and still count.
    QTest::newRow("command-shift-= (types +)") << "ready" << int(Qt::Key_Plus) << (ctrl | int(Qt::ShiftModifier)) << 30.0 << true << ready << 1 << 32.0 << 0;
    QTest::newRow("command-shift-- (types _)") << "ready" << int(Qt::Key_Underscore) << (ctrl | int(Qt::ShiftModifier)) << 30.0 << true << ready << 1 << 28.0 << 0;
    // Told apart by the keypad modifier, since the key code is the same as for the main key. Not
    // accepted, and the font size stays.
    QTest::newRow("keypad minus is another key") << "ready" << int(Qt::Key_Minus) << (ctrl | int(Qt::KeypadModifier)) << 30.0 << false << ready << 1 << 30.0 << 0;
    QTest::newRow("keypad plus is another key") << "ready" << int(Qt::Key_Plus) << (ctrl | int(Qt::KeypadModifier)) << 30.0 << false << ready << 1 << 30.0 << 0;
    QTest::newRow("other key passed on") << "ready" << int(Qt::Key_F) << 0 << 28.0 << false << ready << 1 << 28.0 << 0;
    QTest::newRow("command-O passed on") << "ready" << int(Qt::Key_O) << ctrl << 28.0 << false << ready << 1 << 28.0 << 0;
}

void TestContentView::keys()
{
    QFETCH(QString, stage);
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(double, fontBefore);
    QFETCH(bool, accepted);
    QFETCH(int, stageAfter);
    QFETCH(int, indexAfter);
    QFETCH(double, fontAfter);
    QFETCH(int, editorOpens);

    Harness h(stage == "readyRhythm" ? rhythmScript(4, false) : plainScript(4));
    h.view->nextLine();   // start on line 1, so that both arrows show
    if (stage == "recording")
        h.record();
    if (stage == "aligning")
        h.view->setStage(AppStage::aligning(0.5));
    if (stage == "playing") {
        h.view->setCurrentScript(rhythmScript(4, false));
        h.view->primaryAction();
    }
    // Written after the view was built and without applySettings(), so the font keys have to start
    // from the stored setting and not from a size remembered earlier.
    UserSettings::shared().setCurrentFontSize(fontBefore);

    QCOMPARE(h.key(key, Qt::KeyboardModifiers(mods)), accepted);
    QCOMPARE(int(h.kind()), stageAfter);
    if (stage != "readyRhythm")
        QCOMPARE(h.view->currentIndex(), indexAfter);
    QCOMPARE(UserSettings::shared().currentFontSize(), fontAfter);
    QCOMPARE(h.editorOpens, editorOpens);
}

void TestContentView::effectiveFontSize_data()
{
    QTest::addColumn<double>("setting");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("expected");
    // The scale is the height over 720, kept within 0.72 and 1.65, and the result is then kept
    // within 14 and 92 points. Here 300 / 720 is 0.42, raised to 0.72, and 28 * 0.72 is 20.16.
    QTest::newRow("28 at 300: scale 0.72") << 28.0 << 300 << 20.16;
    QTest::newRow("28 at 720") << 28.0 << 720 << 28.0;
    QTest::newRow("28 at 1500: scale 1.65") << 28.0 << 1500 << 46.2;
    // Both bounds apply here: 1500 / 720 is cut to 1.65, and 78 * 1.65 = 128.7 is cut to 92.
    QTest::newRow("78 at 1500: cap 92") << 78.0 << 1500 << 92.0;
    QTest::newRow("14 at 300: floor 14") << 14.0 << 300 << 14.0;
    QTest::newRow("28 at 90 (minimum window)") << 28.0 << 90 << 20.16;
    QTest::newRow("28 at 1000") << 28.0 << 1000 << 28.0 * 1000 / 720;
    // 15 * 0.72 = 10.8 lies under the floor of 14, so a larger setting can still end at the same
    // size as a setting of 14.
    QTest::newRow("small setting") << 15.0 << 300 << 14.0;
    QTest::newRow("stored huge") << 1e9 << 720 << 92.0;
}

void TestContentView::effectiveFontSize()
{
    QFETCH(double, setting);
    QFETCH(int, height);
    QFETCH(double, expected);
    UserSettings::shared().setCurrentFontSize(setting);
    Harness h(plainScript(3));
    h.view->resize(620, height);
    QVERIFY(std::abs(h.view->effectiveFontSize() - expected) < 1e-9);
    // Qt holds back the resize event of a widget that is not shown, so the line text is read after
    // update() and not straight after resize().
    h.view->update();
    QVERIFY(std::abs(presentationFontSize(h.view->lineText(2).runs.first().font) - expected) < 1e-6);
}

void TestContentView::smallLineFontsAtMinimumScale()
{
    Harness h(plainScript(5));
    h.view->resize(620, 300);
    h.view->nextLine();
    h.view->nextLine();
    auto size = [&](int slot) { return presentationFontSize(h.view->lineText(slot).runs.first().font); };
    // The current line is 20.16 here. Slots 0, 1 and 4 take 0.52 of it, 10.48, raised to their
    // floor of 11; slot 3 takes 0.6, 12.1, raised to its floor of 13.
    QVERIFY(std::abs(size(0) - 11) < 1e-6);
    QVERIFY(std::abs(size(1) - 11) < 1e-6);
    QVERIFY(std::abs(size(3) - 13) < 1e-6);
    QVERIFY(std::abs(size(4) - 11) < 1e-6);
    QCOMPARE(h.view->lineText(3).runs.first().color, QColor::fromRgbF(1, 1, 1, 0.45f));
    QCOMPARE(h.view->lineText(0).runs.first().color, QColor::fromRgbF(1, 1, 1, 0.22f));
    QCOMPARE(h.view->lineText(1).runs.first().font.weight(), QFont::Normal);
    QCOMPARE(h.view->lineText(3).runs.first().font.weight(), QFont::Medium);
    QCOMPARE(h.view->lineText(2).runs.first().font.weight(), QFont::DemiBold);
}

void TestContentView::wordColours_data()
{
    QTest::addColumn<int>("wordIdx");
    QTest::addColumn<QString>("looks");   // per word: A accent, 8/6/4 accent alpha, w white 0.28
    // The look depends on the distance to the current word: 1 away gives 8, 2 away gives 6.
    // Further on, words still to come are 4 and words already read are w. With word 4 of 10 that
    // makes ww68A86444.
    QTest::newRow("word 4 of 10") << 4 << "ww68A86444";
    QTest::newRow("first word") << 0 << "A864444444";
    QTest::newRow("last word") << 9 << "wwwwwww68A";
    // An index past the last word is no error: every word then counts as read.
    QTest::newRow("beyond the words") << 25 << "wwwwwwwwww";
}

void TestContentView::wordColours()
{
    QFETCH(int, wordIdx);
    QFETCH(QString, looks);
    UserSettings::shared().setAccentColor(AccentColor::cyan);
    const QColor accent = accentColorColor(AccentColor::cyan);
    Harness h(rhythmScript(2, true, 10));
    // The text argument does not show up in the result, because the segment's words supply the
    // text, as the plainText() check below confirms.
    const StyledText t = h.view->styledCurrent(QStringLiteral("ignored"), wordIdx);
    // A run that matches no known look adds "?", which no row contains, so a failing comparison
    // points to the word at fault.
    QString seen;
    for (const StyledRun& r : t.runs) {
        const bool accentRgb = r.color.rgb() == accent.rgb();
        // Wide enough for an alpha rounded to steps of 1/255, an error of at most 0.002, and far
        // narrower than the gaps between the looks.
        auto alpha = [&](double a) { return std::abs(r.color.alphaF() - a) < 0.003; };
        if (accentRgb && alpha(accent.alphaF()))
            seen += 'A';
        else if (accentRgb && alpha(0.82))
            seen += '8';
        else if (accentRgb && alpha(0.6))
            seen += '6';
        else if (accentRgb && alpha(0.42))
            seen += '4';
        else if (r.color.rgb() == QColor(Qt::white).rgb() && alpha(0.28))
            seen += 'w';
        else
            seen += '?';
    }
    QCOMPARE(seen, looks);
    QCOMPARE(t.plainText(), QStringLiteral("w0w1w2w3w4w5w6w7w8w9"));   // word texts, nothing between
    QCOMPARE(t.lineSpacing, 4.0);
    // init() does not reset the accent colour, so it is put back here for the tests that follow.
    UserSettings::shared().setAccentColor(AccentColor::violet);
}

void TestContentView::wordRunUsedOnlyWithWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("wordRun");
    QTest::newRow("words") << "words" << true;
    QTest::newRow("no word list") << "absent" << false;
    QTest::newRow("empty word list") << "empty" << false;
    QTest::newRow("more lines than segments") << "short" << false;
}

void TestContentView::wordRunUsedOnlyWithWords()
{
    QFETCH(QString, kind);
    QFETCH(bool, wordRun);
    Script s = rhythmScript(3, kind != "absent");
    if (kind == "empty")
        s.rhythm->segments[0].words = QList<Word>();
    if (kind == "short") {
        s.lines << QStringLiteral("extra");
        // Leaves 4 lines and no segment at all, so the current line has no segment to take words
        // from, while the script still has a map.
        s.rhythm->segments.resize(0);
    }
    Harness h(s);
    QCOMPARE(h.view->shouldUseWordRun(), wordRun);
    QCOMPARE(h.view->currentRun()->isVisibleTo(h.view.get()), wordRun);
    if (wordRun) {
        QCOMPARE(h.view->currentRun()->words(), QStringList({"w0", "w1"}));
        // Rows in the slot; the widget spans the panel's width so nothing is clipped at the slot.
        WordRunView* run = h.view->currentRun();
        // contentsRect() is in the run's own coordinates; shifting it by the run's position makes
        // it comparable with the label's rectangle in the view.
        QCOMPARE(run->contentsRect().translated(run->pos()), h.view->lineLabel(2)->geometry());
        QCOMPARE(run->x(), 0);
        // The label's x is the margin beside the slot, and counting it on both sides gives the
        // panel's full width.
        QCOMPARE(run->width(), h.view->lineLabel(2)->width() + 2 * h.view->lineLabel(2)->x());
        // The label keeps the line's text in a fully transparent colour. It still takes its height
        // in the layout, and the run drawn over it is what the user sees.
        QCOMPARE(h.view->lineText(2).runs.first().color.alpha(), 0);   // only reserves the space
    } else {
        const StyledText t = h.view->lineText(2);
        // Without usable words the line falls back to a single run in the plain accent colour.
        QCOMPARE(t.runs.size(), 1);
        QCOMPARE(t.plainText(), QStringLiteral("line 0"));
        QCOMPARE(t.runs.first().color, accentColorColor(UserSettings::shared().accentColor()));
    }
}

void TestContentView::wordRunKeepsItsLooksAfterAFontChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("playing");
    for (bool playing : {false, true}) {
        const char* stage = playing ? "playing" : "ready";
        QTest::addRow("Ctrl+=, %s", stage) << "larger" << playing;
        QTest::addRow("Ctrl+-, %s", stage) << "smaller" << playing;
        QTest::addRow("setting (menu, preferences), %s", stage) << "setting" << playing;
        QTest::addRow("taller window, %s", stage) << "taller" << playing;
    }
}

// Every font change rebuilds the run's words; they must come back in their stage's looks, not dimmed.
void TestContentView::wordRunKeepsItsLooksAfterAFontChange()
{
    QFETCH(QString, change);
    QFETCH(bool, playing);
    Harness h(rhythmScript(3, true, 4));
    // 600 / 720 is 0.83, above the scale's lower bound, so growing to 900 px really changes the
    // font size; between two heights under about 518 px it would not.
    h.view->resize(620, 600);
    if (playing) {
        h.view->primaryAction();
        // Words last 0.5 s here, so 0.75 s is inside word 1 (0.5 to 1.0), leaving words before and
        // after it in different looks.
        h.clock->now += 0.75;   // segment 0, word 1
        h.view->playback().tick();
        QCOMPARE(h.view->currentRun()->currentIdx(), 1);
    }
    WordRunView* run = h.view->currentRun();
    // Writes each word's colour with alpha and its scale as text, so that two states compare in
    // one step and a mismatch is readable.
    auto looks = [run] {
        QStringList out;
        for (int i = 0; i < run->wordCount(); ++i)
            out << QStringLiteral("%1/%2").arg(run->wordStyle(i).color.name(QColor::HexArgb)).arg(run->wordStyle(i).scale);
        return out;
    };
    const QStringList before = looks();
    const double sizeBefore = run->fontSize();

    if (change == "larger")
        QVERIFY(h.key(Qt::Key_Equal, Qt::ControlModifier));
    else if (change == "smaller")
        QVERIFY(h.key(Qt::Key_Minus, Qt::ControlModifier));
    else if (change == "setting") {
        UserSettings::shared().setCurrentFontSize(40);
        h.view->applySettings();
    } else {
        h.view->resize(620, 900);
        // The view is never shown in this test, so Qt does not deliver the resize event on its
        // own. It is sent by hand with the old and new sizes.
        QResizeEvent resize(QSize(620, 900), QSize(620, 600));
        QCoreApplication::sendEvent(h.view.get(), &resize);
    }
    // Proves that the change took effect; equal looks would mean nothing if the run had not been
    // rebuilt at another size.
    QVERIFY(run->fontSize() != sizeBefore);
    QCOMPARE(looks(), before);
    // The spoken word is enlarged while playing. In ready no word is being spoken, so word 0 has
    // the plain scale of 1.0.
    QCOMPARE(run->wordStyle(playing ? 1 : 0).scale, playing ? WordRunView::currentScale : 1.0);
}

void TestContentView::wordRunDrawsAtTheExactSize_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("setting");
    QTest::newRow("408 px, 28: 20.16") << 408 << 28.0;
    QTest::newRow("600 px, 29: 24.17") << 600 << 29.0;
    QTest::newRow("900 px, 31: 38.75") << 900 << 31.0;
}

// The word run draws in the plain current line's font at the same effective size, and lays a word out as wide.
void TestContentView::wordRunDrawsAtTheExactSize()
{
    QFETCH(int, height);
    QFETCH(double, setting);
    UserSettings::shared().setCurrentFontSize(setting);
    Script s = rhythmScript(1, true, 1);
    // A long word of wide letters lets a small difference in font size add up to a measurable
    // difference in width.
    const QString word = QStringLiteral("Mmwwmmwwmmwwmm");
    (*s.rhythm->segments[0].words)[0].text = word;
    Harness h(s);
    h.view->resize(900, height);
    h.view->update();
    const double x = h.view->effectiveFontSize();
    // Guards the table: at a whole-pixel size a rounded font and an exact one are the same, and
    // the test could not tell them apart.
    QVERIFY2(x != std::round(x), "pick sizes between whole pixels");
    const QFontMetricsF plain(presentationFont(x, QFont::DemiBold));
    WordRunView* run = h.view->currentRun();
    QCOMPARE(run->words(), QStringList{word});
    // A word's box is its advance rounded up to a whole pixel plus 2, so the comparison is with
    // that width and not the bare advance.
    QCOMPARE(run->wordRects().first().width(), std::ceil(plain.horizontalAdvance(word)) + 2);
    QCOMPARE(QFontMetricsF(WordRunView::wordFont(x)).height(), plain.height());
    // The same font, not one rounded to whole pixels (FreeType rounds both alike; other engines do not).
    QCOMPARE(run->fontSize(), x);
    QCOMPARE(WordRunView::wordFont(x), presentationFont(x, QFont::DemiBold));
}

void TestContentView::edgeSlotsAreBlank()
{
    Harness h(plainScript(3));
    QCOMPARE(runsText(h.view->lineText(0)), QStringLiteral(" "));
    QVERIFY(!h.view->lineText(0).runs.first().hasAttributes);
    QCOMPARE(runsText(h.view->lineText(1)), QStringLiteral(" "));
    QCOMPARE(runsText(h.view->lineText(3)), QStringLiteral("plain 1"));
    h.view->nextLine();
    h.view->nextLine();
    QCOMPARE(runsText(h.view->lineText(0)), QStringLiteral("plain 0"));
    QCOMPARE(runsText(h.view->lineText(3)), QStringLiteral(" "));
    QCOMPARE(runsText(h.view->lineText(4)), QStringLiteral(" "));
    // An empty line is a blank slot too, never an empty label; the index 2 is clamped to the last line.
    Script s = plainScript(2);
    s.lines[1].clear();
    h.view->setCurrentScript(s);
    QCOMPARE(runsText(h.view->lineText(2)), QStringLiteral(" "));
}

void TestContentView::emptyScriptPrompts_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("styles");   // p past, c current, n next
    const QString blank = QStringLiteral(" ");
    // The prompts are looked up here, when the table is built, and compared later with a view
    // running in English, so the table has to be built in English too.
    QTest::newRow("aligning") << int(AppStage::Kind::aligning)
                              << QStringList{blank, blank, L(L10nKey::promptAligning), blank, blank} << "ppcnp";
    QTest::newRow("recording") << int(AppStage::Kind::recording)
                               << QStringList{blank, L(L10nKey::promptRecordingNow), L(L10nKey::promptSpeakToMic),
                                              L(L10nKey::promptThenTapStop), L(L10nKey::promptAiWillProcess)}
                               << "pncnp";
    // These three stages share one set of prompts, but the error stage needs its own way of being
    // observed, as the test shows.
    for (auto [name, k] : {std::pair{"ready", AppStage::Kind::ready}, std::pair{"playing", AppStage::Kind::playing},
                           std::pair{"error", AppStage::Kind::error}})
        QTest::newRow(name) << int(k)
                            << QStringList{blank, blank, L(L10nKey::promptTapToStart), L(L10nKey::promptSayItOut), blank}
                            << "ppcnp";
}

void TestContentView::emptyScriptPrompts()
{
    QFETCH(int, stage);
    QFETCH(QStringList, texts);
    QFETCH(QString, styles);
    Harness h(plainScript(0));
    // At 720 px the scale is exactly 1, so the three sizes lie well apart and above their floors,
    // and each style can be told by its size alone.
    h.view->resize(620, 720);   // effective size 28: past 14.56, next 16.8
    QStringList seen;
    QString seenStyles;
    auto capture = [&] {
        seen.clear();
        seenStyles.clear();
        for (int i = 0; i < 5; ++i) {
            const StyledText t = h.view->lineText(i);
            seen << t.plainText();
            if (!t.runs.first().hasAttributes) {
                seenStyles += 'p';   // blanks carry no look; the table lists them by their slot's style
                continue;
            }
            const double size = presentationFontSize(t.runs.first().font);
            // Past is what remains when the size is neither the current nor the next one; its own
            // value is not checked.
            seenStyles += std::abs(size - 28) < 1e-6 ? 'c' : std::abs(size - 16.8) < 1e-6 ? 'n' : 'p';
        }
    };
    const auto kind = AppStage::Kind(stage);
    // setStage() with an error returns only after the alert has closed and the stage is ready
    // again, so the slots are captured from inside the alert.
    if (kind == AppStage::Kind::error) {
        h.duringAlert = capture;
        h.view->setStage(AppStage::error(QStringLiteral("e")));
    } else {
        h.view->setStage({kind, 0.2, {}});
        capture();
    }
    QCOMPARE(seen, texts);
    for (int i = 0; i < 5; ++i) {
        // A blank slot is recorded as p whatever its place, so its style is not compared.
        if (texts[i] != QStringLiteral(" "))
            QCOMPARE(seenStyles[i], styles[i]);
    }
    QVERIFY(!h.view->currentRun()->isVisibleTo(h.view.get()));
}

void TestContentView::stageLabel_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("ready") << int(AppStage::Kind::ready) << 0.0 << L(L10nKey::stageReady) << QColor::fromRgbF(1, 1, 1, 0.5f);
    QTest::newRow("recording") << int(AppStage::Kind::recording) << 0.0 << L(L10nKey::stageRecording) << QColor(255, 59, 48);
    QTest::newRow("playing") << int(AppStage::Kind::playing) << 0.0 << L(L10nKey::stagePlaying) << QColor(52, 199, 89);
    QTest::newRow("aligning 0.4") << int(AppStage::Kind::aligning) << 0.4 << L(L10nKey::stageAligning) + " 40%" << QColor(255, 149, 0);
    // Progress is cut to a whole percent and not rounded, so the label does not claim 100% before
    // the work is done.
    QTest::newRow("aligning 0.999 truncates") << int(AppStage::Kind::aligning) << 0.999 << L(L10nKey::stageAligning) + " 99%" << QColor(255, 149, 0);
    QTest::newRow("aligning 0.57") << int(AppStage::Kind::aligning) << 0.57 << L(L10nKey::stageAligning) + " 56%" << QColor(255, 149, 0);
    // Converting NaN to an integer is undefined in C++, so the view has to catch it before the
    // percent is computed; it then shows 0%.
    QTest::newRow("aligning NaN") << int(AppStage::Kind::aligning) << std::nan("") << L(L10nKey::stageAligning) + " 0%" << QColor(255, 149, 0);
}

void TestContentView::stageLabel()
{
    QFETCH(int, stage);
    QFETCH(double, progress);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    Harness h(plainScript(1));
    h.view->setStage({AppStage::Kind(stage), progress, {}});
    // 0.57 * 100 is 56.99999... in binary: truncation, not rounding, gives 56.
    QCOMPARE(h.view->stageLabelText(), text);
    QCOMPARE(h.view->stageLabelColor(), color);
    // The dot takes the label's colour, except in ready, where it is fainter: white at 0.3 against
    // the label's 0.5.
    QCOMPARE(h.view->recDotColor(), stage == int(AppStage::Kind::ready) ? QColor::fromRgbF(1, 1, 1, 0.3f) : color);
}

void TestContentView::errorLabelIsFixedInEveryLanguage()
{
    // English comes last, which leaves the shared language right for the next table's lookups.
    for (Language lang : {Language::zh, Language::ja, Language::en}) {
        L10n::shared().setLanguage(lang);
        Harness h(rhythmScript(1, false));
        QString seen;
        h.duringAlert = [&] { seen = h.view->stageLabelText(); };
        h.view->setStage(AppStage::error(QStringLiteral("e")));
        QCOMPARE(seen, QStringLiteral("ERROR"));
        // The dot after the title marks a script whose map has segments. It is present during an
        // error too, independent of the stage.
        QCOMPARE(h.view->titleLabelText(), QStringLiteral("Rhythm take  \u25CF"));
    }
    Harness plain(plainScript(1));
    QCOMPARE(plain.view->titleLabelText(), QStringLiteral("Plain"));
    // A map without segments is no rhythm: no dot.
    Script s = plainScript(1);
    s.rhythm = RhythmMap();
    plain.view->setCurrentScript(s);
    plain.view->updateStageLabel();
    QCOMPARE(plain.view->titleLabelText(), QStringLiteral("Plain"));
}

void TestContentView::bottomHint_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("hint");
    const int en = int(Language::en);
    // The command key is Ctrl here: the catalog's ⌘ must never reach the screen.
    QTest::newRow("ready, map") << "rhythm" << int(AppStage::Kind::ready) << en
                                << QStringLiteral("Space ▶ Play    Ctrl+E Edit    Ctrl+O Switch script");
    QTest::newRow("ready, lines") << "lines" << int(AppStage::Kind::ready) << en
                                  << QStringLiteral("P Play at a pace    Ctrl+E Edit script    Ctrl+O Switch script");
    QTest::newRow("ready, map, zh") << "rhythm" << int(AppStage::Kind::ready) << int(Language::zh)
                                    << QStringLiteral("空格 ▶ 播放    Ctrl+E 编辑    Ctrl+O 切换稿件");
    QTest::newRow("ready, lines, ja") << "lines" << int(AppStage::Kind::ready) << int(Language::ja)
                                      << QStringLiteral("P ペースで再生    Ctrl+E 原稿を編集    Ctrl+O 原稿を切替");
    // Rows that use L() directly expect the catalog text unchanged, so they hold as long as those
    // texts contain no key symbol that has to be turned into a name.
    QTest::newRow("ready, empty") << "empty" << int(AppStage::Kind::ready) << en << L(L10nKey::hintReadyEmpty);
    QTest::newRow("recording") << "rhythm" << int(AppStage::Kind::recording) << en << L(L10nKey::hintRecording);
    QTest::newRow("aligning") << "empty" << int(AppStage::Kind::aligning) << en << L(L10nKey::hintAligning);
    QTest::newRow("playing") << "rhythm" << int(AppStage::Kind::playing) << en << L(L10nKey::hintPlayingSpeed);
}

void TestContentView::bottomHint()
{
    QFETCH(QString, script);
    QFETCH(int, stage);
    QFETCH(int, language);
    QFETCH(QString, hint);
    // Set before the view is built, so the hint is created in the row's language from the start;
    // languageChangeRelabels() covers switching later.
    L10n::shared().setLanguage(Language(language));
    Harness h(script == "rhythm" ? rhythmScript(2, false) : plainScript(script == "lines" ? 2 : 0));
    // Sets the stage without starting the player. For "playing" the hint is still the one for
    // playing, so a player that has not started does not count as paused.
    h.view->setStage({AppStage::Kind(stage), 0, {}});
    QCOMPARE(h.view->bottomHintText(), hint);
}

void TestContentView::layoutThresholds_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("radius");
    // Below 160 px the radius is a twentieth of the height but at least 6: 129 gives 6.45, 120
    // gives exactly 6, and 90 would give 4.5 and stays at 6.
    QTest::newRow("120") << 120 << 6.0;
    QTest::newRow("90, minimum") << 90 << 6.0;
    QTest::newRow("129") << 129 << 6.45;
    QTest::newRow("130") << 130 << 6.5;
    QTest::newRow("140") << 140 << 7.0;
    QTest::newRow("159") << 159 << 7.95;
    // At 160 px the rule changes in one jump from height / 20, here 8, to a fixed 16.
    QTest::newRow("160") << 160 << 16.0;
    QTest::newRow("200") << 200 << 16.0;
}

// The corners follow the height; the top bar (and its level bar) stays only where the line leaves room.
void TestContentView::layoutThresholds()
{
    QFETCH(int, height);
    QFETCH(double, radius);
    Harness h(plainScript(3));
    // Once the view is shown, resize() delivers its event at once, so the layout can be checked on
    // the following lines.
    h.view->show();
    h.record();
    h.view->resize(620, height);
    QVERIFY(std::abs(h.view->cornerRadius() - radius) < 1e-9);
    // The expectation is taken from the view's own plan and not from a fixed height, so the test
    // checks that bar, opacity and plan agree and leaves the threshold to the plan.
    const bool topBar = h.view->lineStackPlan().topBarShown();
    QCOMPARE(h.view->topBarAlpha(), topBar ? 1.0 : 0.0);
    QCOMPARE(h.view->topBar()->isVisibleTo(h.view.get()), topBar);
    QVERIFY(h.view->lineLabel(2)->isVisibleTo(h.view.get()));
    // Growing again restores the full look.
    h.view->resize(620, 408);
    QCOMPARE(h.view->cornerRadius(), 16.0);
    QCOMPARE(h.view->topBarAlpha(), 1.0);
    QVERIFY(h.view->topBar()->isVisibleTo(h.view.get()));
}

// A script whose lines wrap at 620 points and whose segments carry English words.
Script longWordScript()
{
    Script s(QStringLiteral("Long words"));
    RhythmMap map;
    // Twelve words of one second each fill a segment of 12 s. Adding or removing a word means
    // changing the 12.0 below and the total of 60, or words and segments no longer match.
    const QStringList words{"Hello", "everyone,", "welcome", "to", "the", "show,", "tonight", "we", "talk",
                            "about", "small", "windows"};
    for (int i = 0; i < 5; ++i) {
        s.lines << words.join(QLatin1Char(' '));
        Segment seg;
        seg.index = i;
        seg.startTime = 12.0 * i;
        seg.endTime = 12.0 * i + 12;
        seg.text = s.lines.last();
        QList<Word> list;
        for (int w = 0; w < words.size(); ++w)
            list.append({words[w], seg.startTime + w, seg.startTime + w + 1});
        seg.words = list;
        map.segments.append(seg);
    }
    map.totalDuration = 60;
    s.rhythm = map;
    return s;
}

void TestContentView::shortWindowsKeepLinesClearOfTheControls_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("words");
    for (int height : {120, 140, 200, 230, 260, 300, 340, 408, 900}) {
        QTest::addRow("%d, lines", height) << height << false;
        QTest::addRow("%d, word run", height) << height << true;
    }
}

// The current line is shown at every height; the outer pairs go first, and whatever is shown stays clear
// of the controls that are kept.
void TestContentView::shortWindowsKeepLinesClearOfTheControls()
{
    QFETCH(int, height);
    QFETCH(bool, words);
    Script script = words ? longWordScript() : plainScript(5);
    if (!words) {
        for (QString& line : script.lines)
            line += QStringLiteral(" and a tail long enough to wrap onto a second line of this slot, surely");
    }
    Harness h(script);
    h.view->nextLine();
    h.view->nextLine();   // line 2: all five slots have text
    h.view->show();
    QCOMPARE(h.view->currentRun()->isVisibleTo(h.view.get()), words);
    // Heights at the initial 408 px, kept for the comparison at the end, after the view has been
    // shrunk or enlarged and set back.
    int slotHeights[5];
    for (int i = 0; i < 5; ++i) {
        QVERIFY(h.view->lineLabel(i)->isVisibleTo(h.view.get()));
        slotHeights[i] = h.view->lineLabel(i)->height();
    }
    if (words) {
        // The run's rows fit the slot it covers.
        QVERIFY(h.view->currentRun()->contentHeightForWidth(h.view->currentRun()->width()) <= slotHeights[2]);
        // Makes sure that the words really wrap; with a single row the fit check above would be
        // too easy.
        QVERIFY(h.view->currentRun()->lineRanges().size() >= 2);
    }

    h.view->resize(620, height);
    // Read after the resize, because the plan belongs to the current height, and used only up to
    // the next resize.
    const LineStackPlan& plan = h.view->lineStackPlan();
    QList<QRect> controls;
    // Only controls the plan keeps can be in the way. A hidden one still has a geometry, which
    // would report overlaps nobody sees.
    if (plan.controlBarShown())
        controls << h.view->controlBar()->geometry();
    if (plan.hintShown())
        controls << h.view->bottomHintGeometry();
    if (plan.topBarShown())
        controls << h.view->topBar()->geometry() << h.view->toolbar()->geometry();

    QSet<int> shown;
    QList<QRect> drawn;
    for (int i = 0; i < 5; ++i) {
        if (h.view->lineLabel(i)->isVisibleTo(h.view.get())) {
            shown.insert(i);
            drawn << h.view->lineLabel(i)->geometry();
        }
    }
    // The current line always; the pairs around it whole or not at all, the inner pair first.
    QVERIFY(shown == QSet<int>({2}) || shown == QSet<int>({1, 2, 3}) || shown == QSet<int>({0, 1, 2, 3, 4}));
    const bool runShown = h.view->currentRun()->isVisibleTo(h.view.get());
    QCOMPARE(runShown, words);
    if (runShown) {
        const WordRunView* run = h.view->currentRun();
        QCOMPARE(run->contentsRect().translated(run->pos()), h.view->lineLabel(2)->geometry());
        // The run's widget is wider than the slot, so its full geometry has to clear the controls
        // as well, not just the part over the label.
        drawn << run->geometry();
    }
    for (const QRect& r : drawn) {
        // arg() fills the lowest open markers, so %1 and %2 are set here and %3 and %4 below.
        // QRect::bottom() is the last row inside, hence the + 1 to print the edge.
        const QString where = QStringLiteral("%1..%2 outside %3..%4").arg(r.top()).arg(r.bottom() + 1);
        QVERIFY2(r.top() >= plan.band.top() && r.bottom() <= plan.band.bottom(),
                 qPrintable(where.arg(plan.band.top()).arg(plan.band.bottom() + 1)));
        for (const QRect& c : controls)
            QVERIFY(!r.intersects(c));
    }
    if (height >= 408)
        QCOMPARE(shown.size(), 5);

    // Growing back brings every slot and the run back where they were.
    h.view->resize(620, 408);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(h.view->lineLabel(i)->isVisibleTo(h.view.get()));
        // Equal heights show that hiding and showing slots leaves nothing behind in the layout.
        QCOMPARE(h.view->lineLabel(i)->height(), slotHeights[i]);
    }
    QCOMPARE(h.view->currentRun()->isVisibleTo(h.view.get()), words);
}

void TestContentView::textRemadeOnlyAfterRealHeightChange()
{
    Harness h(plainScript(3));
    h.view->show();
    h.view->resize(620, 400);
    auto shownSize = [&] { return presentationFontSize(h.view->lineText(2).runs.first().font); };
    const double at400 = shownSize();
    QVERIFY(std::abs(at400 - effectiveFontSizeFor(28, 400)) < 1e-6);
    h.view->resize(620, 405);
    QCOMPARE(shownSize(), at400);
    h.view->resize(620, 394);   // 6 below the last re-make: still not more than 6
    QCOMPARE(shownSize(), at400);
    h.view->resize(620, 407);
    QVERIFY(std::abs(shownSize() - effectiveFontSizeFor(28, 407)) < 1e-6);
}

void TestContentView::levelFill_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<double>("width");
    // The bar is 120 px wide and the level is a share of it, so 0.5 gives 60. Values outside 0 to
    // 1 are cut to the nearer end.
    QTest::newRow("half") << 0.5f << 60.0;
    QTest::newRow("zero") << 0.0f << 0.0;
    QTest::newRow("full") << 1.0f << 120.0;
    QTest::newRow("over") << 3.0f << 120.0;
    QTest::newRow("negative") << -0.5f << 0.0;
    QTest::newRow("NaN") << std::nanf("") << 0.0;
    // Infinity is not treated as a very loud level: anything that is not a finite number empties
    // the bar, while 3.0 above fills it.
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 0.0;
}

void TestContentView::levelFill()
{
    QFETCH(float, level);
    QFETCH(double, width);
    Harness h(plainScript(1));
    h.record();
    // The level bar and the progress bar take turns: the first shows while recording, the second
    // while playing.
    QCOMPARE(h.view->levelBarAlpha(), 1.0);
    QCOMPARE(h.view->progressBarAlpha(), 0.0);
    // Calls the recorder's level callback directly, so the fill does not depend on a sound device.
    h.view->recorder().onLevel(level);
    QCOMPARE(h.view->levelFillWidth(), width);
}

void TestContentView::ticksMoveLinesAndProgress()
{
    Harness h(rhythmScript(3, true));   // total 6 s, two words per segment
    h.view->primaryAction();
    QCOMPARE(h.view->progressBarAlpha(), 1.0);
    QCOMPARE(h.view->currentRun()->mode(), WordRunView::Mode::tracking);
    h.clock->now += 1.5;   // segment 0, word 1
    h.view->playback().tick();
    QCOMPARE(h.view->currentIndex(), 0);
    QCOMPARE(h.view->currentWordIndex(), 1);
    QCOMPARE(h.view->currentRun()->currentIdx(), 1);
    // The progress bar is 120 px wide: 1.5 s of 6 s is a quarter, which is 30. At 3 s it is half,
    // the 60 checked below.
    QCOMPARE(h.view->progressFillWidth(), 30.0);
    h.clock->now += 1.5;   // segment 1, word 0
    h.view->playback().tick();
    QCOMPARE(h.view->currentIndex(), 1);
    QCOMPARE(runsText(h.view->lineText(1)), QStringLiteral("line 0"));
    QCOMPARE(h.view->progressFillWidth(), 60.0);
    // Stopping has to take the word run out of tracking and hide the progress bar, and not just
    // halt the player.
    h.view->primaryAction();
    QCOMPARE(h.view->currentRun()->mode(), WordRunView::Mode::idle);
    QCOMPARE(h.view->progressBarAlpha(), 0.0);
}

void TestContentView::breathingDotFollowsSetting()
{
    // Written before the view is built, which reads it on its own. A change made later is followed
    // by applySettings().
    UserSettings::shared().setBreathingDot(false);
    Harness h(plainScript(1));
    h.view->show();
    QVERIFY(!h.view->isRecDotBreathing());
    UserSettings::shared().setBreathingDot(true);
    h.view->applySettings();
    QVERIFY(h.view->isRecDotBreathing());
    UserSettings::shared().setBreathingDot(false);
    h.view->applySettings();
    QVERIFY(!h.view->isRecDotBreathing());

    // Repeats the first case with the setting on, to show that a new view starts breathing without
    // a call to applySettings().
    UserSettings::shared().setBreathingDot(true);
    Harness on(plainScript(1));
    on.view->show();
    QVERIFY(on.view->isRecDotBreathing());
}

void TestContentView::languageChangeRelabels()
{
    Harness h(plainScript(0));
    h.view->setStage(AppStage::recording());
    // Nothing is called on the view after this, so it has to hear of the change and redo its
    // labels, prompt and tooltips before setLanguage() returns.
    L10n::shared().setLanguage(Language::ja);
    QCOMPARE(h.view->stageLabelText(), L(L10nKey::stageRecording));
    QCOMPARE(h.view->bottomHintText(), L(L10nKey::hintRecording));
    QCOMPARE(runsText(h.view->lineText(2)), L(L10nKey::promptSpeakToMic));
    QCOMPARE(h.view->toolButton(1)->toolTip(), QStringLiteral("原稿を編集  Ctrl+E"));
    QCOMPARE(h.view->toolButton(2)->toolTip(), QStringLiteral("原稿を切替  Ctrl+O"));
    // Offscreen nothing can hide the window: the button says so in the new language.
    QCOMPARE(h.view->toolButton(3)->toolTip(), L(L10nKey::tooltipCaptureUnavailable));
    QCOMPARE(h.view->toolButton(4)->toolTip(), QStringLiteral("環境設定  Ctrl+,"));
    L10n::shared().setLanguage(Language::en);
    QCOMPARE(h.view->toolButton(0)->toolTip(), QStringLiteral("New Script"));
    QCOMPARE(h.view->toolButton(1)->toolTip(), QStringLiteral("Edit script  Ctrl+E"));
    QCOMPARE(runsText(h.view->lineText(2)), QStringLiteral("Just speak into the mic"));
}

void TestContentView::captureToggle()
{
    // Writes out what earlier tests logged, so that the file size taken next marks where this
    // test's entries begin.
    LumoraLogger::shared().flush();
    QFile log(LumoraLogger::logPath());
    const qint64 start = log.exists() ? log.size() : 0;

    Harness h(plainScript(1));
    ToolbarMiniButton* b = h.view->toolButton(3);
    // Offscreen the window cannot be hidden: the wish is shown as unavailable, never as "hidden".
    const CaptureButtonLook unavailable = captureButtonLook(CaptureExclusion::shared().state(), false);
    // The offscreen platform gives the fixed outcome that the checks below build on; where hiding
    // works, the button would look different.
    QCOMPARE(CaptureExclusion::shared().state().outcome, CaptureProtectionState::Outcome::unavailable);
    QCOMPARE(b->symbol(), QStringLiteral("eye.trianglebadge.exclamationmark"));
    QCOMPARE(b->toolTip(), platformKeyText(L(L10nKey::tooltipCaptureUnavailable)));
    QCOMPARE(b->contentTint(), unavailable.tint);
    // Allowing capture needs no support from the platform, so the button then shows the plain
    // visible look and no warning.
    b->click();
    QVERIFY(UserSettings::shared().allowScreenCapture());
    QCOMPARE(b->symbol(), QStringLiteral("eye"));
    QCOMPARE(b->toolTip(), QStringLiteral("Capture protect: visible"));
    QCOMPARE(b->contentTint(), QColor::fromRgbF(1, 1, 1, 0.55f));
    // The second click stores the wish for protection again, though it cannot be met, so the
    // warning symbol comes back.
    b->click();
    QVERIFY(!UserSettings::shared().allowScreenCapture());
    QCOMPARE(b->symbol(), QStringLiteral("eye.trianglebadge.exclamationmark"));

    LumoraLogger::shared().flush();
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Skips the entries written before this test, which may contain the same messages.
    log.seek(start);
    const QString tail = QString::fromUtf8(log.readAll());
    // One entry per click. The log speaks of protection, the setting of allowing capture, so the
    // first click, which allows it, is logged as off and the second as on.
    QCOMPARE(tail.count(QStringLiteral("[capture] protection wanted from the toolbar: ")), 2);
    QVERIFY(tail.indexOf(QStringLiteral("toolbar: off")) < tail.indexOf(QStringLiteral("toolbar: on")));
    QVERIFY(!tail.contains(QStringLiteral("hidden")));
}

// Makes the main function that creates the application and runs the test class. The .moc include
// below is needed because a class with Q_OBJECT is defined in this source file; without it the
// class's meta-object code would be missing at link time.
QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
