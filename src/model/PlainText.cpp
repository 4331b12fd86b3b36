/*
 * Works in two passes: each character is first kept, replaced or dropped, then simplified() merges
 * the spaces and trims.
 */
#include "model/PlainText.h"

QString collapsedPlainText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace())
            out.append(QLatin1Char(' '));
        else if (c.category() != QChar::Other_Control && c != QChar(0xFEFF))
            out.append(c);
    }
    return out.simplified();
}
