/*
 * Drives a dot's opacity from a repeating timer, computing each value from elapsed time instead of
 * adding increments, so late or skipped ticks never make the breath drift.
 */
#include "app/BreathingDot.h"

#include "app/RoundedBar.h"

#include <QWindow>
#include <cmath>

BreathingDot::BreathingDot(RoundedBar* dot, QObject* parent) : QObject(parent), m_dot(dot)
{
    // Coarse: the kernel may coalesce these wake-ups with others; a few ms of jitter cannot be seen.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BreathingDot::step);
}

double BreathingDot::opacityAt(qint64 elapsedMs)
{
    // The second modulo keeps negative times in range: -600 becomes 1800, phase 0.75, rise 0.5 and
    // opacity 0.775.
    const double phase = double(((elapsedMs % cycleMs) + cycleMs) % cycleMs) / double(cycleMs);
    const double rise = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
    return 0.55 + 0.45 * rise;
}

void BreathingDot::start()
{
    m_clock.start();
    m_paintedSteps = 0;
    if (m_dot)
        m_dot->setLayerOpacity(opacityAt(0));
    m_timer.start(frameIntervalMs);
}

void BreathingDot::stop()
{
    m_timer.stop();
    if (m_dot)
        m_dot->setLayerOpacity(1.0);
}

bool BreathingDot::dotCanBeSeen() const
{
    if (!m_dot || !m_dot->isVisible())
        return false;
    const QWidget* top = m_dot->window();
    if (top->isMinimized())
        return false;
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed();
}

void BreathingDot::step()
{
    if (!dotCanBeSeen()) {
        // Changed only when different, because setting the interval of an active QTimer restarts
        // it. The clock runs on meanwhile, so the breath resumes where time has brought it.
        if (m_timer.interval() != idleIntervalMs)
            m_timer.setInterval(idleIntervalMs);
        return;
    }
    if (m_timer.interval() != frameIntervalMs)
        m_timer.setInterval(frameIntervalMs);
    // Whole hundredths: a step too small to see repaints nothing.
    const double next = std::round(opacityAt(m_clock.elapsed()) * 100) / 100;
    // Both sides are normally whole hundredths, so half of one separates a real change from
    // floating-point noise.
    if (std::abs(next - m_dot->layerOpacity()) < 0.005)
        return;
    m_dot->setLayerOpacity(next);
    ++m_paintedSteps;
}
