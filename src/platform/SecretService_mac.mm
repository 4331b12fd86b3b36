#include "platform/SecretService.h"

// The login keychain is part of the system.
bool secretServiceAvailable() { return true; }
