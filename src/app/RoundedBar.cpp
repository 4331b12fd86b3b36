/*
 * Paints one antialiased rounded rectangle whose opacity is the fade's alpha times a separate
 * layer opacity.
 */
#include "app/RoundedBar.h"

#include <QPainter>
#include <QPainterPath>

RoundedBar::RoundedBar(const QColor& color, double cornerRadius, QWidget* parent)
    : FadeWidget(parent), m_color(color), m_radius(cornerRadius)
{
    // Mouse events go to whatever lies beneath the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundedBar::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void RoundedBar::setLayerOpacity(double opacity)
{
    m_layerOpacity = opacity;
    update();
}

void RoundedBar::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The two opacities multiply: 0.5 and 0.5 paint at 0.25, and zero in either hides the bar.
    p.setOpacity(effectiveAlpha() * m_layerOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
