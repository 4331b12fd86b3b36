#pragma once

#include "l10n/L10nCatalog.h"
#include "platform/PlatformWords.h"

// The catalog's texts name macOS's Finder, the Mac and ScreenCaptureKit. Elsewhere those rows take
// the plain words of their "...Plain" twins; on macOS "this computer" reads "your Mac".
void applyPlatformWords(L10nCatalog::Map& catalog, PlatformWording wording);
