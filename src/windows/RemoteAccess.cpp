/*
 * Remembers the latest RemoteAccess constructed; the QPointer makes current() null once that
 * object is destroyed.
 */
#include "windows/RemoteAccess.h"

#include <QPointer>

namespace {
QPointer<RemoteAccess> s_current;
} // namespace

RemoteAccess::RemoteAccess(QObject* parent) : QObject(parent)
{
    s_current = this;
}

RemoteAccess::~RemoteAccess() = default;

RemoteAccess* RemoteAccess::current()
{
    return s_current.data();
}
