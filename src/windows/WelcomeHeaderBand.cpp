#include "windows/WelcomeHeaderBand.h"

#include "windows/WelcomeStyle.h"

#include <QLinearGradient>
#include <QPainter>

WelcomeHeaderBand::WelcomeHeaderBand(QWidget* parent)
    : QWidget(parent)
{
    // Mouse presses fall through to the content, which moves the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WelcomeHeaderBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF r = rect();
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    gradient.setColorAt(0, WelcomeStyle::headerStart());
    gradient.setColorAt(1, WelcomeStyle::headerEnd());
    painter.fillRect(r, gradient);
}
