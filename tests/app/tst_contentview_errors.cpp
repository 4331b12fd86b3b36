/*
 * Checks what the user is told when a take can't be recorded or recognized: the notice line, the
 * alerts and the way from each to the right settings. Harness replaces the view's hooks for
 * recognizer choice, microphone permission, sound probing and alerts, and records what reaches
 * them. Tests then press the primary action or hand the recorder a finished take, and read the
 * recorded strings and the view's stage. Two cases go further and use the actual message box or
 * start a small script through PATH in place of the desktop's sound settings. Hooks must be in
 * place before the action, since they are what it calls.
 */
#include "app/NoticeLine.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "speech/RecordingService.h"
#include "windows/PreferencesContent.h"
#include "windows/PreferencesWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Lets these types travel through QTest's data columns and QFETCH, which store values as QVariant.
Q_DECLARE_METATYPE(L10nKey)
Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(SoundInputProblem)

namespace {

// Leaves the given script as the store's sole content. The list is copied first, because remove()
// changes the store during the loop.
void setStore(const Script& script)
{
    ScriptStore& store = ScriptStore::shared();
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    store.save(script);
}

// Completes at once with the outcome it was given.
class AnsweringTranscriber : public Transcriber {
public:
    explicit AnsweringTranscriber(Outcome outcome) : m_outcome(std::move(outcome)) {}
    // Calls back before returning, so the view gets the outcome while it is still inside its own
    // call to transcribe().
    void transcribe(const QUrl&, Progress, Completion completion) override { completion(m_outcome); }

private:
    Outcome m_outcome;
};

// A view whose surroundings are answered from the fields below. The hooks read the fields when
// called, so a test can change `choice`, `grant` or `problem` between two actions.
struct Harness {
    std::unique_ptr<VedudedContentView> view;
    std::optional<RecognizerChoice::Decision> choice;   // absent: the real choice
    int permissionRequests = 0;
    bool grant = true;
    SoundInputProblem problem = SoundInputProblem::none;
    int speechPreferencesOpened = 0;
    QStringList alerts;    // "title|text"
    QStringList actions;   // "title|text|action"

    enum class Alerts { recorded, real };

    explicit Harness(const Script& script, Alerts alerts = Alerts::recorded)
    {
        // The store is filled before the view is created, so the view starts with this script.
        setStore(script);
        view = std::make_unique<VedudedContentView>();
        view->resize(620, 408);
        view->chooseRecognizer = [this](const QStringList& lines) {
            return choice ? *choice : RecognizerChoice::forScript(lines);
        };
        view->requestMicrophonePermission = [this](std::function<void(bool)> done) {
            // The count shows how far an action got: still 0 means it was refused before the
            // microphone was asked for. The answer is given at once, inside the call.
            ++permissionRequests;
            done(grant);
        };
        view->probeSoundInput = [this] { return problem; };
        view->presentSpeechPreferences = [this] { ++speechPreferencesOpened; };
        // Leaves the view's default alert hooks in place, so message boxes really open; `alerts`
        // and `actions` then stay empty unless a test fills them.
        if (alerts == Alerts::real)
            return;
        view->showAlert = [this](const QString& title, const QString& text) { this->alerts << title + '|' + text; };
        view->offerAction = [this](const QString& title, const QString& text, const QString& action) {
            actions << title + '|' + text + '|' + action;
            // Answers as if the button had been pressed, so the offered action is carried out too.
            return true;
        };
    }
};

// A stand-in for the desktop's sound settings on PATH: it writes its arguments to a file.
struct FakeSoundSettings {
    QTemporaryDir dir;
    QByteArray oldPath = qgetenv("PATH");

    // With `present` false the folder stays empty, so a search of PATH finds no such program in
    // it.
    explicit FakeSoundSettings(bool present)
    {
        if (present) {
            QFile program(dir.filePath(QStringLiteral("gnome-control-center")));
            program.open(QIODevice::WriteOnly);
            // The script writes to "ran" in its own folder, found through $0, whatever the working
            // directory is. Started with the argument sound, it leaves the line "sound" there.
            program.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran\"\n");
            // Closed before anything runs it: the text has to be on disk, and Linux refuses to
            // execute a file that is still open for writing.
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the stand-in's folder and the system's: neither settings program is installed there.
        qputenv("PATH", dir.path().toLocal8Bit() + ":/usr/bin:/bin");
    }
    // PATH belongs to the whole process, so it is put back for the tests that follow.
    ~FakeSoundSettings() { qputenv("PATH", oldPath); }
    // Empty until the program has run, so callers can poll it.
    QString ranWith() const
    {
        QFile f(dir.filePath(QStringLiteral("ran")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
};

} // namespace

class TestContentViewErrors : public QObject {
    Q_OBJECT

private slots:
    void init() { L10n::shared().setLanguage(Language::en); }

    // No recognizer for this script: nothing is recorded, and the notice leads to the speech settings.
    void refusedBeforeTheTake_data()
    {
        // `refusal` is the reason given by the recognizer choice, expected as the tooltip;
        // `notice` is the sentence expected on the line itself.
        QTest::addColumn<Language>("language");
        QTest::addColumn<L10nKey>("refusal");
        QTest::addColumn<L10nKey>("notice");
        QTest::newRow("zh, Chinese without credentials") << Language::zh << L10nKey::asrChineseNeedsCloud << L10nKey::takeNoRecognizer;
        QTest::newRow("en, cloud chosen without credentials") << Language::en << L10nKey::asrCloudNeedsCredentials << L10nKey::takeNoRecognizer;
        QTest::newRow("ja, on-device for Japanese") << Language::ja << L10nKey::asrLocalEnglishOnly << L10nKey::takeLocalEnglishOnly;
        QTest::newRow("en, on-device not installed") << Language::en << L10nKey::asrLocalUnavailable << L10nKey::takeLocalUnavailable;
    }

    void refusedBeforeTheTake()
    {
        QFETCH(Language, language);
        QFETCH(L10nKey, refusal);
        QFETCH(L10nKey, notice);
        L10n::shared().setLanguage(language);
        Harness h(Script(QStringLiteral("稿"), {QStringLiteral("大家好")}));
        // No engine plus a reason is a refusal. The hook ignores the script's text, so the same
        // Chinese line serves all the rows.
        h.choice = RecognizerChoice::Decision{std::nullopt, refusal, RecognizerChoice::TakeLanguage::chinese};
        h.view->primaryAction();
        QCoreApplication::processEvents();
        QCOMPARE(h.permissionRequests, 0);
        QVERIFY(h.view->stage().is(AppStage::Kind::ready));
        QVERIFY(h.alerts.isEmpty());
        NoticeLine* line = h.view->noticeLine();
        QVERIFY(line->isShowing());
        QCOMPARE(line->text(), L(notice));
        QCOMPARE(line->actionTitle(), L(L10nKey::noticeSpeechSettings));
        QCOMPARE(line->toolTip(), L(refusal));

        // Sent again in the language chosen next.
        L10n::shared().setLanguage(language == Language::ja ? Language::zh : Language::ja);
        // L() now answers in the other language (Chinese after a Japanese row, Japanese after the
        // rest), so this holds only if the visible notice was translated again.
        QCOMPARE(line->text(), L(notice));
        QCOMPARE(line->actionTitle(), L(L10nKey::noticeSpeechSettings));

        line->actionButton()->click();
        QCOMPARE(h.speechPreferencesOpened, 1);
        QVERIFY(!line->isShowing());

        // Once a recognizer can take it, the take starts and an old notice goes.
        h.view->primaryAction();
        // The button has closed the notice, so a second refusal brings it back; otherwise there
        // would be nothing for the accepted take to clear.
        QVERIFY(line->isShowing());
        h.choice = RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, std::nullopt, {}};
        h.view->primaryAction();
        // The first request in the whole test: both refusals stopped short of it.
        QTRY_COMPARE(h.permissionRequests, 1);
        QVERIFY(!line->isShowing());
    }

    // The real choice: a Chinese script and no credentials (none here) is refused before recording.
    void realChoiceRefusesChineseWithoutCredentials()
    {
        // `choice` is left empty, so the harness passes the script to
        // RecognizerChoice::forScript().
        Harness h(Script(QStringLiteral("稿"), {QStringLiteral("大家好，今天聊聊提词器。")}));
        h.view->primaryAction();
        QCoreApplication::processEvents();
        QCOMPARE(h.permissionRequests, 0);
        QCOMPARE(h.view->noticeLine()->text(), L(L10nKey::takeNoRecognizer));
        // The explanation has to name the settings tab by the label it carries in the interface.
        QVERIFY(h.view->noticeLine()->toolTip().contains(L(L10nKey::prefsTabASR)));
    }

    void speechSettingsOpenOnTheirTab()
    {
        VedudedContentView view;
        // This view has no harness, so the call runs the default hook and opens the actual window.
        view.presentSpeechPreferences();
        PreferencesWindow* window = PreferencesWindow::current();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->content()->currentTab, PreferencesContent::speechTab);
        QCOMPARE(window->content()->tabButtons.value(PreferencesContent::speechTab)->text(), L(L10nKey::prefsTabASR));
        // The button's label and the page are checked separately, since a selected tab doesn't
        // prove that its page is shown.
        QVERIFY(window->content()->tabViews.value(PreferencesContent::speechTab)->isVisibleTo(window));
        // Closed here so that the window doesn't stay open during later tests.
        window->close();
    }

    // The real client without credentials: the alert names this program's preferences, never another program.
    void noCredentialsNamesThePreferences()
    {
        // The wording checked at the end is a Chinese literal, so the language is fixed.
        L10n::shared().setLanguage(Language::zh);
        Harness h(Script(QStringLiteral("稿"), {QStringLiteral("大家好")}));
        // Cloud is accepted here although there are no credentials, and makeTranscriber is left
        // alone; the error therefore comes from the recognizer itself, not from the check before
        // recording.
        h.choice = RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, std::nullopt, {}};
        // Adds the stage's details as a third part. The expected string ends in a bar with nothing
        // after it, so those details must be empty. Returning false declines the retry.
        h.view->offerRetry = [&h](const QString& title, const QString& text) {
            h.alerts << title + '|' + text + '|' + h.view->stage().details;
            return false;
        };
        const QString take = QDir(ScriptStore::shared().recordingsDir()).filePath(QStringLiteral("take.wav"));
        QFile f(take);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(48000, '\x01'));
        // Closed before the take is reported, so the bytes are in the file when it is opened for
        // recognition.
        f.close();
        h.view->recorder().onStateChange(RecordingService::State::finished(QUrl::fromLocalFile(take), 2));
        QTRY_COMPARE(h.alerts.size(), 1);
        QCOMPARE(h.alerts.first(), L(L10nKey::alertAsrFailed) + '|' + L(L10nKey::asrCloudNeedsCredentials) + '|');
        QVERIFY(h.alerts.first().contains(QStringLiteral("偏好设置 → 语音识别")));
        QVERIFY(!h.alerts.first().contains(QStringLiteral("Kestrelnote")));
    }

    // The real box: the title once, the sentence in the interface language, the technical text under details.
    void failedRecognitionAlert_data()
    {
        QTest::addColumn<Language>("language");
        QTest::newRow("zh") << Language::zh;
        QTest::newRow("en") << Language::en;
        QTest::newRow("ja") << Language::ja;
    }

    void failedRecognitionAlert()
    {
        QFETCH(Language, language);
        L10n::shared().setLanguage(language);
        Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}), Harness::Alerts::real);
        h.choice = RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, std::nullopt, {}};
        Transcriber::Outcome outcome;
        // The sentence is in the row's language and the technical text stays as it is; the box has
        // to keep the two apart.
        outcome.errorDescription = L(L10nKey::netTlsRefused);
        outcome.errorDetails = QStringLiteral("SSL handshake failed: The certificate is self-signed");
        // Captures a copy of the outcome, so the hook can be called more than once.
        h.view->makeTranscriber = [outcome](RecognizerChoice::Engine, const ASRCredentials&) {
            return std::make_unique<AnsweringTranscriber>(outcome);
        };
        QString title, text, details, showLabel, hideLabel, okLabel;
        QTimer poll;
        // The box blocks the code that opened it; the timer fires inside its nested event loop and
        // works it from there.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // `title` is null until a box has been read, so later ticks leave everything as it
            // was.
            if (!box || !title.isNull())
                return;
            // Everything is read before OK is clicked, since the box may be gone afterwards.
            title = box->text();
            text = box->informativeText();
            details = box->detailedText();
            okLabel = box->button(QMessageBox::Ok)->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == L(L10nKey::alertShowDetails)) {
                    showLabel = b->text();
                    // The same button changes its label when the details open, so its text is read
                    // again after the click, with a round of events in between.
                    b->click();
                    QCoreApplication::processEvents();
                    hideLabel = b->text();
                }
            }
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(10);
        const QString take = QDir(ScriptStore::shared().recordingsDir()).filePath(QStringLiteral("take.wav"));
        QFile f(take);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(48000, '\x01'));
        f.close();
        h.view->recorder().onStateChange(RecordingService::State::finished(QUrl::fromLocalFile(take), 2));
        QTRY_VERIFY(!title.isNull());
        // A title means that the box appeared; being ready again means that closing it let the
        // view finish.
        QTRY_VERIFY(h.view->stage().is(AppStage::Kind::ready));
        QCOMPARE(title, L(L10nKey::alertAsrFailed));
        QCOMPARE(text, L(L10nKey::netTlsRefused));
        QCOMPARE(details, outcome.errorDetails);
        QCOMPARE(okLabel, L(L10nKey::dialogOK));
        QCOMPARE(showLabel, L(L10nKey::alertShowDetails));
        QCOMPARE(hideLabel, L(L10nKey::alertHideDetails));
    }

    // What the sound server reports decides the alert; its button starts the desktop's sound settings.
    void microphoneAlerts_data()
    {
        // `granted` and `problem` are set apart: the first two rows fail with the permission
        // refused, while a muted source is reported although the permission was given.
        QTest::addColumn<bool>("granted");
        QTest::addColumn<SoundInputProblem>("problem");
        QTest::addColumn<bool>("settingsProgram");
        QTest::addColumn<L10nKey>("text");
        QTest::newRow("no sound server") << false << SoundInputProblem::noSoundServer << true << L10nKey::micNoSoundServer;
        QTest::newRow("no input device") << false << SoundInputProblem::noInputDevice << true << L10nKey::micNoInputDevice;
        QTest::newRow("muted source") << true << SoundInputProblem::muted << true << L10nKey::micMuted;
        QTest::newRow("muted, no settings program: no button") << true << SoundInputProblem::muted << false << L10nKey::micMuted;
    }

    void microphoneAlerts()
    {
        QFETCH(bool, granted);
        QFETCH(SoundInputProblem, problem);
        QFETCH(bool, settingsProgram);
        QFETCH(L10nKey, text);
        // PATH is changed before the view acts, so the search for a settings program already sees
        // this folder.
        FakeSoundSettings settings(settingsProgram);
        Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}));
        h.choice = RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, std::nullopt, {}};
        h.grant = granted;
        h.problem = problem;
        h.view->primaryAction();
        // Counts both lists together, because which of them gets the alert depends on the settings
        // program; exactly one alert may appear.
        QTRY_COMPARE(h.alerts.size() + h.actions.size(), 1);
        const QString shown = L(L10nKey::alertMicTitle) + '|' + L(text);
        if (settingsProgram) {
            QCOMPARE(h.actions.first(), shown + '|' + L(L10nKey::micOpenSoundSettings));
            // The program runs as a separate process, so its output file appears some time after
            // the click.
            QTRY_COMPARE(settings.ranWith(), QStringLiteral("sound"));
        } else {
            QCOMPARE(h.alerts.first(), shown);
        }
        QVERIFY(h.view->stage().is(AppStage::Kind::ready));
        // Neither alert may leave a recording running behind it.
        QVERIFY(h.view->recorder().state().is(RecordingService::State::Kind::idle));
    }
};

QTEST_MAIN(TestContentViewErrors)
#include "tst_contentview_errors.moc"
