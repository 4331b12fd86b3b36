#pragma once

#include <QString>

// Text as one line of reading: every kind of whitespace becomes one space, controls and U+FEFF go,
// the ends are trimmed. Captions and imported lines carry no layout of their own.
QString collapsedPlainText(const QString& text);
