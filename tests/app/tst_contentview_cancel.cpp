// Escape during an alignment, and trying the recognition again on the same recording.
#include "app/CommandSet.h"
#include "app/MainMenu.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/RecordingService.h"
#include "speech/ScriptAligner.h"
#include "support/LogTail.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// A recognizer answered by hand; it counts the cancels it was sent.
class ScriptedTranscriber : public Transcriber {
public:
    // Held through a shared_ptr by both the harness and the recognizer, so the counters and the
    // stored callbacks outlive a recognizer that the view has dropped. That is what lets a test
    // report a result after the cancel.
    struct Shared {
        int made = 0;
        int cancels = 0;
        QList<QUrl> audioURLs;
        Progress progress;
        Completion completion;
    };
    explicit ScriptedTranscriber(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    // Stores the two callbacks and answers nothing, so a pass stays open until the test calls them
    // itself.
    void transcribe(const QUrl& audioURL, Progress progress, Completion completion) override
    {
        m_shared->audioURLs << audioURL;
        m_shared->progress = std::move(progress);
        m_shared->completion = std::move(completion);
    }
    // Leaves progress and completion in place; a cancelled pass can still be made to report late.
    void cancel() override { ++m_shared->cancels; }

private:
    std::shared_ptr<Shared> m_shared;
};

// Empties the shared store and fills it with just these scripts, so leftovers of an earlier test
// don't count.
void setStore(const QList<Script>& scripts)
{
    ScriptStore& store = ScriptStore::shared();
    // The list is copied first, because remove() changes the store while the loop runs.
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    // Walks backwards: for {A, B}, B is saved first and A last.
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it)
        store.save(*it);
}

// A recognition result whose single word, from 0 to 1 s, is the one line of the scripts used here.
QList<Segment> oneSegment()
{
    Segment s;
    s.text = QStringLiteral("hello");
    s.startTime = 0;
    s.endTime = 1;
    s.words = QList<Word>{{QStringLiteral("hello"), 0, 1}};
    return {s};
}

// Puts hooks on a view so that its alerts, recognizer choice and recognizer are answered by the
// test. The hooks capture `this`, so a harness must stay at one address and be alive whenever the
// view calls them.
struct Harness {
    std::shared_ptr<ScriptedTranscriber::Shared> client = std::make_shared<ScriptedTranscriber::Shared>();
    std::unique_ptr<VedudedContentView> view;
    QStringList alerts;        // plain error alerts
    QStringList retryAlerts;   // failed-alignment alerts with the retry button
    bool chooseRetry = false;
    QString takePath;
    QUrl takeURL;

    // With `existing`, the hooks go onto that view and `view` stays null. Callers then pass the
    // same view to finishTake(), because v() returns null.
    explicit Harness(const Script& script, VedudedContentView* existing = nullptr)
    {
        setStore({script});
        if (!existing)
            view = std::make_unique<VedudedContentView>();
        VedudedContentView* v = existing ? existing : view.get();
        v->showAlert = [this](const QString& text, const QString& info) { alerts << text + '|' + info; };
        v->offerRetry = [this](const QString& text, const QString& info) {
            retryAlerts << text + '|' + info;
            // The answer is used up when given: a retry that fails as well gets false, so one
            // "yes" can't turn into an endless chain of passes.
            return std::exchange(chooseRetry, false);
        };
        v->chooseRecognizer = [](const QStringList&) {
            return RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, {}, {}};
        };
        v->makeTranscriber = [this](RecognizerChoice::Engine, const ASRCredentials&) -> std::unique_ptr<Transcriber> {
            ++client->made;
            // Forgets the previous pass's callback. Without this, waitForPass(2) could succeed on
            // the first pass's completion before the second recognizer has been asked to
            // transcribe.
            client->completion = nullptr;
            return std::make_unique<ScriptedTranscriber>(client);
        };
        // A fresh UUID gives each harness its own take, so a file left by one test can't satisfy
        // another's existence check.
        takePath = QDir(ScriptStore::shared().recordingsDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".wav");
        takeURL = QUrl::fromLocalFile(takePath);
        QFile f(takePath);
        // The scripted recognizer doesn't read these bytes, but the tests depend on the file being
        // there, so a short write ends the run at once.
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(48000, '\x01')) != 48000)
            qFatal("cannot write the take");
    }
    VedudedContentView* v() const { return view.get(); }

    // Reports a finished 1.5 s take straight through the recorder's callback, with no microphone
    // involved, and waits for the recognizer. It expects pass number 1, so it fits once per
    // harness; later passes are awaited with waitForPass().
    bool finishTake(VedudedContentView* target = nullptr)
    {
        (target ? target : v())->recorder().onStateChange(RecordingService::State::finished(takeURL, 1.5));
        return waitForPass(1);
    }
    // Runs the event loop until exactly `made` recognizers exist and the newest has its callback.
    // The count must match exactly, so an unexpected extra pass makes this time out and return
    // false.
    bool waitForPass(int made) { return QTest::qWaitFor([&] { return client->made == made && client->completion; }); }
};

} // namespace

class TestContentViewCancel : public QObject {
    Q_OBJECT

private slots:
    // Qt derives its default settings and data locations from these names, so they are set before
    // a test touches the shared store or settings.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Lumora");
        QCoreApplication::setOrganizationDomain("lumora.ai");
        QCoreApplication::setApplicationName("Veduded");
    }
    // Runs before each test function and data row. Some tests compare English text, and
    // retryWhenTheTakeIsGone() leaves the language at Japanese.
    void init() { L10n::shared().setLanguage(Language::en); }

    void cancelEndsTheAlignment_data();
    void cancelEndsTheAlignment();
    void cancelBeforeThePassStarted();
    void failedAlignmentOffersToTryAgain_data();
    void failedAlignmentOffersToTryAgain();
    void retryAfterACancel();
    void retryWhenTheTakeIsGone();
    void menuItemFollowsTheKeptTake();
    void realRetryBox();
};

// Escape, the view's operation and the command all abandon the pass: ready at once, the take kept, a log
// line, and whatever the recognizer says afterwards changes nothing.
void TestContentViewCancel::cancelEndsTheAlignment_data()
{
    // `how` picks the way of cancelling, `lateSuccess` whether the recognizer afterwards reports a
    // result or an error.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("lateSuccess");
    QTest::newRow("Escape, late result") << "escape" << true;
    QTest::newRow("Escape, late failure") << "escape" << false;
    QTest::newRow("cancel(), late result") << "method" << true;
    QTest::newRow("command, late failure") << "command" << false;
}

void TestContentViewCancel::cancelEndsTheAlignment()
{
    QFETCH(QString, how);
    QFETCH(bool, lateSuccess);
    const Script original(QStringLiteral("Kept"), {QStringLiteral("hello")});

    std::unique_ptr<VedudedApp> app;
    VedudedContentView* view = nullptr;
    std::unique_ptr<Harness> h;
    // The command needs a whole app around the view. The other two ways work on a bare view owned
    // by the harness.
    if (how == "command") {
        setStore({original});
        UserSettings::shared().setHasSeenWelcome(true);
        app = std::make_unique<VedudedApp>();
        // These hooks are replaced before the launch, so nothing in it can end the test process or
        // ask for the real microphone.
        app->terminate = [] {};
        app->microphonePermissionStatus = [] { return QStringLiteral("未询问"); };
        app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
        app->applicationDidFinishLaunching();
        view = app->contentView();
        QVERIFY(view);
        h = std::make_unique<Harness>(original, view);
    } else {
        h = std::make_unique<Harness>(original);
        view = h->v();
    }
    // The state to compare with after the late report.
    const Script before = view->currentScript();
    QVERIFY(h->finishTake(view));
    h->client->progress(0.1);
    // Waits rather than compares once, so the check holds whether progress arrives directly or
    // through the event queue.
    QTRY_COMPARE(view->stage().kind, AppStage::Kind::aligning);
    QVERIFY(!view->canRetryLastTake());

    LogTail log;
    if (how == "escape") {
        // sendEvent() delivers the key before it returns, so the stage can be checked without
        // running the event loop.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
    } else if (how == "method") {
        view->cancel();
    } else {
        QVERIFY(app->commands().trigger(Command::cancel, CommandSource::test));
    }
    // A plain compare on purpose: the view has to be ready by the time the cancel returns, not
    // some turns later.
    QCOMPARE(view->stage().kind, AppStage::Kind::ready);
    QCOMPARE(h->client->cancels, 1);
    QVERIFY(QFile::exists(h->takePath));
    QVERIFY2(log.text().contains(QStringLiteral("[ASR] cancelled by the user; take kept: ") + h->takeURL.fileName()),
             qPrintable(log.text()));

    // The recognizer's late reports: progress, then a result or a failure.
    h->client->progress(0.9);
    // These are the abandoned pass's own callbacks, still held in the shared state.
    if (lateSuccess)
        h->client->completion({oneSegment(), std::nullopt});
    else
        h->client->completion({{}, QStringLiteral("对齐超时（60s 未完成）")});
    // Gives queued deliveries time to arrive. Without the wait, the checks below could pass merely
    // because nothing had been handled yet.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(view->stage().kind, AppStage::Kind::ready);
    // In the late-success rows the result carries a segment, so accepting it would show up here as
    // a new rhythm.
    QCOMPARE(view->currentScript().rhythm, before.rhythm);
    QCOMPARE(view->currentScript().lines, before.lines);
    QVERIFY(h->alerts.isEmpty());
    QVERIFY(h->retryAlerts.isEmpty());
    QVERIFY(view->canRetryLastTake());
    if (how == "command")
        QVERIFY(app->commands().isEnabled(Command::retryLastTake));
}

// A cancel in the same turn as the take's end: the pass never starts, no recognizer is made.
void TestContentViewCancel::cancelBeforeThePassStarted()
{
    Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}));
    // Set by hand, so that cancel() finds an alignment to abandon although no recognizer has
    // started.
    h.v()->setStage(AppStage::aligning(0));
    h.v()->recorder().onStateChange(RecordingService::State::finished(h.takeURL, 1.5));
    // No event loop turn lies between the finished take and this call, which is the case under
    // test; the wait that follows would let a deferred start run.
    h.v()->cancel();
    QTest::qWait(50);
    QCOMPARE(h.client->made, 0);
    QCOMPARE(h.v()->stage().kind, AppStage::Kind::ready);
    QVERIFY(h.v()->canRetryLastTake());
}

void TestContentViewCancel::failedAlignmentOffersToTryAgain_data()
{
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("try again") << true;
    QTest::newRow("OK") << false;
}

// The failure alert offers the same recording again; choosing it runs a second pass on the same file.
void TestContentViewCancel::failedAlignmentOffersToTryAgain()
{
    QFETCH(bool, tryAgain);
    Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}));
    QVERIFY(h.finishTake());
    // Must be set before the failure is reported, since the offer is answered while that failure
    // is being handled.
    h.chooseRetry = tryAgain;
    h.client->completion({{}, QStringLiteral("上传录音超时（120s 未完成）")});
    QTRY_COMPARE(h.retryAlerts.size(), 1);
    // The title is the interface's English text; the part after the bar is the recognizer's own
    // message, passed on unchanged.
    QCOMPARE(h.retryAlerts.first(), QStringLiteral("AI processing failed|上传录音超时（120s 未完成）"));
    QVERIFY(h.alerts.isEmpty());
    QVERIFY(QFile::exists(h.takePath));

    // After OK nothing may start by itself, so the count is still 1 after a wait. The explicit
    // retry then brings this row to the same second pass as the other.
    if (!tryAgain) {
        QCOMPARE(h.v()->stage().kind, AppStage::Kind::ready);
        QVERIFY(h.v()->canRetryLastTake());
        QTest::qWait(20);
        QCOMPARE(h.client->made, 1);
        h.v()->retryLastTake();   // later, from the command
    }
    QVERIFY(h.waitForPass(2));
    // Two passes over one URL: the retry reuses the kept file instead of a copy or a new
    // recording.
    QCOMPARE(h.client->audioURLs, (QList<QUrl>{h.takeURL, h.takeURL}));
    QCOMPARE(h.v()->stage().kind, AppStage::Kind::aligning);

    h.client->completion({oneSegment(), std::nullopt});
    QTRY_COMPARE(h.v()->stage().kind, AppStage::Kind::ready);
    QVERIFY(h.v()->currentScript().rhythm);
    // The rhythm refers to its audio by file name, without the folder.
    QCOMPARE(h.v()->currentScript().rhythm->audioFilename, h.takeURL.fileName());
    QVERIFY(!h.v()->canRetryLastTake());   // nothing left to try again
    QCOMPARE(h.retryAlerts.size(), 1);
}

void TestContentViewCancel::retryAfterACancel()
{
    Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}));
    h.v()->retryLastTake();   // nothing to retry yet
    QTest::qWait(20);
    QCOMPARE(h.client->made, 0);

    QVERIFY(h.finishTake());
    h.v()->cancel();
    h.v()->retryLastTake();
    QVERIFY(h.waitForPass(2));
    QCOMPARE(h.client->audioURLs.last(), h.takeURL);
    QCOMPARE(h.v()->stage().kind, AppStage::Kind::aligning);
    QVERIFY(!h.v()->canRetryLastTake());   // not while aligning
}

// The take was deleted meanwhile (by hand, from the recordings folder): a clear error, no pass.
void TestContentViewCancel::retryWhenTheTakeIsGone()
{
    // Each round builds a new harness, so `made` starts from 0 and the alert is compared in that
    // round's language.
    for (Language language : {Language::zh, Language::en, Language::ja}) {
        L10n::shared().setLanguage(language);
        Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}));
        QVERIFY(h.finishTake());
        h.v()->cancel();
        // A successful remove also proves that the cancel had left the file in place.
        QVERIFY(QFile::remove(h.takePath));
        h.v()->retryLastTake();
        QTest::qWait(20);
        // The 1 is the cancelled first pass; the retry made no recognizer.
        QCOMPARE(h.client->made, 1);
        QCOMPARE(h.alerts.size(), 1);
        QCOMPARE(h.alerts.first(), L(L10nKey::alertAsrFailed) + '|' + L(L10nKey::errorRetryTakeGone));
        QCOMPARE(h.v()->stage().kind, AppStage::Kind::ready);
        // The failed retry also gives up the missing take, so it isn't offered again.
        QVERIFY(!h.v()->canRetryLastTake());
    }
}

// The Rhythm menu's item is live only while a kept take can be tried again; it asks each time the menu opens.
void TestContentViewCancel::menuItemFollowsTheKeptTake()
{
    L10n::shared().setLanguage(Language::en);
    const Script original(QStringLiteral("Kept"), {QStringLiteral("hello")});
    setStore({original});
    UserSettings::shared().setHasSeenWelcome(true);
    VedudedApp app;
    app.terminate = [] {};
    app.microphonePermissionStatus = [] { return QStringLiteral("未询问"); };
    app.requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app.applicationDidFinishLaunching();
    VedudedContentView* view = app.contentView();
    QVERIFY(view && app.menu());
    Harness h(original, view);

    // Finds the item by its translated title and opens its menu for a moment. popup() emits
    // aboutToShow, where the item can be brought up to date, and unlike exec() it doesn't block.
    // Returns null if no menu has the item.
    auto openedItem = [&app]() -> QAction* {
        for (QMenu* menu : app.menu()->menus()) {
            for (QAction* a : menu->actions()) {
                if (a->text() == L(L10nKey::menuRetryLastTake)) {
                    menu->popup(QPoint(0, 0));
                    menu->hide();
                    return a;
                }
            }
        }
        return nullptr;
    };
    QAction* item = openedItem();
    QVERIFY(item);
    QVERIFY(!item->isEnabled());

    QVERIFY(h.finishTake(view));
    QVERIFY(!openedItem()->isEnabled());   // aligning
    view->cancel();
    item = openedItem();
    QVERIFY(item->isEnabled());
    // trigger() does nothing on a disabled action, so the second pass below also confirms the
    // enabled state.
    item->trigger();
    QVERIFY(h.waitForPass(2));
    QCOMPARE(h.client->audioURLs.last(), h.takeURL);
    QVERIFY(!openedItem()->isEnabled());
}

// The real box: OK and Try Again; Try Again starts a second pass.
void TestContentViewCancel::realRetryBox()
{
    Harness h(Script(QStringLiteral("Kept"), {QStringLiteral("hello")}));
    VedudedContentView real;   // for its default alert
    // The copied hook may refer to the view it came from, so `real` has to live until the end of
    // the test.
    h.v()->offerRetry = real.offerRetry;
    QVERIFY(h.finishTake());
    QStringList buttons;
    QString informative;
    QTimer poll;
    // The modal box holds up the code that opened it, but its nested event loop still runs timers,
    // so a timer is what can read and press it.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A filled list means the box has been dealt with; later ticks do nothing.
        if (!shown || !buttons.isEmpty())
            return;
        informative = shown->informativeText();
        // Qt marks a shortcut letter with '&' in button texts, so "&OK" is compared as "OK".
        for (QAbstractButton* b : shown->buttons())
            buttons << b->text().remove('&');
        for (QAbstractButton* b : shown->buttons()) {
            if (b->text().remove('&') == QStringLiteral("Try Again"))
                b->click();
        }
    });
    // Started before the failure is reported, because that call may not return until the box is
    // closed.
    poll.start(10);
    h.client->completion({{}, QStringLiteral("识别超时（240s 未完成）")});
    QVERIFY(h.waitForPass(2));
    // Button order differs between platforms, so the names are sorted before comparing.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"OK", "Try Again"}));
    QCOMPARE(informative, QStringLiteral("识别超时（240s 未完成）"));
}

QTEST_MAIN(TestContentViewCancel)
#include "tst_contentview_cancel.moc"
