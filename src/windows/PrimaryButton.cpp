#include "windows/PrimaryButton.h"

#include "windows/SymbolIcon.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double titleSize = 14;
constexpr double symbolSize = 19;
constexpr int imageGap = 4;
constexpr int hoverFadeMs = 250;   // the usual implicit fade of a view's alpha
const QString titlePadding = QStringLiteral("   ");

QFont titleFont()
{
    QFont font;
    font.setPixelSize(int(titleSize));
    font.setWeight(QFont::DemiBold);
    return font;
}

QString paddedTitle(const QString& title)
{
    return titlePadding + title + titlePadding;
}

} // namespace

PrimaryButton::PrimaryButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_alphaAnimation(this, "viewAlpha")
{
    // The main view answers Space itself; a focused button would take the key twice.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Only the button's own shape is drawn; around it whatever lies behind shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(titleFont());
    m_alphaAnimation.setDuration(hoverFadeMs);

    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setOffset(0, 2);
    m_shadow->setBlurRadius(12);
    setGraphicsEffect(m_shadow);
    m_shadow->setColor(Qt::transparent);   // no shadow until the first configure
}

QColor PrimaryButton::fillColor(Style style)
{
    switch (style) {
    case Style::red:
        return QColor::fromRgbF(0.95f, 0.27f, 0.22f, 1.0f);
    case Style::violet:
        return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f);
    case Style::processing:
        return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
    }
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
}

void PrimaryButton::configure(const QString& title, const QString& symbol, Style style)
{
    setText(title);
    m_symbol = symbol;
    m_image = SymbolIcon::pixmap(symbol, Qt::white, symbolSize, devicePixelRatioF());
    m_style = style;
    QColor shadow = fillColor(style);
    shadow.setAlphaF(0.4f);
    m_shadow->setColor(shadow);
    setToolTip(showsTitle() ? QString() : title);
    updateGeometry();
    QWidget::update();
}

int PrimaryButton::naturalWidth() const
{
    QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(paddedTitle(text()));
    if (!m_image.isNull())
        width += SymbolIcon::sideFor(symbolSize) + imageGap;
    return int(std::ceil(width));
}

bool PrimaryButton::showsTitle() const
{
    // The title without its padding, the symbol and a little room at the rounded ends.
    QFontMetricsF metrics(font());
    const double content = metrics.horizontalAdvance(text()) + (m_image.isNull() ? 0 : SymbolIcon::sideFor(symbolSize) + imageGap);
    return text().isEmpty() || width() >= content + 24;
}

void PrimaryButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    setToolTip(showsTitle() ? QString() : text());
}

QSize PrimaryButton::sizeHint() const
{
    return {std::max(naturalWidth() + 32, minWidth), buttonHeight};
}

void PrimaryButton::setViewAlpha(double alpha)
{
    m_viewAlpha = alpha;
    QWidget::update();
}

void PrimaryButton::animateAlpha(double to)
{
    m_targetAlpha = to;
    m_alphaAnimation.stop();
    m_alphaAnimation.setStartValue(m_viewAlpha);
    m_alphaAnimation.setEndValue(to);
    m_alphaAnimation.start();
}

bool PrimaryButton::event(QEvent* event)
{
    // Handled before the base class so that a disabled button fades on hover too.
    switch (event->type()) {
    case QEvent::Enter:
        animateAlpha(hoverAlpha);
        break;
    case QEvent::Leave:
        animateAlpha(1.0);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_viewAlpha);

    const QRectF r = rect();
    const double radius = std::min(r.height(), r.width()) / 2;
    QPainterPath pill;
    pill.addRoundedRect(r, radius, radius);
    painter.fillPath(pill, fillColor(m_style));

    // Disabled, the title and icon dim; the fill keeps the stage colour.
    if (!isEnabled())
        painter.setOpacity(m_viewAlpha * 0.5);

    // Where the full padding does not fit, the title goes without it, and then the symbol stands alone.
    const bool titled = showsTitle();
    const QString title = !titled ? QString() : width() >= naturalWidth() + 32 ? paddedTitle(text()) : text();
    QFontMetricsF metrics(font());
    const double titleWidth = metrics.horizontalAdvance(title);
    const int imageSide = m_image.isNull() ? 0 : SymbolIcon::sideFor(symbolSize);
    const double contentWidth = titleWidth + (imageSide ? imageSide + (titled ? imageGap : 0) : 0);
    double x = (r.width() - contentWidth) / 2;
    if (imageSide) {
        painter.drawPixmap(QPointF(x, (r.height() - imageSide) / 2), m_image);
        x += imageSide + imageGap;
    }
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, 0, titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}
