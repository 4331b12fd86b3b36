/*
 * Keeps a tinted pixmap of the symbol ready and paints it centred over an optional rounded
 * background. paintEvent() only copies that pixmap, so a new symbol or drawn tint needs
 * renderImage() to show. m_ownTint is the tint callers set and m_tint the one drawn; enter and
 * leave events switch m_tint between the hover tint and m_ownTint.
 */
#include "windows/ToolbarMiniButton.h"

#include "windows/SymbolIcon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double symbolSize = 13;
constexpr double cornerRadius = 6;
const QColor hoverBackground = QColor::fromRgbF(1, 1, 1, 0.12f);
const QColor hoverTint = QColor::fromRgbF(1, 1, 1, 0.9f);

} // namespace

ToolbarMiniButton::ToolbarMiniButton(const QString& systemSymbol, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(systemSymbol)
    , m_background(Qt::transparent)
    , m_tint(restingTint())
    , m_ownTint(restingTint())
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Only the button's own shape is drawn; around it whatever lies behind shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
    setToolTip(tooltip);
    renderImage();
}

void ToolbarMiniButton::renderImage()
{
    // The symbol size of 13 gives a side of 16, so a screen with a ratio of 2 gets a pixmap of 32
    // x 32 pixels.
    m_image = SymbolIcon::pixmap(m_symbol, m_tint, symbolSize, devicePixelRatioF());
    QWidget::update();
}

void ToolbarMiniButton::setCompact(bool compact)
{
    const int s = compact ? compactSide : side;
    // The size is fixed, so the width alone tells which mode is on, and a repeated call changes
    // nothing.
    if (width() == s)
        return;
    setFixedSize(s, s);
    updateGeometry();
}

void ToolbarMiniButton::setSymbol(const QString& systemSymbol)
{
    m_symbol = systemSymbol;
    renderImage();
}

void ToolbarMiniButton::setContentTint(const QColor& tint)
{
    m_ownTint = tint;
    // A change made while hovered (a click on the toggle) shows once the pointer leaves.
    if (m_hovered)
        return;
    m_tint = tint;
    renderImage();
}

bool ToolbarMiniButton::event(QEvent* event)
{
    // Hover lights the button whether or not it is enabled.
    switch (event->type()) {
    case QEvent::Enter:
        m_hovered = true;
        m_background = hoverBackground;
        m_tint = hoverTint;
        renderImage();
        break;
    case QEvent::Leave:
        m_hovered = false;
        m_background = Qt::transparent;
        m_tint = m_ownTint;
        renderImage();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ToolbarMiniButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background is filled before the opacity drops, so disabling dims the icon but not the
    // hover shape.
    if (m_background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(path, m_background);
    }
    if (!isEnabled())
        painter.setOpacity(0.5);
    if (!m_image.isNull()) {
        // The device-independent size is 16 at any ratio, which puts the icon at (26 - 16) / 2 =
        // 5, or at 2 when compact.
        const QSizeF size = m_image.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_image);
    }
}
