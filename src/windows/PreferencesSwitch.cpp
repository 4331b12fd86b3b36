/*
 * Paints a checkable button as a pill with its knob at the left when off and at the right when on;
 * clicking and toggling come from QAbstractButton.
 */
#include "windows/PreferencesSwitch.h"

#include <QPainter>

PreferencesSwitch::PreferencesSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PreferencesSwitch::sizeHint() const { return {32, 18}; }

void PreferencesSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel focus outline inside the widget: 32 by 18 gives a
    // track of 31 by 17.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QColor on = QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f);
    const QColor off = QColor::fromRgbF(1, 1, 1, 0.18f);
    p.setPen(hasFocus() ? QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 1) : Qt::NoPen);
    p.setBrush(isEnabled() ? (isChecked() ? on : off) : off.darker(150));
    p.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // At that size the knob is 13 wide and x is 2.5 off, 16.5 on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, isEnabled() ? 0.95f : 0.5f));
    p.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}
