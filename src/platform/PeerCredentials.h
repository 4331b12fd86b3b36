#pragma once

#include <QtGlobal>

// Whether the process at the other end of a connected local socket runs as this user. A second start
// talks to the running one over such a socket; anything from another user is refused.
bool localPeerIsSameUser(qintptr socketDescriptor);
