/*
 * Exercises VedudedContentView from a finished recording to the stored script, and then the script
 * commands and the message boxes a user answers. The recorder's report, the recognizer and the
 * clock are driven by hand. Harness seeds the store, builds the view and fills its hooks;
 * finishTake() reports a take and waits for the view to call transcribe(), and answer() hands back
 * segments and waits for the view to leave the aligning stage. ScriptStore::shared() and
 * L10n::shared() are process-wide, so a test fills the store before it creates a view, and init()
 * puts the language back to English before each test.
 */
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"
#include "speech/PlaybackClock.h"
#include "speech/OnDeviceRecognizer.h"
#include "speech/RhythmPlayback.h"
#include "speech/RecordingService.h"
#include "speech/ScriptAligner.h"
#include "speech/WordRunView.h"
#include "support/EspeakSpeech.h"
#include "support/LogTail.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QtTest>
#include <memory>
#include <thread>

namespace {

// Time stands still until a test writes now, so playback can be set to an exact moment without
// waiting.
class ManualClock : public PlaybackClock {
public:
    // Starts at 100 rather than 0, so a time into the take has to be worked out as a difference
    // from the clock at the start of playback.
    double now = 100;
    double nowSeconds() const override { return now; }
};

// A recognition client the test answers by hand; it reports through whatever thread the test uses.
class ScriptedTranscriber : public Transcriber {
public:
    // Held jointly by the harness and each transcriber made. The view owns the transcriber and may
    // destroy it, while the test still needs what it recorded and the callbacks it was given.
    struct Shared {
        // Counts factory calls; it stays 0 when the choice of recognizer is a refusal.
        int made = 0;
        std::optional<RecognizerChoice::Engine> engine;
        // The lines passed to chooseRecognizer, kept apart from scriptLines, which the client
        // itself was given; recognizerChoice() checks both.
        QStringList choiceLines;
        QStringList scriptLines;
        QUrl audioURL;
        Progress progress;
        // Empty until transcribe() runs, which is what finishTake() waits for. It is never
        // cleared, so a second take on the same harness would be taken as started at once.
        Completion completion;
    };
    explicit ScriptedTranscriber(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    void setScriptLines(const QStringList& lines) override { m_shared->scriptLines = lines; }
    // Only stores the callbacks and returns, so the view stays in its aligning stage until the
    // test calls one of them.
    void transcribe(const QUrl& audioURL, Progress progress, Completion completion) override
    {
        m_shared->audioURL = audioURL;
        m_shared->progress = std::move(progress);
        m_shared->completion = std::move(completion);
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Builds a segment whose whole text is one timed word, spaces included: segment("one two three",
// 0, 2) has a single Word from 0 to 2. Tests that need separate word times build their segments
// themselves.
Segment segment(const QString& text, double start, double end)
{
    Segment s;
    s.text = text;
    s.startTime = start;
    s.endTime = end;
    s.words = QList<Word>{{text, start, end}};
    return s;
}

// Makes the shared store hold exactly these scripts, in this order.
void setStore(const QList<Script>& scripts)
{
    ScriptStore& store = ScriptStore::shared();
    // A copy, because remove() changes the store's list while the loop runs over this one.
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    // save() puts a new script at the front, so saving from the last to the first keeps the order:
    // {A, B, C} is saved as C, B, A and reads back as A, B, C.
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it)
        store.save(*it);
}

// The store stamps its own copy's updatedAt; everything else must be as it was.
bool sameContent(const Script& a, const Script& b)
{
    return a.id == b.id && a.title == b.title && a.lines == b.lines && a.rhythm == b.rhythm;
}

// The store's entry with the map its file holds.
std::optional<Script> stored(const QUuid& id)
{
    // By value on purpose: loadRhythm() fills in the map on the copy and leaves the store's entry
    // alone. A script that has no map still comes back, with rhythm empty; nullopt means the id is
    // unknown or the load failed.
    for (Script s : ScriptStore::shared().scripts()) {
        if (s.id == id && ScriptStore::loadRhythm(s))
            return s;
    }
    return std::nullopt;
}

// One view on one stored script, with its hooks recording into the members here. The hooks capture
// this, so a harness must stay where it was built.
struct Harness {
    std::shared_ptr<ScriptedTranscriber::Shared> client = std::make_shared<ScriptedTranscriber::Shared>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<VedudedContentView> view;
    // Read when the view asks, not when the harness is built, so a test can set it at any time
    // before it reports the take.
    RecognizerChoice::Decision choice{RecognizerChoice::Engine::cloud, {}, {}};
    QStringList alerts;
    QTemporaryDir dir;
    QString takePath;

    // takeBytes is the size of the recording file; a negative value writes no file at all.
    explicit Harness(const Script& script, qint64 takeBytes = 48000)
    {
        // Has to come before the view is built, since the view starts on the script it finds in
        // the store.
        setStore({script});
        view = std::make_unique<VedudedContentView>(nullptr, clock);
        view->showAlert = [this](const QString& text, const QString& info) { alerts << text + '|' + info; };
        // Goes into the same list as showAlert, so a test sees the message whichever way the view
        // reports it; false turns the retry down.
        view->offerRetry = [this](const QString& text, const QString& info) {
            alerts << text + '|' + info;
            return false;
        };
        view->chooseRecognizer = [this](const QStringList& lines) {
            client->choiceLines = lines;
            return choice;
        };
        // Each call makes a new transcriber on the same shared record, so the test can reach the
        // callbacks without a pointer to the transcriber.
        view->makeTranscriber = [this](RecognizerChoice::Engine engine, const ASRCredentials&) -> std::unique_ptr<Transcriber> {
            ++client->made;
            client->engine = engine;
            return std::make_unique<ScriptedTranscriber>(client);
        };
        takePath = QDir(ScriptStore::shared().recordingsDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".wav");
        if (takeBytes >= 0) {
            // The file closes at the end of this block, so its full size is on disk before a take
            // is reported; the log line with the size depends on that.
            QFile f(takePath);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(takeBytes, '\x01'));
        }
    }

    // The recorder reports a finished take; the alignment begins in its own step.
    bool finishTake(double duration)
    {
        view->recorder().onStateChange(RecordingService::State::finished(QUrl::fromLocalFile(takePath), duration));
        // Runs the event loop until the client has its completion, and returns false on timeout.
        // With a refused choice no client is ever made, so such a test must report the take
        // itself.
        return QTest::qWaitFor([&] { return bool(client->completion); });
    }
    // Answers on the calling thread, then turns the event loop until the result has been dealt
    // with.
    void answer(const QList<Segment>& segments)
    {
        client->completion({segments, std::nullopt});
        // On failure this macro returns from answer() only; the calling test goes on to its own
        // checks.
        QTRY_VERIFY(view->stage().kind != AppStage::Kind::aligning);
    }
};

} // namespace

// Qt Test runs the slots in the order declared here and feeds each one the rows of the slot with
// the same name plus _data. Since every test sets up its own scripts, none depends on what an
// earlier one left in the store.
class TestContentViewAlignment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void emptyScriptTakesTheTranscript_data();
    void emptyScriptTakesTheTranscript();
    void scriptWithLinesKeepsLinesAndTitle();
    void fiveLinesReadAsSevenSentencesPlayLineByLine();
    void takeOffTheScriptChangesNothing();
    void recognizerChoice_data();
    void recognizerChoice();
    void startAndDoneLines();
    void progressReportsComeFirst();
    void zeroSegments();
    void failure();
    void resultGoesToTheScriptCurrentAtTheEnd();
    void viewGoneDuringAlignment();
    void viewGoneDuringOnDevicePass();
    void longAlignmentKeepsTheWindowTurning_data();
    void longAlignmentKeepsTheWindowTurning();
    void scriptEditedWhileLayingOnto();

    void newScript();
    void editorSaveMakesCurrent();
    void deleteScript_data();
    void deleteScript();
    void realBoxes_data();
    void realBoxes();
};

void TestContentViewAlignment::initTestCase()
{
    // QSettings and QStandardPaths build their locations from these names, so they are set once,
    // before the first test runs.
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setOrganizationDomain("lumora.ai");
    QCoreApplication::setApplicationName("Veduded");
}

void TestContentViewAlignment::init()
{
    // Some tests switch the language of the shared L10n, and expected texts such as "AI processing
    // failed" are English.
    L10n::shared().setLanguage(Language::en);
}

void TestContentViewAlignment::emptyScriptTakesTheTranscript_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("expectedTitle");

    // The rows pin one rule: a title containing 示例 or 未命名 gives way to the first sentence, cut to
    // 12 user-perceived characters, with an ellipsis only if something was cut. This sentence has
    // 13, so the last one is replaced by the ellipsis.
    QTest::newRow("demo title, 13 characters") << "Lumora · 示例稿件" << "我们今天来聊一聊节奏这件事"
                                               << "我们今天来聊一聊节奏这件\u2026";
    QTest::newRow("untitled, exactly 12") << "未命名 4月3日" << "我们今天来聊一聊节奏这件" << "我们今天来聊一聊节奏这件";
    QTest::newRow("English title stays") << "My first recording" << "我们今天来聊一聊节奏这件事" << "My first recording";
    // The English and Japanese forms of "untitled" are kept like a title the user typed; only the
    // Chinese ones give way.
    QTest::newRow("English untitled stays") << "Untitled Apr 3" << "Hello there everyone out there" << "Untitled Apr 3";
    QTest::newRow("Japanese untitled stays") << "無題 4月3日" << "こんにちは皆さん今日は天気がいい" << "無題 4月3日";
    QTest::newRow("placeholder inside a title") << "abc示例xyz" << "short" << "short";
    // With nothing to take a title from, the placeholder stays rather than becoming blank.
    QTest::newRow("empty first sentence keeps title") << "未命名" << "" << "未命名";
    // 11 skin-toned thumbs, a family (ZWJ sequence) and a letter: 13 user-perceived characters.
    QTest::newRow("emoji sequences count once")
        << "未命名" << QString("👍🏽").repeated(11) + "👨‍👩‍👧" + "x" << QString("👍🏽").repeated(11) + "👨‍👩‍👧" + "\u2026";
    // Each thumb with its skin tone is four UTF-16 units, so the string is 48 units long yet only
    // 12 characters, and must pass uncut.
    QTest::newRow("12 emoji, no ellipsis") << "未命名" << QString("👍🏽").repeated(12) << QString("👍🏽").repeated(12);
    // Each letter is an e followed by a combining accent: 26 units but 13 characters. The cut must
    // fall after the twelfth pair and not between a letter and its accent.
    QTest::newRow("combining marks") << "示例" << QString("e\u0301").repeated(13) << QString("e\u0301").repeated(12) + "\u2026";
}

void TestContentViewAlignment::emptyScriptTakesTheTranscript()
{
    QFETCH(QString, title);
    QFETCH(QString, first);
    QFETCH(QString, expectedTitle);

    const Script original(title);
    Harness h(original);
    LogTail log;
    QVERIFY(h.finishTake(12.5));
    QCOMPARE(h.view->stage().kind, AppStage::Kind::aligning);
    // The last segment runs to 30 s although the take is 12.5 s long, so the check on
    // totalDuration can tell which of the two was used.
    h.answer({segment(first, 0, 3), segment("第二句。", 3, 6), segment("第三句。", 6, 30)});

    QCOMPARE(h.view->stage().kind, AppStage::Kind::ready);
    QVERIFY(h.alerts.isEmpty());
    const Script& s = h.view->currentScript();
    QCOMPARE(s.id, original.id);
    QCOMPARE(s.lines, QStringList({first, "第二句。", "第三句。"}));
    QCOMPARE(s.title, expectedTitle);
    QVERIFY(s.rhythm);
    QCOMPARE(s.rhythm->segments.size(), 3);
    QCOMPARE(s.rhythm->totalDuration, 12.5);   // the recorder's duration, not the last segment's end
    QCOMPARE(s.rhythm->audioFilename, QFileInfo(h.takePath).fileName());
    QCOMPARE(h.view->currentIndex(), 0);
    // -1 means no word is lit, since nothing is playing.
    QCOMPARE(h.view->currentWordIndex(), -1);
    // Stored, and the file holds it after a reload.
    const std::optional<Script> onDisk = stored(original.id);
    QVERIFY(onDisk);
    QCOMPARE(onDisk->title, expectedTitle);
    QCOMPARE(onDisk->rhythm->totalDuration, 12.5);
    // A second store on the same directory has to read the files, whereas stored() takes lines and
    // title from the shared store's memory.
    ScriptStore reloaded(ScriptStore::shared().baseDir());
    bool found = false;
    for (const Script& r : reloaded.scripts())
        found |= r.id == original.id && r.lines == s.lines && r.title == expectedTitle;
    QVERIFY(found);

    const QString text = log.raw();
    QVERIFY(text.contains("[ASR] auto-filling script from ASR text (3 sentences)"));
    QVERIFY(text.contains("[ASR] script updated wasEmpty=true \u2192 lines=3 title=" + expectedTitle));
}

void TestContentViewAlignment::scriptWithLinesKeepsLinesAndTitle()
{
    // The title contains 示例, so an empty script would trade it for the first sentence; having
    // lines is what keeps it here.
    Script original(QStringLiteral("Lumora · 示例稿件"), {"one", "two", "three", "four"});
    // A map from an earlier take, so that the checks below show it being replaced and not merely
    // created.
    RhythmMap old;
    old.segments = {segment("old", 0, 1)};
    old.totalDuration = 1;
    original.rhythm = old;
    Harness h(original);
    LogTail log;
    // Moves off the first line; otherwise the final check that the index is 0 would pass even
    // without a reset.
    h.view->nextLine();
    QVERIFY(h.finishTake(4.25));
    QCOMPARE(h.client->scriptLines, original.lines);   // the recognizer was told what was read
    h.answer({segment("one", 0, 1), segment("two", 1, 2)});
    const Script& s = h.view->currentScript();
    QCOMPARE(s.lines, original.lines);
    QCOMPARE(s.title, original.title);
    // The take stopped after the second line: the map ends there, with the lines' own text.
    QCOMPARE(s.rhythm->segments.size(), 2);
    QCOMPARE(s.rhythm->segments.at(1).text, QStringLiteral("two"));
    QCOMPARE(s.rhythm->segments.at(1).startTime, 1.0);
    QCOMPARE(s.rhythm->totalDuration, 4.25);
    QCOMPARE(h.view->currentIndex(), 0);
    // Four lines, two of them heard: the other two count as unreached, because the take ended
    // before them, and not as skipped.
    QVERIFY(log.raw().contains("[ASR] aligned to script lines=4 matched=2 interpolated=0 skipped=0 unreached=2"));
    QVERIFY(log.raw().contains("[ASR] script updated wasEmpty=false \u2192 lines=4 title=Lumora · 示例稿件"));
    QVERIFY(!log.raw().contains("auto-filling"));
}

// The common case that used to show the wrong line from the third on: the recognizer cuts the take into
// more sentences than the script has lines.
void TestContentViewAlignment::fiveLinesReadAsSevenSentencesPlayLineByLine()
{
    // The lines have 5, 5, 10, 2 and 4 words, 26 in all, so they begin at words 0, 5, 10, 20 and
    // 22 of the take.
    const QStringList lines{"Welcome back to the show.", "Today we talk about rhythm.",
                            "Every line has its own pace, and its own pause.", "Listen closely.",
                            "Then try it yourself!"};
    Harness h(Script(QStringLiteral("Rehearsal"), lines));
    QVERIFY(h.finishTake(20));
    // Seven sentences; words one second apart, so word k of the take starts at k seconds.
    const QList<QStringList> sentences{{"welcome", "back", "to"},       {"the", "show", "today", "we"},
                                       {"talk", "about", "rhythm"},     {"every", "line", "has", "its", "own"},
                                       {"pace", "and", "its", "own", "pause"}, {"listen", "closely"},
                                       {"then", "try", "it", "yourself"}};
    QList<Segment> heard;
    int k = 0;
    for (const QStringList& sentence : sentences) {
        Segment s;
        s.text = sentence.join(' ');
        s.startTime = k;
        QList<Word> words;
        for (const QString& w : sentence) {
            // Each word sounds for 0.8 s and is followed by a gap of 0.2 s, so word 4, "show",
            // covers 4.0 to 4.8.
            words.append({w, double(k), k + 0.8});
            ++k;
        }
        // k already points past the sentence, so this is the end of its last word: after the first
        // three words k is 3 and the sentence ends at 2.8.
        s.endTime = k - 0.2;
        s.words = words;
        heard.append(s);
    }
    h.answer(heard);
    // One segment for each script line, not one for each of the seven sentences heard.
    QCOMPARE(h.view->currentScript().rhythm->segments.size(), 5);

    h.view->primaryAction();
    QCOMPARE(h.view->stage().kind, AppStage::Kind::playing);
    // (time into the take, line on screen, word lit within it)
    const QList<std::tuple<double, int, QString>> checks{
        {0.5, 0, "Welcome"},   {4.5, 0, "show."},  {5.5, 1, "Today"},  {9.5, 1, "rhythm."},
        {10.2, 2, "Every"},    {18.5, 2, "own"},   {19.1, 2, "pause."}, {20.5, 3, "Listen"},
        {22.3, 4, "Then"},     {25.5, 4, "yourself!"}};
    // The clock has not moved since playback began, so this is second 0 of the take; the check at
    // 5.5 s sets the clock to 105.5.
    const double origin = h.clock->now;
    for (const auto& [at, line, word] : checks) {
        h.clock->now = origin + at;
        // Called directly so that the position is worked out at once from the new time, without
        // waiting for a timer.
        h.view->playback().tick();
        QCOMPARE(h.view->currentIndex(), line);
        const Segment& seg = h.view->currentScript().rhythm->segments.at(line);
        QCOMPARE(seg.text, lines.at(line));
        const int w = h.view->currentWordIndex();
        // Must come before the lookup below, which would be out of range with an index of -1.
        QVERIFY2(w >= 0, qPrintable(QString("no word lit at %1 s").arg(at)));
        // Compares the script's own spelling with its capitals and punctuation ("show."), although
        // the recognizer reported "show".
        QCOMPARE(seg.words->at(w).text, word);
        if (h.view->currentRun() && h.view->currentRun()->isVisible())
            QCOMPARE(h.view->currentRun()->words(), ScriptAligner::lineWords(lines.at(line)));
    }
}

void TestContentViewAlignment::takeOffTheScriptChangesNothing()
{
    const Script original(QStringLiteral("Kept"), {"Nothing like what was said.", "At all."});
    Harness h(original);
    LogTail log;
    QVERIFY(h.finishTake(3));
    // Shares no word with the script. A take like this is reported as an error, and the script,
    // its stored copy and the recording all stay as they were.
    h.answer({segment("xyz qqq", 0, 1)});
    QCOMPARE(h.alerts, QStringList{L(L10nKey::alertAsrFailed) + '|' + L(L10nKey::asrTakeOffScript)});
    QVERIFY(sameContent(h.view->currentScript(), original));
    QVERIFY(sameContent(*stored(original.id), original));
    QVERIFY(log.raw().contains("matched=0 interpolated=0 skipped=0 unreached=2"));
    QVERIFY(QFile::exists(h.takePath));
}

// What the view does with each choice: the chosen client with the lines, or the refusal as the error; a
// draft title only for the on-device recognizer's free decoding.
void TestContentViewAlignment::recognizerChoice_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("engine");    // -1: refused
    QTest::addColumn<int>("refusal");   // L10nKey when refused
    QTest::addColumn<QString>("title");
    using E = RecognizerChoice::Engine;
    // The prefix of the draft title follows the interface language, and the title is replaced at
    // all only because it is 未命名 and the script is empty.
    QTest::newRow("local, empty script: English draft") << int(Language::en) << QStringList{} << int(E::local) << 0
                                                        << "Draft: Hello there";
    QTest::newRow("local, empty script: Japanese draft") << int(Language::ja) << QStringList{} << int(E::local) << 0
                                                         << "下書き：Hello there";
    QTest::newRow("cloud, empty script: no draft") << int(Language::zh) << QStringList{} << int(E::cloud) << 0
                                                   << "Hello there";
    // With lines to align to, even the local engine leaves the title alone.
    QTest::newRow("local with lines: title kept") << int(Language::en) << QStringList{"Hello there."} << int(E::local)
                                                  << 0 << "未命名";
    QTest::newRow("refused: Chinese needs the cloud") << int(Language::zh) << QStringList{"你好。"} << -1
                                                      << int(L10nKey::asrChineseNeedsCloud) << "未命名";
}

void TestContentViewAlignment::recognizerChoice()
{
    QFETCH(int, language);
    QFETCH(QStringList, lines);
    QFETCH(int, engine);
    QFETCH(int, refusal);
    QFETCH(QString, title);
    L10n::shared().setLanguage(Language(language));

    Harness h(Script(QStringLiteral("未命名"), lines));
    if (engine < 0)
        h.choice = {std::nullopt, L10nKey(refusal), RecognizerChoice::TakeLanguage::chinese};
    else
        h.choice = {RecognizerChoice::Engine(engine), std::nullopt, RecognizerChoice::TakeLanguage::english};
    LogTail log;
    // Not finishTake(), which would wait in vain for a client in the refused row.
    h.view->recorder().onStateChange(RecordingService::State::finished(QUrl::fromLocalFile(h.takePath), 2));
    if (engine < 0) {
        // The refusal arrives through the event loop, so the alert has to be waited for.
        QTRY_COMPARE(h.alerts.size(), 1);
        QCOMPARE(h.alerts.first(), L(L10nKey::alertAsrFailed) + '|' + L(L10nKey(refusal)));
        QCOMPARE(h.client->made, 0);
        QVERIFY(log.raw().contains(" engine=none"));
        QVERIFY(!h.view->currentScript().rhythm);
    } else {
        QTRY_VERIFY(bool(h.client->completion));
        QCOMPARE(h.client->choiceLines, lines);
        QCOMPARE(h.client->scriptLines, lines);
        QCOMPARE(int(*h.client->engine), engine);
        QVERIFY(log.raw().contains(" engine=" + RecognizerChoice::engineName(RecognizerChoice::Engine(engine))));
        h.answer({segment("Hello there", 0, 1)});
        QVERIFY(h.view->currentScript().hasRhythm());
    }
    QCOMPARE(h.view->currentScript().title, title);
    // Only the beginning is compared, which leaves room for the label to show more after the
    // title.
    QVERIFY2(h.view->titleLabelText().startsWith(title), qPrintable(h.view->titleLabelText()));
}

void TestContentViewAlignment::startAndDoneLines()
{
    {
        Harness h(Script(QStringLiteral("x")), 2048);
        LogTail log;
        // The log rounds the duration to two decimals, 3.14159 to 3.14.
        QVERIFY(h.finishTake(3.14159));
        const QString name = QFileInfo(h.takePath).fileName();
        // No custom pair and no sibling file in the test's home: the built-in pair.
        QVERIFY2(log.raw().contains("[ASR] start cred=内置 file=" + name + " size=2048B duration=3.14s"),
                 qPrintable(log.raw()));
        // 40 characters with emoji: the log takes the first 30 user-perceived ones.
        const QString longText = QString("👍🏽").repeated(29) + "終わりです、これで四十文字になるように" + "abc";
        h.answer({segment(longText, 0, 1)});
        // 29 thumbs and 終 make 30 characters. The line end right after them proves that nothing
        // more was logged; both kinds of line end are accepted.
        QVERIFY(log.raw().contains("[ASR] done segments=1 firstText=" + QString("👍🏽").repeated(29) + "終\n") ||
                log.raw().contains("[ASR] done segments=1 firstText=" + QString("👍🏽").repeated(29) + "終\r\n"));
    }
    {
        Harness missing(Script(QStringLiteral("x")), -1);   // no file: size 0, the pass goes on
        LogTail log;
        QVERIFY(missing.finishTake(0));
        QVERIFY(log.raw().contains(" size=0B duration=0.00s"));
    }
}

void TestContentViewAlignment::progressReportsComeFirst()
{
    Harness h(Script(QStringLiteral("x"), {"a"}));
    QVERIFY(h.finishTake(2));
    // Reports from another thread, the result right behind them: the last word must be the result's.
    std::thread worker([&] {
        for (double p : {0.1, 0.4, 0.41, 0.42})
            h.client->progress(p);
        h.client->completion({{segment("a", 0, 1)}, std::nullopt});
    });
    // The GUI thread is blocked here until the worker has made all five reports, so whatever is
    // handed to its event loop is still waiting, and the order of that queue decides the outcome.
    worker.join();
    QTRY_COMPARE(h.view->stage().kind, AppStage::Kind::ready);
    // Gives a progress report that is still queued the chance to arrive; if it were applied after
    // the result, the stage would fall back to aligning.
    QCoreApplication::processEvents();
    QCOMPARE(h.view->stage().kind, AppStage::Kind::ready);
    QVERIFY(h.view->currentScript().hasRhythm());

    // A report alone shows in the stage.
    Harness p(Script(QStringLiteral("y")));
    QVERIFY(p.finishTake(2));
    // Without a completion the stage stays at aligning, so the fraction can be read there: 0.42
    // shows as 42%.
    p.client->progress(0.42);
    QTRY_COMPARE(p.view->stage().progress, 0.42);
    QCOMPARE(p.view->stageLabelText(), L(L10nKey::stageAligning) + " 42%");
}

void TestContentViewAlignment::zeroSegments()
{
    const Script original(QStringLiteral("未命名"));
    Harness h(original);
    LogTail log;
    QVERIFY(h.finishTake(5));
    // An answer without segments and without an error text still counts as a failure: the view
    // reports that no speech was found, and the recording stays on disk.
    h.answer({});
    QCOMPARE(h.alerts, QStringList{L(L10nKey::alertAsrFailed) + '|' + L(L10nKey::errorNoSpeech)});
    QCOMPARE(h.view->stage().kind, AppStage::Kind::ready);
    QVERIFY(sameContent(h.view->currentScript(), original));
    QVERIFY(log.raw().contains("[ASR] done segments=0 firstText=(empty)"));
    QVERIFY(QFile::exists(h.takePath));
}

void TestContentViewAlignment::failure()
{
    const Script original(QStringLiteral("未命名"));
    Harness h(original);
    LogTail log;
    QVERIFY(h.finishTake(5));
    // The recognizer's own error text goes into the alert unchanged, under a heading in the
    // interface language.
    h.client->completion({{}, QStringLiteral("对齐超时（60s 未完成）")});
    QTRY_COMPARE(h.alerts.size(), 1);
    QCOMPARE(h.alerts.first(), QStringLiteral("AI processing failed|对齐超时（60s 未完成）"));
    QCOMPARE(h.view->stage().kind, AppStage::Kind::ready);
    QVERIFY(sameContent(h.view->currentScript(), original));
    QVERIFY(log.raw().contains("ERROR"));
    QVERIFY(log.raw().contains("[ASR] failed: 对齐超时（60s 未完成）"));
    QVERIFY(QFile::exists(h.takePath));
}

void TestContentViewAlignment::resultGoesToTheScriptCurrentAtTheEnd()
{
    const Script first(QStringLiteral("First"), {"kept line"});
    const Script other(QStringLiteral("Lumora · 示例稿件"));
    Harness h(first);
    // Adds the second script to the store without making it current; the view is still on the
    // first.
    ScriptStore::shared().save(other);
    QVERIFY(h.finishTake(9));
    // Switching does not stop the pass. The result goes to whichever script is current when it
    // arrives, and as this one is empty with 示例 in its title, it takes both lines and title from
    // the transcript.
    h.view->setCurrentScript(other);   // switched while aligning
    h.answer({segment("新的第一句", 0, 2)});
    QCOMPARE(h.view->currentScript().id, other.id);
    QCOMPARE(h.view->currentScript().lines, QStringList{"新的第一句"});
    QCOMPARE(h.view->currentScript().title, QStringLiteral("新的第一句"));
    const std::optional<Script> untouched = stored(first.id);
    QVERIFY(untouched);
    QVERIFY(!untouched->rhythm);
    QCOMPARE(untouched->lines, first.lines);
}

// The view goes while its pass runs (the program ends): the pass and its client go with it, there and
// then, and a report the client still makes goes nowhere.
void TestContentViewAlignment::viewGoneDuringAlignment()
{
    Harness h(Script(QStringLiteral("x")));
    LogTail log;
    QVERIFY(h.finishTake(1));
    // Copies of the callbacks, to be called once the view no longer exists.
    auto completion = h.client->completion;
    auto progress = h.client->progress;
    h.view.reset();
    // The harness holds one reference and the transcriber the other, so a count of 1 shows that
    // the transcriber was destroyed together with the view.
    QCOMPARE(h.client.use_count(), 1);
    QVERIFY2(log.text().contains(QStringLiteral("[ASR] window closed during the recognition; take kept: ")
                                 + QFileInfo(h.takePath).fileName()),
             qPrintable(log.text()));
    // Both calls come after the view's end; they must neither touch it nor log a finished pass.
    progress(0.5);
    completion({{segment("a", 0, 1)}, std::nullopt});
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(h.takePath));
    QVERIFY(!log.text().contains(QStringLiteral("[ASR] done")));
}

// The same with the real on-device recognizer in the middle of a pass: by the time the view's destructor
// returns, the recognizer's thread has stopped (its end line is written) and nothing of the pass runs on
// into the application's own teardown.
void TestContentViewAlignment::viewGoneDuringOnDevicePass()
{
    if (!OnDeviceRecognizer::isAvailable())
        QSKIP("the on-device recognizer or pocketsphinx-en-us is not installed (scripts/setup installs it)");
    const QStringList lines{QStringLiteral("Good morning, and thank you for joining us today."),
                            QStringLiteral("We will look at three ideas in the next few minutes.")};
    // -1 because the synthesizer writes the recording to takePath itself.
    Harness h{Script(QStringLiteral("Talk"), lines), -1};
    QString error;
    QVERIFY2(EspeakSpeech::synthesize(lines.join(QLatin1Char('\n')), QStringLiteral("en-us+klatt"), 160, h.takePath, &error),
             qPrintable(error));
    h.choice = {RecognizerChoice::Engine::local, {}, {}};
    // Replaces the harness's factory, so h.client never gets a completion and neither finishTake()
    // nor answer() can be used here; the log shows how far the pass has got.
    h.view->makeTranscriber = [](RecognizerChoice::Engine, const ASRCredentials&) -> std::unique_ptr<Transcriber> {
        return OnDeviceRecognizer::create();
    };
    LogTail log;
    h.view->recorder().onStateChange(RecordingService::State::finished(QUrl::fromLocalFile(h.takePath), 6));
    // Waits until the recognizer is really working, since closing the view earlier would not test
    // stopping its thread.
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("[ASR] on-device start mode=align")), 30000);
    h.view.reset();
    // Read straight after the destructor, before any events are processed, so the end line must
    // have been written by the time the destructor returned.
    const QString after = log.text();
    QVERIFY2(after.contains(QStringLiteral("[ASR] on-device end")), qPrintable(after));
    QVERIFY(after.contains(QStringLiteral("[ASR] window closed during the recognition")));
    QCoreApplication::processEvents();
    QVERIFY(!log.text().contains(QStringLiteral("[ASR] done")));
}

// A take of a few thousand words is laid onto its script off the GUI thread: events queued after the
// recognizer's answer run before the map exists, and a cancel among them leaves the script as it was
// when the late result comes in.
void TestContentViewAlignment::longAlignmentKeepsTheWindowTurning_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("left to finish") << false;
    QTest::newRow("cancelled meanwhile") << true;
}

void TestContentViewAlignment::longAlignmentKeepsTheWindowTurning()
{
    QFETCH(bool, cancel);
    QStringList lines;
    QList<Segment> heard;
    double t = 0;
    for (int line = 0; line < 100; ++line) {
        QStringList words;
        Segment s;
        s.startTime = t;
        QList<Word> timed;
        for (int k = 0; k < 10; ++k) {
            const QString w = QStringLiteral("word%1x%2").arg(line).arg(k);
            words << w;
            timed.append({w, t, t + 0.3});
            t += 0.4;
        }
        s.endTime = t;
        s.text = words.join(' ');
        s.words = timed;
        lines << s.text;
        heard << s;
    }
    const Script original(QStringLiteral("Long"), lines);
    Harness h(original);
    QVERIFY(h.finishTake(t));

    std::optional<AppStage::Kind> stageSeen;
    // Called directly because answer() would wait for the end, and the test has to look at the
    // view in between.
    h.client->completion({heard, std::nullopt});
    // Queued after the task's own handling of the answer, so it runs once the alignment is under way.
    QMetaObject::invokeMethod(h.view.get(), [&] {
        stageSeen = h.view->stage().kind;
        if (cancel)
            h.view->cancel();
    }, Qt::QueuedConnection);
    QTRY_VERIFY(stageSeen.has_value());
    // Still aligning when the queued call ran: the event loop was free while the map was being
    // made.
    QCOMPARE(*stageSeen, AppStage::Kind::aligning);

    // Waits until the pool's work is over, so that in the cancelled row a late result has been
    // produced before the checks below.
    QThreadPool::globalInstance()->waitForDone();
    QTRY_COMPARE(h.view->stage().kind, AppStage::Kind::ready);
    // After a cancel the stage is already ready and the wait above ends at once; this delivers
    // anything still queued, so that a late result would show if it were applied.
    QCoreApplication::processEvents();
    if (cancel) {
        QVERIFY(sameContent(h.view->currentScript(), original));
        QVERIFY(sameContent(*stored(original.id), original));
        QVERIFY(h.alerts.isEmpty());
    } else {
        QVERIFY(h.view->currentScript().rhythm);
        const QList<Segment>& map = h.view->currentScript().rhythm->segments;
        QCOMPARE(map.size(), lines.size());
        QCOMPARE(map.last().text, lines.last());
        QVERIFY(stored(original.id)->rhythm);
    }
}

// A script edited while the take is being laid onto it: the map follows the lines it has at the end.
void TestContentViewAlignment::scriptEditedWhileLayingOnto()
{
    const Script original(QStringLiteral("Edited"), {"one two three", "four five six"});
    Harness h(original);
    QVERIFY(h.finishTake(6));
    // The answer comes first and the edit is queued behind it, so the script changes after the
    // recognizer has finished but before the view is ready again.
    h.client->completion({{segment("one two three", 0, 2), segment("four five six", 3, 5)}, std::nullopt});
    Script edited = original;
    // The second line is split in two, so a map made for the old lines would have two segments and
    // the new one needs three.
    edited.lines = QStringList{"one two three", "four five", "six"};
    QMetaObject::invokeMethod(h.view.get(), [&] { h.view->setCurrentScript(edited); }, Qt::QueuedConnection);
    QTRY_COMPARE(h.view->stage().kind, AppStage::Kind::ready);
    QVERIFY(h.view->currentScript().rhythm);
    const QList<Segment>& map = h.view->currentScript().rhythm->segments;
    QCOMPARE(map.size(), 3);
    QCOMPARE(map[1].text, QStringLiteral("four five"));
    QCOMPARE(map[2].text, QStringLiteral("six"));
}

void TestContentViewAlignment::newScript()
{
    // The expected title holds a short month name from the default locale, which must be English
    // for a title like "Untitled Apr 3". The C locale is set again at the end of the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Harness h(Script(QStringLiteral("Old"), {"a", "b"}));
    int opened = 0;
    Script editorGot;
    // Records the script handed to the editor instead of opening one; a new script must open it
    // exactly once.
    h.view->presentEditor = [&](const Script& s, std::function<void(const Script&)>) {
        ++opened;
        editorGot = s;
    };
    // Moves to the second line, so the index of 0 checked below shows a reset.
    h.view->nextLine();
    h.view->newScript();
    const QDate today = QDate::currentDate();
    const QString expected = QStringLiteral("Untitled ") + QLocale().monthName(today.month(), QLocale::ShortFormat) +
                             ' ' + QString::number(today.day());
    QCOMPARE(h.view->currentScript().title, expected);
    QVERIFY(h.view->currentScript().lines.isEmpty());
    QCOMPARE(ScriptStore::shared().scripts().first().id, h.view->currentScript().id);
    QCOMPARE(h.view->currentIndex(), 0);
    QCOMPARE(h.view->titleLabelText(), expected);
    QCOMPARE(h.view->bottomHintText(), L(L10nKey::hintReadyEmpty));
    QCOMPARE(opened, 1);
    QCOMPARE(editorGot.id, h.view->currentScript().id);

    L10n::shared().setLanguage(Language::zh);
    h.view->newScript();
    QVERIFY(h.view->currentScript().title.startsWith(QStringLiteral("未命名 ")));
    QLocale::setDefault(QLocale::c());
}

void TestContentViewAlignment::editorSaveMakesCurrent()
{
    Harness h(Script(QStringLiteral("Old"), {"a", "b", "c"}));
    std::function<void(const Script&)> save;
    // Keeps the save callback so that the test decides when the editor saves, even after the view
    // has gone.
    h.view->presentEditor = [&](const Script&, std::function<void(const Script&)> onSave) { save = onSave; };
    // Two steps lead to index 2, which the edited script of two lines no longer has; the save must
    // go back to 0.
    h.view->nextLine();
    h.view->nextLine();
    h.view->editScript();
    QVERIFY(save);
    Script edited = h.view->currentScript();
    edited.lines = {"x", "y"};
    edited.title = QStringLiteral("Edited");
    save(edited);
    QCOMPARE(h.view->currentScript().lines, edited.lines);
    QCOMPARE(h.view->currentIndex(), 0);
    QCOMPARE(h.view->lineText(2).plainText(), QStringLiteral("x"));
    QCOMPARE(h.view->titleLabelText(), QStringLiteral("Edited"));
    QCOMPARE(stored(edited.id)->title, QStringLiteral("Edited"));

    // The switch command opens the same editor; a save after the view is gone does nothing.
    save = nullptr;
    h.view->switchScript();
    QVERIFY(save);
    // The callback outlives the view that handed it out, so it has to notice that and store
    // nothing.
    h.view.reset();
    const Script late(QStringLiteral("late"));
    save(late);
    QVERIFY(!stored(late.id));
}

void TestContentViewAlignment::deleteScript_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("language");
    QTest::newRow("confirmed, others left") << true << 2 << int(Language::en);
    QTest::newRow("cancelled") << false << 2 << int(Language::en);
    QTest::newRow("the only script, English") << true << 0 << int(Language::en);
    QTest::newRow("the only script, Japanese") << true << 0 << int(Language::ja);
}

void TestContentViewAlignment::deleteScript()
{
    QFETCH(bool, confirm);
    QFETCH(int, others);
    QFETCH(int, language);
    L10n::shared().setLanguage(Language(language));

    // The title itself contains the brackets 「 」, and the question must show it unchanged.
    const Script doomed(QStringLiteral("Doomed 「x」"), {"a", "b"});
    QList<Script> all{doomed};
    for (int i = 0; i < others; ++i)
        all << Script(QStringLiteral("Other %1").arg(i), {"o"});
    // Harness would leave a single script in the store, so this test fills the store and sets the
    // hooks itself.
    setStore(all);
    VedudedContentView view;
    view.showAlert = [](const QString&, const QString&) {};
    QStringList asked;
    // Takes the place of the question box: records both texts and gives the row's answer.
    view.confirmDelete = [&](const QString& text, const QString& info) {
        asked << text << info;
        return confirm;
    };
    view.nextLine();
    view.deleteScript();

    QCOMPARE(asked, QStringList({L(L10nKey::deleteScriptConfirm), L(L10nKey::deleteScriptInfo, {doomed.title})}));
    QVERIFY(asked.last().contains(doomed.title));
    if (!confirm) {
        QVERIFY(sameContent(view.currentScript(), doomed));
        QCOMPARE(view.currentIndex(), 1);
        QCOMPARE(ScriptStore::shared().scripts().size(), all.size());
        return;
    }
    QVERIFY(!stored(doomed.id));
    // The script's file is named after its id in upper case, and it must go along with the store's
    // entry.
    QVERIFY(!QFile::exists(QDir(ScriptStore::shared().scriptsDir()).filePath(uuidUpperText(doomed.id) + ".json")));
    QCOMPARE(view.currentIndex(), 0);
    if (others > 0) {
        // The script that followed the deleted one becomes current: from {Doomed, Other 0, Other
        // 1} that is Other 0.
        QCOMPARE(view.currentScript().id, all[1].id);
        QCOMPARE(view.titleLabelText(), all[1].title);
    } else {
        // The view is never left without a script: an empty one is created and stored. Its title
        // is 未命名 in the English and the Japanese row alike.
        QCOMPARE(view.currentScript().title, QStringLiteral("未命名"));
        QVERIFY(view.currentScript().lines.isEmpty());
        QVERIFY(stored(view.currentScript().id));
        QCOMPARE(view.bottomHintText(), L(L10nKey::hintReadyEmpty));
    }
}

// The boxes the user really sees: answered by clicking one of their buttons, or by Escape.
void TestContentViewAlignment::realBoxes_data()
{
    QTest::addColumn<QString>("box");      // "delete" or "error"
    QTest::addColumn<QString>("answer");   // the button text to click, or "Escape" / "Return"
    QTest::addColumn<bool>("deleted");
    QTest::newRow("delete: Delete") << "delete" << "Delete" << true;
    QTest::newRow("delete: Cancel") << "delete" << "Cancel" << false;
    QTest::newRow("delete: Escape") << "delete" << "Escape" << false;
    QTest::newRow("delete: Return") << "delete" << "Return" << true;
    QTest::newRow("error: OK") << "error" << "OK" << false;
    QTest::newRow("error: Escape") << "error" << "Escape" << false;
}

void TestContentViewAlignment::realBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, answer);
    QFETCH(bool, deleted);

    // The percent signs and inner brackets must reach the box as they are; treating the title as a
    // format string would change them.
    const Script current(QStringLiteral("Kept 「%@」 100%"), {"a"});
    const Script other(QStringLiteral("Other"), {"o"});
    setStore({current, other});
    VedudedContentView view;
    QString text, informative;
    QStringList buttons;
    bool answered = false;
    // The box blocks the call that opens it, so it has to be answered from inside its own event
    // loop; the timer keeps firing there.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &view, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Answers once only, as the box may still be the active window at the next tick.
        if (!shown || answered)
            return;
        answered = true;
        text = shown->text();
        informative = shown->informativeText();
        for (QAbstractButton* b : shown->buttons())
            buttons << b->text().remove('&');
        if (answer == "Escape" || answer == "Return") {
            // Return presses the default button and Escape the cancelling one, so these rows check
            // which button has which role.
            QTest::keyClick(shown, answer == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
            return;
        }
        for (QAbstractButton* b : shown->buttons()) {
            if (b->text().remove('&') == answer)
                b->click();
        }
    });
    poll.start(10);

    if (box == "delete") {
        // Returns only after the box has been answered, so the captured texts are filled in by the
        // next line.
        view.deleteScript();
        QCOMPARE(text, QStringLiteral("Delete?"));
        QCOMPARE(informative, QStringLiteral("「Kept 「%@」 100%」will be permanently deleted."));
        // The platform arranges them; what matters is which one deletes, and that Return picks it.
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Cancel", "Delete"}));
        QCOMPARE(view.currentScript().id, deleted ? other.id : current.id);
        QCOMPARE(bool(stored(current.id)), !deleted);
    } else {
        // Setting the error stage opens the box, and once it is closed the view must be ready
        // again instead of staying in the error stage.
        view.setStage(AppStage::error(QStringLiteral("录音输出路径丢失")));
        QCOMPARE(text, QStringLiteral("AI processing failed"));
        QCOMPARE(informative, QStringLiteral("录音输出路径丢失"));
        QCOMPARE(buttons, QStringList{"OK"});
        QCOMPARE(view.stage().kind, AppStage::Kind::ready);
    }
    QVERIFY(answered);
}

// Provides main() with an application object, which the widgets need. The include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestContentViewAlignment)
#include "tst_contentview_alignment.moc"
