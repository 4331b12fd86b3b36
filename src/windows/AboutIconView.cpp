/*
 * Paints an icon into a fixed square with rounded corners. Each paint asks the icon for a large
 * rendition and scales it down or up for the screen's pixel ratio, so the result stays sharp on
 * high-density displays.
 */
#include "windows/AboutIconView.h"

#include <QPainter>
#include <QPainterPath>

AboutIconView::AboutIconView(const QIcon& icon, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AboutIconView::paintEvent(QPaintEvent*)
{
    if (m_icon.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    // Scaled proportionally up or down to the square, centred.
    const qreal dpr = devicePixelRatioF();
    // Asks for up to 512 x 512 and gets the size the icon can really deliver, which may be smaller
    // or not square.
    QSize available = m_icon.actualSize(QSize(side, side) * 8);
    if (available.isEmpty())
        return;
    const QSize fitted = available.scaled(QSize(side, side), Qt::KeepAspectRatio);
    const QPixmap image = m_icon.pixmap(available).scaled(fitted * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // An icon of 256 x 128 is fitted to 64 x 32 and drawn at y = 16. With a pixel ratio of 2 the
    // pixmap has 128 x 64 pixels for that same target.
    const QRect target(QPoint((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted);
    painter.drawPixmap(target, image);
}
