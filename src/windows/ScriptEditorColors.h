#pragma once

#include <QColor>
#include <QString>

// The editor's palette: its violet (the primary button's), the rhythm green, and white levels.
class ScriptEditorColors {
public:
    static QColor violet() { return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f); }
    static QColor rhythmGreen() { return QColor::fromRgbF(0.3f, 0.85f, 0.5f, 1.0f); }
    static QColor white(double level, double alpha = 1.0)
    {
        return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
    }
    // "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor& color)
    {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alphaF(), 0, 'f', 3);
    }
};
