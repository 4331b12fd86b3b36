#include "platform/InterfaceFonts.h"

// The system's interface font has CJK fallbacks drawn to match its Latin letters.
QStringList interfaceFontFamilies(const QFont&, const QString&) { return {}; }
