/*
 * Paints a single line of text at the widget's current fade alpha. A text change asks the layout
 * for a new size as well as a repaint, while colour and alignment only repaint because the size
 * hint doesn't depend on them.
 */
#include "app/TintedLabel.h"

#include <QFontMetrics>
#include <QPainter>

TintedLabel::TintedLabel(const QFont& font, const QColor& color, QWidget* parent)
    : FadeWidget(parent), m_color(color)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TintedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void TintedLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TintedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize TintedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 1, fm.height()};
}

// Width 0 lets a layout squeeze the label narrower than its text; paintEvent then elides the tail,
// and the height keeps one full line.
QSize TintedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void TintedLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(effectiveAlpha());
    p.setPen(m_color);
    p.setFont(font());
    const QString shown = p.fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    p.drawText(rect(), int(m_alignment), shown);
}
