#include "platform/PeerCredentials.h"

#include <sys/types.h>
#include <unistd.h>

bool localPeerIsSameUser(qintptr socketDescriptor)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
}
