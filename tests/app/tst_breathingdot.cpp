/*
 * Checks the opacity of a breathing dot from three sides: the curve as a function of elapsed time
 * alone, the painting that goes on only while the dot can be seen, and the opaque state after a
 * stop. The widget tests each put a RoundedBar on a window of their own and let a BreathingDot
 * drive its layer opacity.
 */
#include "app/BreathingDot.h"
#include "app/RoundedBar.h"

#include <QTest>
#include <QWidget>

class TestBreathingDot : public QObject {
    Q_OBJECT
private slots:
    void opacityFollowsTheBreath_data();
    void opacityFollowsTheBreath();
    void drawsOnlyWhileTheDotCanBeSeen();
    void stopLeavesTheDotOpaque();
};

void TestBreathingDot::opacityFollowsTheBreath_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("opacity");
    QTest::newRow("start") << qint64(0) << 0.55;
    // 600 ms is half of the 1200 ms rise, so the value is halfway too: 0.55 + 0.45 / 2 = 0.775.
    QTest::newRow("quarter") << qint64(600) << 0.775;
    QTest::newRow("top") << qint64(1200) << 1.0;
    QTest::newRow("falling") << qint64(1800) << 0.775;
    QTest::newRow("next cycle") << qint64(2400) << 0.55;
    // A thousand whole cycles of 2400 ms plus half a cycle must land on the top again, without
    // drift.
    QTest::newRow("much later") << qint64(2400 * 1000 + 1200) << 1.0;
}

void TestBreathingDot::opacityFollowsTheBreath()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(double, opacity);
    QCOMPARE(BreathingDot::opacityAt(elapsedMs), opacity);
}

void TestBreathingDot::drawsOnlyWhileTheDotCanBeSeen()
{
    QWidget window;
    window.resize(100, 100);
    auto* dot = new RoundedBar(Qt::red, 4, &window);
    dot->setGeometry(10, 10, 8, 8);
    BreathingDot breath(dot);

    // Hidden: the breath runs (the setting asks for it) but draws nothing and polls slowly.
    breath.start();
    QTest::qWait(3 * BreathingDot::frameIntervalMs);
    QVERIFY(breath.isRunning());
    QCOMPARE(breath.paintedSteps(), 0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(breath.paintedSteps() >= 2, 5000);
    const double seen = dot->layerOpacity();
    QVERIFY(seen >= 0.55 && seen <= 1.0);

    window.hide();
    QTest::qWait(BreathingDot::idleIntervalMs + 50);   // let a slow poll notice
    const int stepsWhenHidden = breath.paintedSteps();
    QTest::qWait(2 * BreathingDot::idleIntervalMs);
    QCOMPARE(breath.paintedSteps(), stepsWhenHidden);
}

void TestBreathingDot::stopLeavesTheDotOpaque()
{
    QWidget window;
    auto* dot = new RoundedBar(Qt::red, 4, &window);
    BreathingDot breath(dot);
    breath.start();
    // No event loop has run and the window was never shown, so start() itself must set the value
    // for 0 ms.
    QCOMPARE(dot->layerOpacity(), 0.55);
    breath.stop();
    QVERIFY(!breath.isRunning());
    QCOMPARE(dot->layerOpacity(), 1.0);
}

QTEST_MAIN(TestBreathingDot)
#include "tst_breathingdot.moc"
