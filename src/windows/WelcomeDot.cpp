/*
 * Paints a filled circle in the colour last given to setColor(), which skips the repaint when the
 * colour is unchanged.
 */
#include "windows/WelcomeDot.h"

#include <QPainter>

WelcomeDot::WelcomeDot(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
}

void WelcomeDot::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void WelcomeDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // A radius of 3 turns the 6-pixel square into a circle.
    painter.drawRoundedRect(QRectF(rect()), side / 2.0, side / 2.0);
}
