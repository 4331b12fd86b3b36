#pragma once

#include <QString>

// Texts of the catalog name the command key by its macOS glyph. Shown elsewhere, that glyph is plainly
// wrong (the key is Ctrl there), so texts that mention keys pass through here just before display.
// "⌘E Edit" reads "Ctrl+E Edit" on Linux and Windows and stays as it is on macOS.
QString platformKeyText(const QString& text);
