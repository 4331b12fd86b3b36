/*
 * A round icon button that paints itself from three stored values: background, symbol pixmap and
 * opacity. event switches the background on hover, changeEvent sets the opacity when the button is
 * enabled or disabled, and paintEvent puts them together.
 */
#include "windows/MiniButton.h"

#include "windows/SymbolIcon.h"

#include <QEvent>
#include <QPainter>

namespace {

constexpr double symbolSize = 12;
const QColor restingBackground = QColor::fromRgbF(1, 1, 1, 0.08f);
const QColor hoverBackground = QColor::fromRgbF(1, 1, 1, 0.18f);

} // namespace

MiniButton::MiniButton(const QString& systemSymbol, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(systemSymbol)
    , m_background(restingBackground)
    , m_tint(QColor::fromRgbF(1, 1, 1, 0.85f))
{
    // A click leaves the keyboard focus where it is, so the keys keep working in the view.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Only the button's own shape is drawn; around it whatever lies behind shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
    setToolTip(tooltip);
    m_image = SymbolIcon::pixmap(systemSymbol, m_tint, symbolSize, devicePixelRatioF());
}

bool MiniButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_hovered = true;
        // A disabled button does not light up, but leaving always restores the resting look.
        if (isEnabled())
            m_background = hoverBackground;
        QWidget::update();
        break;
    case QEvent::Leave:
        m_hovered = false;
        m_background = restingBackground;
        QWidget::update();
        break;
    default:
        break;
    }
    // Hover is only noted above; the base class still gets the event and does its own work with
    // it.
    return QAbstractButton::event(event);
}

void MiniButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The opacity covers the whole painting, so disc and symbol fade together.
        m_viewAlpha = isEnabled() ? 1.0 : 0.3;
        QWidget::update();
    }
    QAbstractButton::changeEvent(event);
}

void MiniButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_viewAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawEllipse(QRectF(rect()));
    if (!m_image.isNull()) {
        // The size in logical units, as width() and height() are: a pixmap of 24 pixels at a ratio
        // of 2 counts as 12. Raw pixels would push the symbol off centre on a dense screen.
        const QSizeF size = m_image.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_image);
    }
}
