/*
 * Draws a pill-shaped label that hides itself. showValue() stores the text, sizes and raises the
 * badge and starts a single-shot timer whose timeout hides it.
 */
#include "windows/SpeedBadge.h"

#include "windows/WindowFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

SpeedBadge::SpeedBadge(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(windowMonospacedFont(13, QFont::DemiBold));
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(shownMs);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void SpeedBadge::showValue(const QString& text)
{
    m_text = text;
    // The text has to be stored first, because sizeHint() measures m_text.
    resize(sizeHint());
    show();
    raise();
    QWidget::update();
    // Starting a running timer restarts it: a second value after 1000 ms keeps the badge up until
    // 2600 ms.
    m_hide->start();
}

QSize SpeedBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 28, metrics.height() + 12};
}

void SpeedBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.14f));
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
