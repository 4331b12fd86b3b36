// test-needs: pulse
// Playing a script at a pace, faster and slower playback, and the countdown before a take or a playback.
#include "app/CommandSet.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/PaceRhythm.h"
#include "speech/PlaybackClock.h"
#include "speech/RecordingService.h"
#include "speech/RhythmPlayback.h"
#include "speech/WordRunView.h"
#include "windows/ControlBar.h"
#include "windows/CountdownOverlay.h"
#include "windows/MiniButton.h"
#include "windows/SpeedBadge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Time stands still until a test writes to now, so a playback position comes out the same on each
// run, however slow the machine is.
class ManualClock : public PlaybackClock {
public:
    // Starting at 100 rather than 0 also shows that a playback measures from its own start:
    // countdownBeforePlaying finds a current time of 0.0 while this still reads 100.
    double now = 100;
    double nowSeconds() const override { return now; }
};

// The language of the lines picks the unit of the pace: these are counted in words a minute, the
// Chinese ones below in characters a minute.
const QStringList kEnglish{u"Good morning, everyone. Thank you for coming."_s, u"Here are three results."_s,
                           u"Questions at the end."_s};
const QStringList kChinese{u"大家好，欢迎来到发布会。"_s, u"我们先看三个结果。"_s};

// Lines without a rhythm map, the case in which playing at a pace is offered.
Script plain(const QStringList& lines)
{
    return Script(u"Plain"_s, lines);
}

// Two lines of two one-second words each.
Script withTake()
{
    // For i = 1 the segment runs from 2.0 to 4.0, with gamma from 2 to 3 and delta from 3 to 4.
    // Words meet without a gap, and the total of 4 is the end of the last segment; keep these in
    // step when changing the times.
    Script s(u"Take"_s, {u"alpha beta"_s, u"gamma delta"_s});
    RhythmMap map;
    for (int i = 0; i < 2; ++i) {
        Segment seg;
        seg.index = i;
        seg.startTime = 2.0 * i;
        seg.endTime = 2.0 * i + 2;
        seg.text = s.lines[i];
        const QStringList words = s.lines[i].split(u' ');
        seg.words = QList<Word>{{words[0], seg.startTime, seg.startTime + 1}, {words[1], seg.startTime + 1, seg.endTime}};
        map.segments.append(seg);
    }
    map.totalDuration = 4;
    s.rhythm = map;
    return s;
}

// Leaves the store holding just this script, so that scripts().first() in the tests is the one
// they set.
void setStore(const Script& script)
{
    ScriptStore& store = ScriptStore::shared();
    // A copy of the list, so that the loop does not walk a list that remove() is changing.
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    store.save(script);
}

// Every file of the script folder, so that any write to any script shows.
QByteArray storeDigest()
{
    // Names are hashed along with contents, so a renamed file shows too, and the sort by name
    // keeps the order of files from changing the result. An unreadable file gives an empty array,
    // which no real digest is: even a folder without files hashes to 32 bytes.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QDir dir(ScriptStore::shared().scriptsDir());
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(f.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        hash.addData(f.fileName().toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

// The tests compare this list from before and after a step, so takes left by earlier runs do no
// harm.
QStringList takesOnDisk()
{
    return QDir(ScriptStore::shared().recordingsDir()).entryList({u"*.wav"_s}, QDir::Files);
}

// A view with its own script and a clock the test moves. The view's alert callback holds a pointer
// to this object, so a Harness has to stay where it was built and not be moved.
struct Harness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<VedudedContentView> view;
    QStringList alerts;

    explicit Harness(const Script& script)
    {
        // Comes before the view is built, so the view finds this script in the store and not one
        // from an earlier test.
        setStore(script);
        view = std::make_unique<VedudedContentView>(nullptr, clock);
        view->resize(620, 408);
        // Alerts are collected instead of shown: a dialog would hold up the test, and an empty
        // list at the end proves that none was raised.
        view->showAlert = [this](const QString& text, const QString& info) { alerts << text + u'|' + info; };
        // Answers yes at once, so no test waits on a system prompt.
        view->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    }
    bool key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Sent straight to the view, so neither focus nor an active window is needed. The result
        // tells whether the view took the key: an event starts out accepted and becomes false when
        // the view passes it on.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(view.get(), &press);
        return press.isAccepted();
    }
    // Moves the clock to map time t of the playback and ticks once.
    void playTo(double t)
    {
        // Turns map time into clock time. At a rate of 0.5, going one second further in the map
        // takes two seconds on the clock. It works from the present position, so playback must
        // already be running.
        clock->now += (t - view->playback().currentTime()) / view->playback().rate();
        view->playback().tick();
    }
    AppStage::Kind kind() const { return view->stage().kind; }
};

} // namespace

class TestContentViewPace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The names are set before anything touches the shared settings or the store, because Qt
        // derives its settings and data locations from them.
        QCoreApplication::setOrganizationName("Lumora");
        QCoreApplication::setOrganizationDomain("lumora.ai");
        QCoreApplication::setApplicationName("Veduded");
        L10n::shared().setLanguage(Language::en);
    }
    void init()
    {
        // Qt Test runs this before each test and each data row. The speed tests store a new pace
        // and the countdown tests store a length, and neither may reach the next row, which counts
        // on 150, 240 and no countdown.
        UserSettings& settings = UserSettings::shared();
        settings.setCountdownSeconds(0);
        settings.setPaceWordsPerMinute(150);
        settings.setPaceCharactersPerMinute(240);
    }

    void paceStartsFromEachSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("key P") << u"key"_s;
        QTest::newRow("command by name") << u"command"_s;
        QTest::newRow("control-bar button") << u"button"_s;
    }
    void paceStartsFromEachSource()
    {
        QFETCH(QString, source);
        Harness h(plain(kEnglish));
        // Taken after the harness has saved the script, so that save does not count as a change.
        // The check for empty keeps the comparison at the end from passing on two failed reads.
        const QByteArray before = storeDigest();
        QVERIFY(!before.isEmpty());
        ControlBar* bar = h.view->controlBar();
        QVERIFY(!bar->paceBtn()->isHidden());   // lines, no rhythm map: offered
        QVERIFY(bar->slowerBtn()->isHidden() && bar->fasterBtn()->isHidden());

        if (source == u"key")
            QVERIFY(h.key(Qt::Key_P));
        else if (source == u"command")
            QVERIFY(h.view->commandSet().trigger(Command::playAtPace, CommandSource::remote));
        else
            bar->paceBtn()->click();

        QCOMPARE(h.kind(), AppStage::Kind::playing);
        QVERIFY(h.view->isPacePlaying());
        QCOMPARE(h.view->currentRun()->words(), PaceRhythm::wordsOf(kEnglish[0]));
        QCOMPARE(h.view->speedBadge()->text(), u"150 words a minute"_s);
        QVERIFY(h.view->speedBadge()->isVisibleTo(h.view.get()));
        QVERIFY(bar->paceBtn()->isHidden());
        QVERIFY(!bar->slowerBtn()->isHidden() && !bar->fasterBtn()->isHidden());
        // The primary button stays the take's: playing, it pauses.
        QCOMPARE(h.view->commandSet().isEnabled(Command::playAtPace), false);

        // Played to the end: every word of every line came up in order, then ready again.
        const RhythmMap map = *h.view->playedRhythm();
        QCOMPARE(map.segments.size(), kEnglish.size());
        for (int s = 0; s < map.segments.size(); ++s) {
            for (int w = 0; w < map.segments[s].words->size(); ++w) {
                const Word& word = map.segments[s].words->at(w);
                // The middle of a word keeps clear of its edges, where rounding could give the
                // word before or after.
                h.playTo((word.startTime + word.endTime) / 2);
                QCOMPARE(h.view->currentIndex(), s);
                QCOMPARE(h.view->currentWordIndex(), w);
            }
        }
        // The stage turns ready only after the completion delay that follows the map's end, so the
        // clock goes a little beyond both.
        h.playTo(map.totalDuration + RhythmPlayback::completionDelaySeconds + 0.1);
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        QVERIFY(!h.view->isPacePlaying());
        // Never stored, never the script's: the store and the script are as they were.
        QVERIFY(!h.view->currentScript().rhythm.has_value());
        QVERIFY(!ScriptStore::shared().scripts().first().rhythm.has_value());
        QCOMPARE(storeDigest(), before);
        QVERIFY(h.alerts.isEmpty());
    }

    void paceNeedsLinesAndReady()
    {
        Harness empty(plain({}));
        QVERIFY(empty.view->controlBar()->paceBtn()->isHidden());
        // The button being hidden is not enough: a command can also come by key or by name, so the
        // command itself has to refuse.
        QVERIFY(!empty.view->commandSet().trigger(Command::playAtPace, CommandSource::test));
        QCOMPARE(empty.kind(), AppStage::Kind::ready);

        Harness take(withTake());
        QVERIFY(take.view->controlBar()->paceBtn()->isHidden());   // the take's own rhythm is the button
        // Control with P is not the plain key and must not start a playback either.
        take.key(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(take.kind(), AppStage::Kind::ready);
        // Hands the view a recording state through the recorder's callback, which brings up the
        // recording stage without a real take.
        take.view->recorder().onStateChange(RecordingService::State::recording());
        QVERIFY(!take.view->commandSet().trigger(Command::playAtPace, CommandSource::test));
        QCOMPARE(take.kind(), AppStage::Kind::recording);
    }

    // The map was made from the lines: new lines stop it (the same lines, e.g. a new title, do not).
    void newLinesStopPacePlay()
    {
        Harness h(plain(kEnglish));
        h.view->playAtPace();
        Script retitled = h.view->currentScript();
        retitled.title = u"Renamed"_s;
        h.view->setCurrentScript(retitled);
        QVERIFY(h.view->isPacePlaying());
        Script edited = retitled;
        edited.lines = kChinese;
        h.view->setCurrentScript(edited);
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        QVERIFY(!h.view->playedRhythm().has_value());
        QVERIFY(!ScriptStore::shared().scripts().first().rhythm.has_value());
    }

    // Faster or slower mid-line: the word being read stays, the stored pace follows, the badge says it.
    void speedChangeKeepsTheWord_data()
    {
        QTest::addColumn<QStringList>("lines");   // empty: the take
        QTest::addColumn<int>("steps");           // + faster, - slower
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("cpm");
        // A step is 10 words, 20 characters or 0.1 of the take's speed: 150 + 2 × 10 = 170, 150 −
        // 3 × 10 = 120, 240 + 20 = 260 and 1.0 + 3 × 0.1 = 1.3. The two extreme rows run into the
        // limits: 40 steps would give 550 words but stop at 300, and 30 steps down stop at 0.5.
        // Only the unit in use is stored, and the take's speed leaves both stored paces alone.
        QTest::newRow("English faster") << kEnglish << 2 << u"170 words a minute"_s << 170 << 240;
        QTest::newRow("English slower") << kEnglish << -3 << u"120 words a minute"_s << 120 << 240;
        QTest::newRow("Chinese faster") << kChinese << 1 << u"260 characters a minute"_s << 150 << 260;
        QTest::newRow("English at the top") << kEnglish << 40 << u"300 words a minute"_s << 300 << 240;
        QTest::newRow("take faster") << QStringList{} << 3 << u"1.3\u00D7 speed"_s << 150 << 240;
        QTest::newRow("take at the bottom") << QStringList{} << -30 << u"0.5\u00D7 speed"_s << 150 << 240;
    }
    void speedChangeKeepsTheWord()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, steps);
        QFETCH(QString, shown);
        QFETCH(int, wpm);
        QFETCH(int, cpm);
        const bool take = lines.isEmpty();
        Harness h(take ? withTake() : plain(lines));
        if (take)
            h.view->playPause();
        else
            h.view->playAtPace();
        QCOMPARE(h.kind(), AppStage::Kind::playing);

        // A third into the second word of the first line.
        const Word word = h.view->playedRhythm()->segments[0].words->at(1);
        // In the take, beta runs from 1 to 2, so playback stands at about 1.33.
        h.playTo(word.startTime + (word.endTime - word.startTime) / 3);
        QCOMPARE(h.view->currentWordIndex(), 1);
        // Real seconds, not map seconds, until the word ends: for the take (2 − 1.33) / 1.0, about
        // 0.67.
        const double secondsToNext = (word.endTime - h.view->playback().currentTime()) / h.view->playback().rate();

        for (int i = 0; i < std::abs(steps); ++i)
            QVERIFY(h.key(steps > 0 ? Qt::Key_Right : Qt::Key_Left));
        // The clock has not moved since the keys were pressed, so a different word after this tick
        // could only come from the speed change itself.
        h.view->playback().tick();
        QCOMPARE(h.view->currentIndex(), 0);
        QCOMPARE(h.view->currentWordIndex(), 1);
        QCOMPARE(h.view->currentRun()->currentIdx(), 1);
        QCOMPARE(h.view->speedBadge()->text(), shown);
        QCOMPARE(h.view->speedText(), shown);
        QCOMPARE(UserSettings::shared().paceWordsPerMinute(), wpm);
        QCOMPARE(UserSettings::shared().paceCharactersPerMinute(), cpm);

        // The rest of the word now goes by at the new speed.
        const Word now = h.view->playedRhythm()->segments[0].words->at(1);
        // The word's times are read again and divided by the present rate, so the check holds
        // whether a speed change alters the map, the rate or both. The take at 1.3 has 0.67 / 1.3,
        // about 0.51 seconds left; at 0.5 it has about 1.33.
        const double left = (now.endTime - h.view->playback().currentTime()) / h.view->playback().rate();
        if (steps > 0)
            QVERIFY2(left < secondsToNext, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(secondsToNext)));
        else
            QVERIFY2(left > secondsToNext, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(secondsToNext)));
        // A take keeps its rhythm, and a plain script has not been given one by the speed change.
        QCOMPARE(h.view->currentScript().rhythm.has_value(), take);
    }

    void speedKeysOnlyWhilePlaying()
    {
        Harness h(withTake());
        QVERIFY(!h.view->commandSet().isEnabled(Command::speedUp));
        QVERIFY(!h.key(Qt::Key_Right));   // passed on in ready
        h.view->playPause();
        h.view->controlBar()->fasterBtn()->click();
        QCOMPARE(h.view->takeRate(), 1.1);
        h.view->controlBar()->slowerBtn()->click();
        h.view->controlBar()->slowerBtn()->click();
        // One step up and two down from 1.0. QCOMPARE compares doubles with a tolerance, so the
        // rounding of repeated tenths does not matter.
        QCOMPARE(h.view->takeRate(), 0.9);
        // The take's speed holds for the next playback of the session.
        h.view->cancel();
        h.view->playPause();
        QCOMPARE(h.view->playback().rate(), 0.9);
        // Playing at a pace has its own speed.
        Harness p(plain(kEnglish));
        p.view->playAtPace();
        QCOMPARE(p.view->playback().rate(), 1.0);
    }

    void countdownBeforePlaying_data()
    {
        QTest::addColumn<bool>("pace");
        QTest::newRow("take's rhythm") << false;
        QTest::newRow("at a pace") << true;
    }
    void countdownBeforePlaying()
    {
        QFETCH(bool, pace);
        // Has to follow init(), which turned the countdown off.
        UserSettings::shared().setCountdownSeconds(3);
        Harness h(pace ? plain(kEnglish) : withTake());
        auto begin = [&] {
            if (pace)
                h.key(Qt::Key_P);
            else
                h.key(Qt::Key_Space);
        };
        begin();
        CountdownOverlay* overlay = h.view->countdownOverlay();
        QVERIFY(h.view->isCountingDown());
        QCOMPARE(overlay->remaining(), 3);
        QVERIFY(overlay->isVisibleTo(h.view.get()));
        QCOMPARE(overlay->geometry(), h.view->rect());
        // Counting is not a stage of its own: the stage stays ready until the count ends, and
        // isCountingDown() tells the two apart.
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        QCOMPARE(h.view->bottomHintText(), L(L10nKey::hintCountdown));
        // Starting again while counting changes nothing.
        begin();
        h.view->primaryAction();
        QCOMPARE(overlay->remaining(), 3);

        // Each call takes one off the count by hand, so the test need not wait for real seconds.
        overlay->advance();
        QCOMPARE(overlay->remaining(), 2);
        // Escape cancels: nothing starts, however long one waits.
        QVERIFY(h.key(Qt::Key_Escape));
        QVERIFY(!h.view->isCountingDown());
        QVERIFY(!overlay->isVisibleTo(h.view.get()));
        // Two were left at the cancel, so five calls would be more than enough to start playback
        // if the count were still alive.
        for (int i = 0; i < 5; ++i)
            overlay->advance();
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        QVERIFY(!h.view->playback().isPlaying());

        // A new count begins at 3 again, not at the 2 where the last one was cancelled: two calls
        // leave it ready and the third starts the playback.
        begin();
        overlay->advance();
        overlay->advance();
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        overlay->advance();
        QCOMPARE(h.kind(), AppStage::Kind::playing);
        QCOMPARE(h.view->isPacePlaying(), pace);
        QVERIFY(!overlay->isVisibleTo(h.view.get()));
        QCOMPARE(h.view->playback().currentTime(), 0.0);   // the playback's clock starts when the count ends
    }

    // The recorder opens only when the countdown is over, so the take holds none of it.
    void countdownBeforeRecording()
    {
        // Fails rather than skips without the test sound sink, since the end of this test records
        // for real.
        QVERIFY2(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_PULSE_SINK"), "run through scripts/with-test-env pulse");
        UserSettings::shared().setCountdownSeconds(5);
        Harness h(plain(kEnglish));
        const QStringList before = takesOnDisk();

        h.view->primaryAction();
        QTRY_VERIFY(h.view->isCountingDown());   // after the permission answer
        CountdownOverlay* overlay = h.view->countdownOverlay();
        QCOMPARE(overlay->remaining(), 5);
        // Escape: no take at all.
        // The recorder is only ever started from the countdown's end, so its state shows it at once.
        h.view->cancel();
        QCOMPARE(h.view->recorder().state().kind, RecordingService::State::Kind::idle);
        QCOMPARE(takesOnDisk(), before);

        h.view->primaryAction();
        QTRY_VERIFY(h.view->isCountingDown());
        // Four of the five, to look at the last moment before the start: still no recorder running
        // and no new file.
        for (int i = 0; i < 4; ++i)
            overlay->advance();
        QCOMPARE(h.kind(), AppStage::Kind::ready);
        QCOMPARE(h.view->recorder().state().kind, RecordingService::State::Kind::idle);
        QCOMPARE(takesOnDisk(), before);
        overlay->advance();
        // The recorder opens a real audio stream, which takes its time, hence the wait with a
        // generous limit.
        QTRY_COMPARE_WITH_TIMEOUT(h.kind(), AppStage::Kind::recording, 10000);
        QCOMPARE(takesOnDisk().size(), before.size() + 1);
        QVERIFY2(h.alerts.isEmpty(), qPrintable(h.alerts.join(u'\n')));
        h.view->cancel();   // ends the take without recognition
        QCOMPARE(h.kind(), AppStage::Kind::ready);
    }

    void languages_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("take");
        // The numbers are the paces set by init(). The interface language picks the wording, while
        // the unit still follows the script's lines, so each row has both a word and a character
        // text.
        QTest::newRow("zh") << Language::zh << u"每分钟 150 词"_s << u"每分钟 240 字"_s << u"1.0 倍速"_s;
        QTest::newRow("en") << Language::en << u"150 words a minute"_s << u"240 characters a minute"_s
                            << u"1.0\u00D7 speed"_s;
        QTest::newRow("ja") << Language::ja << u"毎分 150 語"_s << u"毎分 240 字"_s << u"1.0 倍速"_s;
    }
    void languages()
    {
        QFETCH(Language, language);
        QFETCH(QString, words);
        QFETCH(QString, characters);
        QFETCH(QString, take);
        L10n::shared().setLanguage(language);
        Harness en(plain(kEnglish));
        en.view->playAtPace();
        QCOMPARE(en.view->speedText(), words);
        Harness zh(plain(kChinese));
        zh.view->playAtPace();
        QCOMPARE(zh.view->speedText(), characters);
        Harness t(withTake());
        t.view->playPause();
        QCOMPARE(t.view->speedText(), take);
        // init() does not reset the language, so it is put back here for tests that compare
        // English text.
        L10n::shared().setLanguage(Language::en);
    }
};

QTEST_MAIN(TestContentViewPace)
#include "tst_contentview_pace.moc"
