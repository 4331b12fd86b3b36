#include "platform/PlatformWords.h"

PlatformWording platformWording() { return PlatformWording::plain; }
