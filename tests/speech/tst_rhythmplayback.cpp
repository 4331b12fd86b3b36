/*
 * Tests RhythmPlayback against a clock that the test moves by hand. The main test is a small
 * interpreter: a row names a map and a string of steps, which are applied in order to one player
 * and checked against its time, indices, callbacks and timer state. The other tests use the real
 * Qt timer or call back into the player, and cover completion, reloading from callbacks and
 * destruction. The maps are built so that the index search meets gaps, overlaps, segments without
 * words and empty word lists.
 */
#include "model/Script.h"
#include "speech/PlaybackClock.h"
#include "speech/RhythmPlayback.h"

#include <QtTest>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// Time moves only when the test says so. The origin is far from 0 so that clock instants and map
// times cannot be confused.
class ManualClock : public PlaybackClock {
public:
    // Test and player share the clock through a shared_ptr, so adding to this field is seen at the
    // player's next read.
    double now = 5000.25;
    double nowSeconds() const override { return now; }
};

Word word(double start, double end)
{
    return Word{QStringLiteral("w"), start, end};
}

// Absent words (nullopt) and an empty list stay distinct here. mainMap() has one segment of either
// kind, and both must give word index -1.
Segment segment(double start, double end, std::optional<QList<Word>> words)
{
    Segment s;
    s.startTime = start;
    s.endTime = end;
    s.text = QStringLiteral("line");
    s.words = std::move(words);
    return s;
}

// 0: 1-3 s with a gap between its second and third word; 1: 4-6 s; 2: 6-8 s right after 1, no words;
// 3: 12.5-14 s with an empty word list. The recording runs on to 20 s after the last segment.
RhythmMap mainMap()
{
    RhythmMap map;
    map.segments = {
        segment(1.0, 3.0, QList<Word>{word(1.0, 1.5), word(1.5, 2.0), word(2.25, 3.0)}),
        segment(4.0, 6.0, QList<Word>{word(4.0, 5.0), word(5.0, 6.0)}),
        segment(6.0, 8.0, std::nullopt),
        segment(12.5, 14.0, QList<Word>{}),
    };
    // Well beyond the last segment's end plus one second (14 + 1 = 15), so a completion wrongly
    // derived from the total would show up as a missing one at 15 s.
    map.totalDuration = 20.0;
    return map;
}

// Overlapping segments and words: the lowest index containing t wins; when none contains t, the
// highest-indexed ended one does, even if a lower one ended later.
RhythmMap overlapMap()
{
    RhythmMap map;
    // At 1.5 s segments 0 and 1 both contain the time, and so do words 0 and 1 of segment 0: the
    // answer is 0,0. At 8.5 s all words of segment 0 have ended, and word 2 wins although word 0
    // ended later. At 9.5 s segment 2 wins although segment 0 ended later.
    map.segments = {
        segment(0.0, 9.0, QList<Word>{word(0.0, 8.0), word(1.0, 2.0), word(3.0, 4.0)}),
        segment(1.0, 2.0, std::nullopt),
        segment(2.5, 3.5, QList<Word>{word(2.5, 3.5)}),
    };
    map.totalDuration = 9.0;
    return map;
}

// One segment far in the future.
RhythmMap lateMap()
{
    // Times before 30 s lie ahead of its one segment, which lets a row check that an index left
    // over from a longer map falls back to 0 with word -1.
    RhythmMap map;
    map.segments = {segment(30.0, 31.0, QList<Word>{word(30.0, 31.0)})};
    map.totalDuration = 31.0;
    return map;
}

// A map that is loaded but has no segments, unlike the name "none", for which nothing is loaded.
// Its zero total would be the divisor of the progress, and the rows expect 0 for it.
RhythmMap emptyMap()
{
    RhythmMap map;
    map.totalDuration = 0;
    return map;
}

// An unknown name gives nullopt. As a row's map it leaves the player without one, which is how the
// "none" rows work; in a load: step it fails the test.
std::optional<RhythmMap> mapNamed(const QString& name)
{
    if (name == QLatin1String("main"))
        return mainMap();
    if (name == QLatin1String("overlap"))
        return overlapMap();
    if (name == QLatin1String("late"))
        return lateMap();
    if (name == QLatin1String("empty"))
        return emptyMap();
    return std::nullopt;
}

// Sums such as 5000.25 + 1.2 are not exact in binary, and doubles near 5000 lie about 1e-12 apart,
// so 1e-9 absorbs the rounding and still separates any two times used here. A NaN on either side
// compares as false.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

class TestRhythmPlayback : public QObject {
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void timerDrivesTicksUntilCompletion();
    void ownerMayResetAndReloadFromCallbacks();
    void destroyedWhileTickingIsQuiet();
};

// Each row is a little program over one player and one manual clock:
//   +S          move the clock S seconds on
//   start pause reset toggle tick    call the operation
//   seek:N      seek to segment N
//   load:NAME   load another map (main, overlap, late, empty)
//   rate:R      play R map seconds per clock second     to:S   seekTime to map second S
// and checks:
//   t=S  p=F    currentTime / progress
//   at=I,J      the last onTick report (segment, word)     idx=I word=J   the engine's indices
//   ticks=N     onTick calls so far                        done=N         onComplete calls so far
//   playing paused                                         timer notimer  whether the tick timer runs
void TestRhythmPlayback::script_data()
{
    // The literals in the rows are stored as QString by QTest's operator<< for const char*, so
    // these column types and the QFETCH types in script() have to stay QString.
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("steps");

    // Segment and word search at and around the boundaries, one tick each.
    QTest::newRow("clock at 0") << "main" << "start tick at=0,-1 t=0";
    // No segment contains 0.5 s and none has ended yet, so the index stays at 0 and the word at
    // -1.
    QTest::newRow("before the first segment") << "main" << "start +0.5 tick at=0,-1 t=0.5";
    QTest::newRow("segment start is inside") << "main" << "start +1 tick at=0,0";
    QTest::newRow("word boundary") << "main" << "start +1.5 tick at=0,1";
    // 2.125 s lies between the end of word 1 (2.0) and the start of word 2 (2.25), so the ended
    // word stays current.
    QTest::newRow("gap between words keeps the ended one") << "main" << "start +2.125 tick at=0,1";
    QTest::newRow("segment end is outside") << "main" << "start +3 tick at=0,2 idx=0 word=2";
    QTest::newRow("gap between segments keeps the last") << "main" << "start +3.5 tick at=0,2";
    QTest::newRow("next segment starts") << "main" << "start +4 tick at=1,0";
    // Segment 1 ends and segment 2 starts at 6 s. Since the lowest index containing the time wins,
    // getting 2 shows that a segment's end is exclusive.
    QTest::newRow("end meets the next start") << "main" << "start +6 tick at=2,-1";
    QTest::newRow("segment without words") << "main" << "start +7 tick at=2,-1";
    QTest::newRow("long gap before the last") << "main" << "start +12.25 tick at=2,-1";
    QTest::newRow("empty word list") << "main" << "start +13 tick at=3,-1";
    // 14.5 s is past the last segment's end but short of the extra second, so the player goes on
    // playing without a completion.
    QTest::newRow("after the last segment") << "main" << "start +14.5 tick at=3,-1 done=0 playing";
    // The steps add up to 1.75, 4.25, 7.25 and 13.25 s, which lie in segments 0, 1, 2 and 3. The
    // word goes from 1 back to 0 when segment 1 begins.
    QTest::newRow("walk through, word resets on a new segment")
        << "main" << "start +1.75 tick at=0,1 +2.5 tick at=1,0 word=0 +3 tick at=2,-1 +6 tick at=3,-1 ticks=4";
    QTest::newRow("overlap: lowest index containing wins") << "overlap" << "start +1.5 tick at=0,0";
    QTest::newRow("overlap: highest ended word, not latest ended") << "overlap" << "start +8.5 tick at=0,2";
    QTest::newRow("overlap: highest ended, not latest ended") << "overlap" << "start +9.5 tick at=2,0";

    // Completion: one second past the last segment's end, not the map's total duration.
    QTest::newRow("just before end plus one second")
        << "main" << "start +14.875 tick done=0 playing timer";
    // The tick at 15 s still reports its position before the player pauses. The pause holds t at
    // 15 through the next 5 s, and a further tick by hand reports again but does not complete a
    // second time.
    QTest::newRow("end plus one second reports, pauses, completes once")
        << "main" << "start +15 tick at=3,-1 ticks=1 done=1 paused notimer t=15 +5 t=15 tick ticks=2 done=1";
    QTest::newRow("far past the end in one step") << "main" << "start +1000 tick at=3,-1 done=1 p=1";
    // The 2 s after completion pass while paused and do not count. start resumes at 15 s, where
    // the next tick finds the end reached again.
    QTest::newRow("start after completion completes again at once")
        << "main" << "start +15 tick done=1 +2 start playing t=15 tick done=2 paused";
    QTest::newRow("replay after completion: reset, load, start")
        << "main" << "start +15 tick done=1 reset load:main start +1 tick at=0,0 done=1 t=1";

    // Pause and resume.
    QTest::newRow("pause freezes the clock") << "main" << "start +2 pause paused notimer t=2 +10 t=2";
    QTest::newRow("resume continues where it stood") << "main" << "start +2 pause +10 start playing timer t=2 +0.5 t=2.5 tick at=0,2";
    // The played stretches are 1 + 1 + 2 = 4 s; the 3 s and 7 s spent paused are left out. 4 s is
    // the start of segment 1.
    QTest::newRow("two pauses add up") << "main" << "start +1 pause +3 start +1 pause +7 start +2 t=4 tick at=1,0";
    // If the second pause replaced the first instant, the 3 s between them would count as played
    // and t would be 5.
    QTest::newRow("pause twice keeps the first instant") << "main" << "start +2 pause +3 pause +4 start t=2";
    QTest::newRow("toggle pauses and resumes") << "main" << "start +1 toggle paused t=1 +3 toggle playing timer t=1 +1 t=2";
    QTest::newRow("toggle from idle starts") << "main" << "toggle playing timer +4.5 tick at=1,0";
    QTest::newRow("pause while idle does nothing") << "main" << "pause paused t=0 start +1 t=1";

    // Double start.
    QTest::newRow("start while playing keeps the clock") << "main" << "start +3 start playing timer t=3 +1 t=4";
    QTest::newRow("start while playing keeps the index") << "main" << "start +4.5 tick idx=1 start idx=1 t=4.5";

    // Seek.
    QTest::newRow("seek while paused stands at the segment start")
        << "main" << "start +1 pause seek:3 idx=3 t=12.5 paused +4 t=12.5 start t=12.5 +0.5 t=13 tick at=3,-1";
    // Seeking during play keeps the player running: one clock second after the jump to 12.5 the
    // time is 13.5.
    QTest::newRow("seek while playing runs on from the start")
        << "main" << "start +1 seek:3 playing timer t=12.5 +1 t=13.5 tick at=3,-1";
    QTest::newRow("seek back while playing") << "main" << "start +7 tick at=2,-1 seek:0 t=1 tick at=0,0";
    // The 50 s pause belongs to the time before the jump; subtracting it again afterwards would
    // put the time far below 4.
    QTest::newRow("seek forgets earlier pauses") << "main" << "start +1 pause +50 start seek:1 t=4 +1 t=5";
    // A seek from idle leaves the player paused at 4 s, so the following start resumes there and
    // does not begin at 0.
    QTest::newRow("seek from idle pauses at the start") << "main" << "seek:1 idx=1 paused t=4 +3 t=4 start +0.5 t=4.5 tick at=1,0";
    // Between a seek and the next tick the two indices may disagree: the segment is the new one,
    // while the word is still that of the last tick.
    QTest::newRow("seek does not report or touch the word") << "main" << "start +1.75 tick at=0,1 seek:1 ticks=1 word=1 idx=1";
    QTest::newRow("seek to the last segment then complete") << "main" << "start seek:3 +2.5 tick done=1";
    QTest::newRow("seek negative") << "main" << "start +2 seek:-1 idx=0 t=2 playing";
    // The map has four segments, so 3 is the last valid index and 4 is ignored like a negative
    // one.
    QTest::newRow("seek to the segment count") << "main" << "start +2 seek:4 idx=0 t=2";
    // toInt() parses both numbers, so the player really receives the largest and the smallest int,
    // and has to refuse them without changing time or state.
    QTest::newRow("seek huge") << "main" << "start +2 pause seek:2147483647 seek:-2147483648 idx=0 t=2 paused";

    // Reset.
    QTest::newRow("reset returns to idle")
        << "main" << "start +5 tick reset idx=0 word=-1 paused notimer t=0 +3 t=0 ticks=1 done=0";
    QTest::newRow("start after reset begins at 0") << "main" << "start +5 tick reset +3 start +1 t=1 tick at=0,0";
    QTest::newRow("reset after seek from idle") << "main" << "seek:2 reset t=0 idx=0 start t=0";

    // Without a usable map.
    QTest::newRow("no map: start is ignored") << "none" << "start paused notimer t=0 tick ticks=0 p=0";
    QTest::newRow("no map: seek is ignored") << "none" << "seek:0 idx=0 t=0 paused";
    // With a map but no segments the clock and the timer do run. A tick reports nothing, there is
    // no end to reach, and seek:0 is out of range.
    QTest::newRow("no segments: a silent clock that never completes")
        << "empty" << "start playing timer +100 tick ticks=0 done=0 t=100 p=0 seek:0 t=100";

    // Progress.
    QTest::newRow("progress is a fraction of the total") << "main" << "start +5 p=0.25 +5 p=0.5";
    QTest::newRow("progress is capped at 1") << "main" << "start +25 p=1 +1000 p=1";
    QTest::newRow("progress without a total duration") << "empty" << "start +3 p=0";

    // Loading another map.
    QTest::newRow("load keeps clock and index") << "main" << "start +5 tick idx=1 load:overlap idx=1 t=5 playing";
    // Index 3 does not exist in the newly loaded map of one segment. The next tick has to search
    // afresh: 13 s is before 30 s, which gives 0,-1.
    QTest::newRow("shorter map loaded without reset")
        << "main" << "start +13 tick idx=3 load:late tick at=0,-1 idx=0";

    // Playing faster or slower: a change keeps the map time (and so the word), then the clock runs at the rate.
    QTest::newRow("rate change mid-word keeps the word")
        << "main" << "start +1.2 tick at=0,0 rate:2 t=1.2 tick at=0,0 +0.2 t=1.6 tick at=0,1";
    QTest::newRow("slower") << "main" << "start +4 rate:0.5 t=4 +2 t=5 tick at=1,1";
    // The 5 s after the change pass while paused and add nothing; then 2 s at 1.5 give 2 + 3 = 5.
    QTest::newRow("rate while paused, then resumed")
        << "main" << "start +2 pause +5 rate:1.5 t=2 +5 t=2 start +2 t=5 playing";
    // One second at 9 gives t=2, so 2 is the upper bound. Two seconds at 0.01 add 1, so 0.5 is the
    // lower one. After nan two seconds again add 1, so the rate is still 0.5.
    QTest::newRow("rate bounds") << "main" << "start rate:9 +1 t=2 rate:0.01 +2 t=3 rate:nan +2 t=4";
    // The rate outlives a reset: one clock second after the second start is again 2 s of map time.
    QTest::newRow("rate set while idle applies from the start") << "main" << "rate:2 start +1 t=2 reset +1 start +1 t=2";
    // The jump lands on 4 s exactly; the rate applies to what follows, 4 + 0.75 * 2 = 5.5, in word
    // 1 of segment 1.
    QTest::newRow("seek to a segment at a rate") << "main" << "start rate:2 seek:1 t=4 +0.75 t=5.5 tick at=1,1";
    QTest::newRow("seekTime") << "main" << "start +3 to:5.5 t=5.5 tick at=1,1 pause to:1.2 +9 t=1.2 tick at=0,0";
    // Unlike seek to a segment, seekTime does not bring the player out of idle.
    QTest::newRow("seekTime while idle is ignored") << "main" << "to:5 t=0 idx=0";
    QTest::newRow("seekTime below zero") << "main" << "start +3 to:-4 t=0";
}

void TestRhythmPlayback::script()
{
    QFETCH(QString, map);
    QFETCH(QString, steps);

    auto clock = std::make_shared<ManualClock>();
    RhythmPlayback player(clock);
    int ticks = 0;
    int completions = 0;
    // The player reports no such index, so an at= check placed before the first tick fails instead
    // of matching a default.
    int lastSegment = INT_MIN;
    int lastWord = INT_MIN;
    player.onTick = [&](int segmentIndex, int wordIndex, double time) {
        ++ticks;
        lastSegment = segmentIndex;
        lastWord = wordIndex;
        // On failure QVERIFY marks the test as failed but returns from this lambda alone; the loop
        // over the steps goes on.
        QVERIFY(near(time, player.currentTime()));
    };
    player.onComplete = [&] { ++completions; };
    if (const std::optional<RhythmMap> rhythm = mapNamed(map))
        player.load(*rhythm);

    int stepNumber = 0;
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ++stepNumber;
        // The line QTest prints is the same for all steps of a kind, so the step's position and
        // text go into the message.
        const QByteArray where = QByteArray::number(stepNumber) + ": " + step.toUtf8();
        // The argument is what follows '=' or, if that is empty, what follows ':'. "at=0,-1" gives
        // "0,-1", "seek:3" gives "3", and a step with neither gives an empty string.
        const QString arg = step.section(QLatin1Char('='), 1).isEmpty() ? step.section(QLatin1Char(':'), 1)
                                                                        : step.section(QLatin1Char('='), 1);
        // Steps without an argument are compared whole and the others by a prefix that includes
        // the separator, so "tick", "ticks=", "t=", "to:" and "toggle" cannot be taken for one
        // another.
        if (step.startsWith(QLatin1Char('+'))) {
            clock->now += step.mid(1).toDouble();
        } else if (step == QLatin1String("start")) {
            player.start();
        } else if (step == QLatin1String("pause")) {
            player.pause();
        } else if (step == QLatin1String("reset")) {
            player.reset();
        } else if (step == QLatin1String("toggle")) {
            player.toggle();
        } else if (step == QLatin1String("tick")) {
            player.tick();
        } else if (step.startsWith(QLatin1String("seek:"))) {
            player.seek(arg.toInt());
        } else if (step.startsWith(QLatin1String("rate:"))) {
            player.setRate(arg.toDouble());
        } else if (step.startsWith(QLatin1String("to:"))) {
            player.seekTime(arg.toDouble());
        } else if (step.startsWith(QLatin1String("load:"))) {
            const std::optional<RhythmMap> rhythm = mapNamed(arg);
            QVERIFY2(rhythm, where.constData());
            player.load(*rhythm);
        } else if (step.startsWith(QLatin1String("t="))) {
            QVERIFY2(near(player.currentTime(), arg.toDouble()),
                     (where + " got " + QByteArray::number(player.currentTime(), 'g', 12)).constData());
        } else if (step.startsWith(QLatin1String("p="))) {
            QVERIFY2(near(player.progress(), arg.toDouble()),
                     (where + " got " + QByteArray::number(player.progress(), 'g', 12)).constData());
        } else if (step.startsWith(QLatin1String("at="))) {
            const QString expected = arg;
            const QString got = QStringLiteral("%1,%2").arg(lastSegment).arg(lastWord);
            QVERIFY2(got == expected, (where + " got " + got.toUtf8()).constData());
            // The reported pair must also be what the player's own accessors return, so an at=
            // check holds just after a tick and not after a seek.
            QVERIFY2(player.currentIndex() == lastSegment && player.currentWordIndex() == lastWord, where.constData());
        } else if (step.startsWith(QLatin1String("idx="))) {
            QVERIFY2(player.currentIndex() == arg.toInt(),
                     (where + " got " + QByteArray::number(player.currentIndex())).constData());
        } else if (step.startsWith(QLatin1String("word="))) {
            QVERIFY2(player.currentWordIndex() == arg.toInt(),
                     (where + " got " + QByteArray::number(player.currentWordIndex())).constData());
        } else if (step.startsWith(QLatin1String("ticks="))) {
            QVERIFY2(ticks == arg.toInt(), (where + " got " + QByteArray::number(ticks)).constData());
        } else if (step.startsWith(QLatin1String("done="))) {
            QVERIFY2(completions == arg.toInt(), (where + " got " + QByteArray::number(completions)).constData());
        } else if (step == QLatin1String("playing") || step == QLatin1String("paused")) {
            QVERIFY2(player.isPlaying() == (step == QLatin1String("playing")), where.constData());
        } else if (step == QLatin1String("timer") || step == QLatin1String("notimer")) {
            QVERIFY2(player.isTicking() == (step == QLatin1String("timer")), where.constData());
        } else {
            // A misspelled step ends the row as a failure instead of being skipped.
            QFAIL(("unknown step " + where).constData());
        }
    }
}

void TestRhythmPlayback::timerDrivesTicksUntilCompletion()
{
    // Real timer, manual clock: the clock already stands past the end, so the first timer tick completes.
    auto clock = std::make_shared<ManualClock>();
    RhythmPlayback player(clock);
    int ticks = 0;
    int completions = 0;
    player.onTick = [&](int, int, double) { ++ticks; };
    player.onComplete = [&] { ++completions; };
    player.load(mainMap());
    player.start();
    player.start();   // must not add a second timer
    QVERIFY(player.isTicking());

    // The clock stands still, so three ticks show that the timer repeats by itself, while the
    // index stays at 0.
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(player.currentIndex(), 0);
    // 15 s is the last segment's end plus one second. The completion is expected from the timer,
    // as tick() is not called by hand here.
    clock->now += 15;
    QTRY_COMPARE(completions, 1);
    QVERIFY(!player.isPlaying());
    QVERIFY(!player.isTicking());
    const int ticksAtCompletion = ticks;
    QTest::qWait(4 * RhythmPlayback::tickIntervalMs);   // a stopped timer stays quiet
    QCOMPARE(ticks, ticksAtCompletion);
    QCOMPARE(completions, 1);
}

void TestRhythmPlayback::ownerMayResetAndReloadFromCallbacks()
{
    // The owner returns to ready from inside the completion and may load another map from a tick.
    auto clock = std::make_shared<ManualClock>();
    RhythmPlayback player(clock);
    int completions = 0;
    // The tick that reports must still complete although this callback has just swapped in a map
    // without segments, which by itself has no end to reach.
    player.onTick = [&](int, int, double) { player.load(emptyMap()); };
    player.onComplete = [&] {
        ++completions;
        player.reset();
        player.load(overlapMap());
    };
    player.load(mainMap());
    player.start();
    clock->now += 15;
    player.tick();
    QCOMPARE(completions, 1);
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.currentTime(), 0.0);
    // 9 is the total of overlapMap(), which shows that onComplete ran after onTick and that its
    // map is the one that stays. The 0 of emptyMap() would mean the opposite order.
    QCOMPARE(player.totalDuration(), 9.0);
}

void TestRhythmPlayback::destroyedWhileTickingIsQuiet()
{
    // Declared outside the player's scope, so a tick after the destruction would be counted here
    // and not write to a dead variable.
    int ticks = 0;
    {
        auto player = std::make_unique<RhythmPlayback>(std::make_shared<ManualClock>());
        player->onTick = [&](int, int, double) { ++ticks; };
        player->load(mainMap());
        player->start();
        // Waits for a first tick, so that the player is destroyed with a timer known to be
        // running.
        QTRY_VERIFY(ticks > 0);
    }
    const int before = ticks;
    QTest::qWait(4 * RhythmPlayback::tickIntervalMs);
    QCOMPARE(ticks, before);
}

// The timers need an event loop but no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRhythmPlayback)

#include "tst_rhythmplayback.moc"
