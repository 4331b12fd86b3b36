#pragma once

#include <QObject>
#include <QPointer>

class CommandSet;
class GlobalShortcuts;

// Keeps the global shortcuts in step with the preferences and sends their commands (source hotkey).
// The ids of the engine's bindings are command names, so an activation is one trigger by name.
class GlobalShortcutControl : public QObject {
    Q_OBJECT
public:
    explicit GlobalShortcutControl(CommandSet& commands, QObject* parent = nullptr);
    ~GlobalShortcutControl() override;

    // Reads the shortcut settings again and grabs what changed (start, and after every change).
    void reload();
    GlobalShortcuts& engine() const { return *m_engine; }

    // The bindings for the bare Page Up / Page Down option: ids that are not command names.
    static const QString pedalPrevious;
    static const QString pedalNext;

private:
    QPointer<CommandSet> m_commands;
    GlobalShortcuts* m_engine = nullptr;
    QString m_applied;   // the settings last applied, so an unrelated preference change grabs nothing anew
};
