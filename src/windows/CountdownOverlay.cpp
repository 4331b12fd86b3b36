/*
 * Counts whole seconds on a repeating timer and paints the number left inside a shrinking ring.
 * start arms it, advance takes one second off, and it ends in finish, which runs the completion,
 * or in cancel, which drops it. m_remaining is the shared state: above zero means running, and
 * both advance and paintEvent do nothing otherwise.
 */
#include "windows/CountdownOverlay.h"

#include "windows/WindowFonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <utility>

CountdownOverlay::CountdownOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks go to the panel's buttons underneath; Escape reaches the view, which cancels.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_timer = new QTimer(this);
    // Qt's default coarse timer may be off by 5 percent, up to 50 ms on each of these seconds.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CountdownOverlay::advance);
    hide();
}

CountdownOverlay::~CountdownOverlay() = default;

void CountdownOverlay::start(int seconds, std::function<void()> onFinished)
{
    // Stopping first drops the old rhythm, so the new countdown gets a full first second.
    m_timer->stop();
    m_onFinished = std::move(onFinished);
    m_total = std::max(seconds, 0);
    m_remaining = m_total;
    if (m_remaining == 0) {
        finish();
        return;
    }
    show();
    raise();
    QWidget::update();
    m_timer->start();
}

void CountdownOverlay::cancel()
{
    m_timer->stop();
    m_remaining = 0;
    m_onFinished = nullptr;
    hide();
}

void CountdownOverlay::advance()
{
    // Keeps a call made while idle from taking the count below zero.
    if (m_remaining <= 0)
        return;
    // From 3 the ticks lead to 2, 1 and 0, so the completion runs on the third.
    if (--m_remaining == 0) {
        finish();
        return;
    }
    QWidget::update();
}

void CountdownOverlay::finish()
{
    m_timer->stop();
    hide();
    // Taken first: the completion may start another countdown.
    if (std::function<void()> done = std::exchange(m_onFinished, nullptr))
        done();
}

void CountdownOverlay::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    QWidget::update();
}

void CountdownOverlay::paintEvent(QPaintEvent*)
{
    if (m_remaining <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    p.fillPath(panel, QColor::fromRgbF(0.02f, 0.02f, 0.02f, 0.78f));

    // A ring that empties as the seconds go, around a number as tall as half the panel.
    const double side = std::min(width(), height()) * 0.62;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    QPen track(QColor::fromRgbF(1, 1, 1, 0.12f), std::max(3.0, side / 40));
    p.setPen(track);
    p.drawEllipse(ring);
    QPen arc(QColor::fromRgbF(1.0f, 0.54f, 0.12f, 0.95f), track.widthF());
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, so 90 * 16
    // is the top. With 2 of 3 seconds left the span is 3840, or 240 degrees, and the gap opens
    // clockwise from the top.
    const int span = m_total > 0 ? int(360.0 * 16 * m_remaining / m_total) : 0;
    p.drawArc(ring, 90 * 16, span);

    p.setFont(windowSystemFont(std::max(12, int(side * 0.5)), QFont::DemiBold));
    p.setPen(Qt::white);
    p.drawText(ring, Qt::AlignCenter, QString::number(m_remaining));
}
