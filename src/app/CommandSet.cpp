/*
 * Maps command names to handlers and runs them on request. add() and remove() change the table,
 * and trigger() looks a name up, asks its enabled test, runs the handler and then emits
 * triggered(). The newest set is also reachable through current(), by a pointer that turns null
 * when that set is destroyed.
 */
#include "app/CommandSet.h"

#include "log/LumoraLogger.h"

#include <QPointer>
#include <algorithm>

namespace {
QPointer<CommandSet> s_current;
} // namespace

QString commandSourceTag(CommandSource source)
{
    switch (source) {
    case CommandSource::menu: return QStringLiteral("menu");
    case CommandSource::keys: return QStringLiteral("keys");
    case CommandSource::toolbar: return QStringLiteral("toolbar");
    case CommandSource::hotkey: return QStringLiteral("hotkey");
    case CommandSource::remote: return QStringLiteral("remote");
    case CommandSource::commandLine: return QStringLiteral("cli");
    case CommandSource::test: return QStringLiteral("test");
    }
    return QStringLiteral("unknown");
}

CommandSet::CommandSet(QObject* parent) : QObject(parent)
{
    s_current = this;
}

CommandSet::~CommandSet() = default;

CommandSet* CommandSet::current()
{
    return s_current.data();
}

void CommandSet::add(const QString& name, Handler handler, Enabled enabled)
{
    m_commands.insert(name, Entry{std::move(handler), std::move(enabled)});
}

void CommandSet::remove(const QString& name)
{
    m_commands.remove(name);
}

QStringList CommandSet::names() const
{
    QStringList list = m_commands.keys();
    // QHash returns its keys in no fixed order.
    std::sort(list.begin(), list.end());
    return list;
}

bool CommandSet::isEnabled(const QString& name) const
{
    const auto it = m_commands.constFind(name);
    // An unknown name counts as disabled, and a command without a test as enabled.
    return it != m_commands.cend() && (!it->enabled || it->enabled());
}

bool CommandSet::trigger(const QString& name, CommandSource source)
{
    const auto it = m_commands.constFind(name);
    const bool external = source == CommandSource::hotkey || source == CommandSource::remote
                          || source == CommandSource::commandLine;
    if (it == m_commands.cend() || (it->enabled && !it->enabled())) {
        if (external)
            logInfo(u'[' + commandSourceTag(source) + QStringLiteral("] ") + name + QStringLiteral(" refused"));
        return false;
    }
    if (external)
        logInfo(u'[' + commandSourceTag(source) + QStringLiteral("] ") + name);
    // Copy: a handler may rebind or remove its own command.
    const Handler handler = it->handler;
    // An empty handler still counts as a run: the signal is sent and true returned. The iterator
    // must not be used after the call, since the handler may have changed the table.
    if (handler)
        handler();
    emit triggered(name, source);
    return true;
}
