#include "platform/PeerCredentials.h"

// Named pipes made with QLocalServer::UserAccessOption carry an access list of this user only, so the
// system has already refused other users before a connection reaches us.
bool localPeerIsSameUser(qintptr)
{
    return true;
}
