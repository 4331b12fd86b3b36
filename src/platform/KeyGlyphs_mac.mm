#include "platform/KeyGlyphs.h"

// The catalog's glyphs are the native ones here.
QString platformKeyText(const QString& text) { return text; }
