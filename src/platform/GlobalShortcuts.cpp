/*
 * Forwards each request to the one backend picked at construction, and answers unavailable or
 * empty when there is none; both calls that change bindings then emit statesChanged.
 */
#include "platform/GlobalShortcuts.h"

#include <QPointer>

namespace {
// QPointer goes null by itself once the object it tracks is destroyed.
QPointer<GlobalShortcuts> s_current;
} // namespace

GlobalShortcuts::GlobalShortcuts(QObject* parent) : QObject(parent)
{
    s_current = this;
    m_backend = Backend::create(*this);
}

GlobalShortcuts::~GlobalShortcuts()
{
    if (m_backend)
        m_backend->releaseAll();
}

GlobalShortcuts* GlobalShortcuts::current()
{
    return s_current.data();
}

QString GlobalShortcuts::backendName() const
{
    return m_backend ? m_backend->name() : QString();
}

void GlobalShortcuts::setBindings(const QList<Binding>& bindings)
{
    if (m_backend)
        m_backend->setBindings(bindings);
    // Sent even without a backend, so listeners still refresh their rows.
    emit statesChanged();
}

void GlobalShortcuts::releaseAll()
{
    if (m_backend)
        m_backend->releaseAll();
    emit statesChanged();
}

GlobalShortcuts::State GlobalShortcuts::state(const QString& id) const
{
    return m_backend ? m_backend->state(id) : State::unavailable;
}

QString GlobalShortcuts::triggerText(const QString& id) const
{
    return m_backend ? m_backend->triggerText(id) : QString();
}
