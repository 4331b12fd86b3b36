/*
 * Turns the shortcut settings into bindings for the GlobalShortcuts engine and its activations
 * into commands. reload() builds the list of bindings along with a text that sums it up, and hands
 * the list over when that text has changed. An activation comes back with a binding's id, which is
 * translated to a command name if it is a pedal id and then triggered.
 */
#include "app/GlobalShortcutControl.h"

#include "app/CommandSet.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "platform/GlobalShortcuts.h"

const QString GlobalShortcutControl::pedalPrevious = QStringLiteral("pedal.previousLine");
const QString GlobalShortcutControl::pedalNext = QStringLiteral("pedal.nextLine");

GlobalShortcutControl::GlobalShortcutControl(CommandSet& commands, QObject* parent)
    : QObject(parent), m_commands(&commands), m_engine(new GlobalShortcuts(this))
{
    connect(m_engine, &GlobalShortcuts::activated, this, [this](const QString& id) {
        if (!m_commands)
            return;
        const QString command = id == pedalPrevious ? Command::previousLine
                                : id == pedalNext   ? Command::nextLine
                                                    : id;
        m_commands->trigger(command, CommandSource::hotkey);
    });
    const QString backend = m_engine->backendName();
    logInfo(QStringLiteral("[hotkey] global shortcuts: ")
            + (backend.isEmpty() ? QStringLiteral("not offered by this session") : backend));
    reload();
}

GlobalShortcutControl::~GlobalShortcutControl()
{
    // Released before the connection to the display goes away.
    m_engine->releaseAll();
}

void GlobalShortcutControl::reload()
{
    UserSettings& settings = UserSettings::shared();
    QList<GlobalShortcuts::Binding> bindings;
    QString applied;
    for (const QString& command : UserSettings::globalShortcutCommands()) {
        const QString text = settings.globalShortcut(command);
        bindings.append({command, QKeySequence::fromString(text, QKeySequence::PortableText), command});
        applied += command + u'=' + text + u';';
    }
    if (settings.pedalKeysGlobal()) {
        // Ids of their own let the pedal keys work beside the user's shortcut for the same
        // command, whose binding already uses the command name as its id.
        bindings.append({pedalPrevious, QKeySequence(Qt::Key_PageUp), Command::previousLine});
        bindings.append({pedalNext, QKeySequence(Qt::Key_PageDown), Command::nextLine});
        applied += QStringLiteral("pedals");
    }
    // With nextLine set to Ctrl+N the text holds "nextLine=Ctrl+N;", so a changed shortcut or
    // pedal option makes it differ.
    if (applied == m_applied)
        return;
    m_applied = applied;
    m_engine->setBindings(bindings);
}
