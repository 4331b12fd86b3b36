/*
 * Builds fonts of an exact pixel size and weight, from the application's default font or the
 * platform's fixed-pitch one.
 */
#include "windows/WindowFonts.h"

#include <QFontDatabase>

QFont windowSystemFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont windowMonospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
