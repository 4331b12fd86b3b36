/*
 * Replaces each command glyph with Ctrl+, leaving other text alone.
 */
#include "platform/KeyGlyphs.h"

QString platformKeyText(const QString& text)
{
    QString out = text;
    out.replace(QChar(0x2318), QStringLiteral("Ctrl+"));   // ⌘
    return out;
}
