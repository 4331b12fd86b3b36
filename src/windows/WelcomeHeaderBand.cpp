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
    // In the band's own unit square, like a gradient layer: the colours change along the diagonal while the
    // lines of equal colour run parallel to the other diagonal.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, WelcomeStyle::headerStart());
    gradient.setColorAt(1, WelcomeStyle::headerEnd());
    painter.fillRect(rect(), gradient);
}
