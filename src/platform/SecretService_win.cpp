#include "platform/SecretService.h"

// The Credential Manager is part of the system.
bool secretServiceAvailable() { return true; }
