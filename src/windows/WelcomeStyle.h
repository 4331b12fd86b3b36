#pragma once

#include <QColor>
#include <QFont>

// Fonts and colours shared by the welcome and the about window. Sizes are in device-independent pixels, so
// a 13.5 text is 13.5 pixels tall on every screen whatever its logical DPI.
class WelcomeStyle {
public:
    static QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(double pixels, QFont::Weight weight = QFont::Normal);
    // The pixel size a font from systemFont()/monospacedFont() was asked for.
    static double pixelSize(const QFont& font);

    static QColor white(double level, double alpha = 1.0);
    static QColor headerStart();      // top-left of the header band
    static QColor headerEnd();        // bottom-right of the header band
    static QColor highlightOrange();
};
