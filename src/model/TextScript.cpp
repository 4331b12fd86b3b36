#include "model/TextScript.h"

#include <QChar>

namespace TextScript {

bool isCharacterWord(char32_t c)
{
    // CJK symbols and punctuation, half- and full-width forms, vertical forms, the katakana middle dot and
    // prolonged sound mark (both of script Common).
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        c == 0x30FB || c == 0x30FC)
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
        return true;
    default:
        return false;
    }
}

bool isUnspaced(char32_t c)
{
    if (isCharacterWord(c))
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

} // namespace TextScript
