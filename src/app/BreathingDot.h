#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class RoundedBar;

// The recording dot's slow breath: opacity 0.55 -> 1.0 -> 0.55 every 2.4 s.
//
// Driven by a coarse timer at a few frames a second rather than an animation at the display rate: the
// dot is a few pixels wide, so five steps a second read as the same breath, and each step repaints only the dot.
// While the window is hidden, minimised or not exposed nothing is drawn and the timer slows right down,
// so a prompt window left open at rest costs next to nothing.
class BreathingDot : public QObject {
    Q_OBJECT
public:
    static constexpr int frameIntervalMs = 200;
    static constexpr int idleIntervalMs = 500;   // polling while nothing can be seen
    static constexpr qint64 cycleMs = 2400;

    explicit BreathingDot(RoundedBar* dot, QObject* parent = nullptr);

    void start();
    void stop();   // leaves the dot at full opacity
    bool isRunning() const { return m_timer.isActive(); }

    // The opacity at a point of the cycle (0 .. cycleMs), linear between 0.55 and 1.0.
    static double opacityAt(qint64 elapsedMs);

    // Steps since start that changed the dot (tests and benchmarks).
    int paintedSteps() const { return m_paintedSteps; }

private:
    void step();
    bool dotCanBeSeen() const;

    QPointer<RoundedBar> m_dot;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_paintedSteps = 0;
};
