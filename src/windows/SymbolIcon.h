#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Our own single-colour symbol drawings, looked up by symbol name ("play.fill") and tinted on use.
// An unknown name gives a null image.
class SymbolIcon {
public:
    static bool exists(const QString& name);
    static QString resourcePath(const QString& name);   // empty for names that cannot be a symbol
    // Square side in device-independent pixels of a symbol drawn at `pointSize`.
    static int sideFor(double pointSize);
    static QPixmap pixmap(const QString& name, const QColor& tint, double pointSize, qreal devicePixelRatio = 1.0);
    static QIcon make(const QString& name, const QColor& tint, double pointSize);
};
