// test-needs: xvfb
#include "app/PhysicalKey.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/RhythmPlayback.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QtTest>

// The main view's keys pressed on a real X keyboard (XTest through xdotool), under layouts where the
// same physical key types something else: the view answers the key's place, not its character.
namespace {

// Sends real key presses to a shown prompter view and checks that it reacts to where a key sits on
// the keyboard. Each data row switches the X layout, leaves a single timed script in the shared
// store, focuses the view's window and has xdotool type the row's keys. An event filter records
// the physical key of each press on its way to the view. Once the expected number has arrived, the
// row compares those keys, the editor openings, the font size, the current line and the stage. The
// store, the settings and the layout outlive a row, so they are set again before the view is
// built.
Script rhythmScript(int lines)
{
    Script s(QStringLiteral("Keys"));
    RhythmMap map;
    for (int i = 0; i < lines; ++i) {
        s.lines << QStringLiteral("line %1").arg(i);
        Segment seg;
        seg.index = i;
        seg.startTime = 2.0 * i;
        seg.endTime = 2.0 * i + 2;
        seg.text = s.lines.last();
        map.segments.append(seg);
    }
    map.totalDuration = 2.0 * lines;
    s.rhythm = map;
    return s;
}

// Runs a tool to its end and reports success only for a normal exit with code 0. A program that
// cannot be started also ends up in the first branch, because waitForFinished returns false for it
// as well as for a timeout.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Reaps the killed process before p is destroyed.
        p.waitForFinished();
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning().noquote() << program << args << p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// With ctrl+shift+equal X delivers separate presses for Control, Shift and the = key. Leaving the
// modifiers out makes that chord count as one press.
bool isModifier(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

// Counts the key presses that reach the view, so a test knows when a key it sent has been handled.
class PressCounter : public QObject {
public:
    int presses = 0;
    QList<PhysicalKey> seen;

protected:
    // The filter runs just before the view handles the same event, within one dispatch. When the
    // waiting test next looks at the count, the view has therefore already had the key.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!isModifier(key->key())) {
                ++presses;
                seen << physicalKeyOf(*key);
            }
        }
        // False lets the event go on to the view; true would swallow the key under test.
        return false;
    }
};

} // namespace

class TestPhysicalKey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void realKeyboard_data();
    void realKeyboard();
};

void TestPhysicalKey::initTestCase()
{
    // Qt builds its default settings and data locations from these names, so they are set before
    // the first shared() object is touched.
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setOrganizationDomain("lumora.ai");
    QCoreApplication::setApplicationName("Veduded");
    // xdotool sends its keys through the X server, so a platform plugin without an X window would
    // not receive them.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is needed");
    QVERIFY2(!QStandardPaths::findExecutable("setxkbmap").isEmpty(), "setxkbmap is needed");
    L10n::shared().setLanguage(Language::en);
}

// The layout belongs to the X server and outlasts the row that set it. This runs after a failed
// row too, so the next one does not inherit Dvorak or German.
void TestPhysicalKey::cleanup()
{
    run("setxkbmap", {"-layout", "us"});
}

void TestPhysicalKey::realKeyboard_data()
{
    QTest::addColumn<QString>("layout");    // setxkbmap arguments
    QTest::addColumn<QStringList>("keys");  // xdotool key names, pressed one after the other
    QTest::addColumn<QList<int>>("seen");   // PhysicalKey of each non-modifier press
    QTest::addColumn<int>("editorOpens");
    QTest::addColumn<double>("fontAfter");  // from 30
    QTest::addColumn<int>("indexAfter");    // from 1; -1: the player's ticks decide
    QTest::addColumn<int>("stageAfter");

    using K = PhysicalKey;
    const int ready = int(AppStage::Kind::ready), playing = int(AppStage::Kind::playing);
    // Turns the keys into ints, the form in which the test body also collects what the filter saw.
    auto keys = [](std::initializer_list<K> k) {
        QList<int> out;
        for (K key : k)
            out << int(key);
        return out;
    };
    const QString us = "-layout us", dvorak = "-layout us -variant dvorak", de = "-layout de";

    // xdotool names a key by what it types in the current layout and presses the place that types
    // it. "period" under Dvorak is thus the place that types E on a US keyboard, while "e" lands
    // on a place that has no PhysicalKey of its own here.
    QTest::newRow("us: Ctrl+E edits") << us << QStringList{"ctrl+e"} << keys({K::e}) << 1 << 30.0 << 1 << ready;
    QTest::newRow("dvorak: the E key types '.' and still edits")
        << dvorak << QStringList{"ctrl+period"} << keys({K::e}) << 1 << 30.0 << 1 << ready;
    QTest::newRow("dvorak: the key typing 'e' is another key")
        << dvorak << QStringList{"ctrl+e"} << keys({K::none}) << 0 << 30.0 << 1 << ready;
    // Each press adds 2, with or without Shift: 30, 32, 34.
    QTest::newRow("us: Ctrl+= and Ctrl+Shift+=")
        << us << QStringList{"ctrl+equal", "ctrl+shift+equal"} << keys({K::equal, K::equal}) << 0 << 34.0 << 1 << ready;
    // One step up and two down: 30, 32, 30, 28.
    QTest::newRow("dvorak: the = and - keys type ] and [")
        << dvorak << QStringList{"ctrl+bracketright", "ctrl+bracketleft", "ctrl+bracketleft"}
        << keys({K::equal, K::minus, K::minus}) << 0 << 28.0 << 1 << ready;
    // Only the first press changes the size, from 30 to 28; the second reaches the view as
    // K::none.
    QTest::newRow("de: the - key types ß, the key typing - is another")
        << de << QStringList{"ctrl+ssharp", "ctrl+minus"} << keys({K::minus, K::none}) << 0 << 28.0 << 1 << ready;
    QTest::newRow("us: keypad minus is another key")
        << us << QStringList{"ctrl+KP_Subtract"} << keys({K::none}) << 0 << 30.0 << 1 << ready;
    QTest::newRow("us: arrows") << us << QStringList{"Down", "Down", "Up"} << keys({K::down, K::down, K::up}) << 0
                                << 30.0 << 2 << ready;
    QTest::newRow("dvorak: Space plays, Escape stops")
        << dvorak << QStringList{"space", "Escape"} << keys({K::space, K::escape}) << 0 << 30.0 << -1 << ready;
    QTest::newRow("us: Space plays") << us << QStringList{"space"} << keys({K::space}) << 0 << 30.0 << -1 << playing;
    QTest::newRow("dvorak: the P key types 'l' and plays at a pace")
        << dvorak << QStringList{"l"} << keys({K::p}) << 0 << 30.0 << -1 << playing;
    QTest::newRow("us: Left and Right") << us << QStringList{"Left", "Right"} << keys({K::left, K::right}) << 0 << 30.0
                                        << 1 << ready;
}

void TestPhysicalKey::realKeyboard()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, seen);
    QFETCH(int, editorOpens);
    QFETCH(double, fontAfter);
    QFETCH(int, indexAfter);
    QFETCH(int, stageAfter);

    // The layout has to be in force before xdotool runs, since it looks up each key name in the
    // current one. The split turns "-layout us -variant dvorak" into four arguments.
    QVERIFY(run("setxkbmap", layout.split(' ')));
    ScriptStore& store = ScriptStore::shared();
    for (const Script& s : store.scripts())
        store.remove(s);
    store.save(rhythmScript(4));
    // The shortcuts change this stored size, so each row starts again from the 30 that fontAfter
    // counts from.
    UserSettings::shared().setCurrentFontSize(30);

    VedudedContentView view;
    int opens = 0;
    // Stands in for the editor: Ctrl+E only raises the counter, and no second window takes the
    // focus from the view.
    view.presentEditor = [&](const Script&, std::function<void(const Script&)>) { ++opens; };
    PressCounter counter;
    view.installEventFilter(&counter);
    view.resize(620, 408);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // XTest keys go to whichever window holds the X focus, so it is given to this one explicitly.
    QVERIFY(run("xdotool", {"windowfocus", "--sync", QString::number(view.winId())}));
    // Qt learns of the focus through an event of its own, which can come later than xdotool's
    // return.
    QTRY_VERIFY(view.hasFocus());
    view.nextLine();

    for (const QString& key : keys)
        QVERIFY(run("xdotool", {"key", key}));
    // Waiting for the xdotool processes does not run the window's event loop. The presses are
    // delivered while this line waits, and the checks below must come after it.
    QTRY_COMPARE(counter.presses, int(keys.size()));
    QList<int> got;
    for (PhysicalKey k : counter.seen)
        got << int(k);
    QCOMPARE(got, seen);
    QCOMPARE(opens, editorOpens);
    QCOMPARE(UserSettings::shared().currentFontSize(), fontAfter);
    if (indexAfter >= 0)
        QCOMPARE(view.currentIndex(), indexAfter);
    QCOMPARE(int(view.stage().kind), stageAfter);
    // The stage alone could say ready while the playback still ran, so both are checked.
    if (stageAfter == int(AppStage::Kind::ready))
        QVERIFY(!view.playback().isPlaying());
}

QTEST_MAIN(TestPhysicalKey)
#include "tst_physicalkey.moc"
