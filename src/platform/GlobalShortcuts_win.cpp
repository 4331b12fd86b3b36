#include "platform/GlobalShortcuts.h"

// Not built for Windows yet (RegisterHotKey would be the way): every row says "unavailable".
std::unique_ptr<GlobalShortcuts::Backend> GlobalShortcuts::Backend::create(GlobalShortcuts&)
{
    return nullptr;
}
