/*
 * Builds fonts from pixel sizes and supplies the shared colours. sized() converts pixels to points
 * with the primary screen's logical DPI, and pixelSize() converts back with the DPI at the time of
 * its own call.
 */
#include "windows/WelcomeStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>

namespace {

double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 96 is used without a screen or for a DPI that is not positive, so sized() cannot divide by
    // zero.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// At 96 DPI, 26 pixels become 26 * 72 / 96 = 19.5 points.
QFont sized(QFont font, double pixels, QFont::Weight weight)
{
    // Point sizes keep the fraction that QFont::setPixelSize would round away.
    font.setPointSizeF(pixels * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

} // namespace

QFont WelcomeStyle::systemFont(double pixels, QFont::Weight weight)
{
    return sized(QApplication::font(), pixels, weight);
}

QFont WelcomeStyle::monospacedFont(double pixels, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixels, weight);
}

double WelcomeStyle::pixelSize(const QFont& font)
{
    return font.pointSizeF() * logicalDpi() / 72.0;
}

// Equal channels give a grey: level 0.1 is nearly black, 1.0 is white.
QColor WelcomeStyle::white(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor WelcomeStyle::headerStart() { return QColor::fromRgbF(0.3f, 0.5f, 0.95f, 1.0f); }

QColor WelcomeStyle::headerEnd() { return QColor::fromRgbF(0.55f, 0.25f, 0.95f, 1.0f); }

QColor WelcomeStyle::highlightOrange() { return QColor::fromRgbF(0.95f, 0.42f, 0.06f, 1.0f); }
