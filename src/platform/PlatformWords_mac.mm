#include "platform/PlatformWords.h"

PlatformWording platformWording() { return PlatformWording::mac; }
