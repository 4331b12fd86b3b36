#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Where a command came from; external sources are named in the log ("[hotkey] nextLine").
enum class CommandSource { menu, keys, toolbar, hotkey, remote, commandLine, test };

QString commandSourceTag(CommandSource source);   // "menu", "keys", "hotkey", "remote", ...

// Every user command by name. Menus, keys, the toolbar, global shortcuts, the remote page and the command
// line only send names here; the handlers are bound once (see AppCommands), so a command behaves the same
// whatever sent it. The main view does not own this set: the app object does.
class CommandSet : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    // enabled: whether the command can run now (null: always); a disabled command is refused, not queued.
    using Enabled = std::function<bool()>;

    explicit CommandSet(QObject* parent = nullptr);
    ~CommandSet() override;

    // The set of this run (the last one constructed and still alive), or null.
    static CommandSet* current();

    // Binds name to a handler, replacing an earlier binding of the same name.
    void add(const QString& name, Handler handler, Enabled enabled = {});
    void remove(const QString& name);
    bool contains(const QString& name) const { return m_commands.contains(name); }
    QStringList names() const;   // sorted
    bool isEnabled(const QString& name) const;

    // Runs the command; false when there is no such command or it is disabled now.
    bool trigger(const QString& name, CommandSource source);

signals:
    // After a command ran.
    void triggered(const QString& name, CommandSource source);

private:
    struct Entry {
        Handler handler;
        Enabled enabled;
    };
    QHash<QString, Entry> m_commands;
};

// The command names. Stable: the remote page and the command line send them as text.
namespace Command {
inline const QString primaryAction = QStringLiteral("primaryAction");   // record / stop / pause / resume
inline const QString startPractice = QStringLiteral("startPractice");
inline const QString playRhythm = QStringLiteral("playRhythm");
inline const QString previousLine = QStringLiteral("previousLine");
inline const QString nextLine = QStringLiteral("nextLine");
inline const QString cancel = QStringLiteral("cancel");
inline const QString fontIncrease = QStringLiteral("fontIncrease");
inline const QString fontDecrease = QStringLiteral("fontDecrease");
inline const QString newScript = QStringLiteral("newScript");
inline const QString editScript = QStringLiteral("editScript");
inline const QString switchScript = QStringLiteral("switchScript");
inline const QString deleteScript = QStringLiteral("deleteScript");
inline const QString showPreferences = QStringLiteral("showPreferences");
inline const QString showAbout = QStringLiteral("showAbout");
inline const QString toggleCapture = QStringLiteral("toggleCapture");
inline const QString quit = QStringLiteral("quit");
// New commands go in their area's section (between >>> and <<<) here and in AppCommands.cpp.
// >>> robustness
// <<< robustness
// >>> asrfaults
// Recognizes the last take again after its alignment failed or was cancelled.
inline const QString retryLastTake = QStringLiteral("retryLastTake");
// <<< asrfaults
// >>> capture
// <<< capture
// >>> captions
inline const QString exportCaptions = QStringLiteral("exportCaptions");   // of the current script
inline const QString importScript = QStringLiteral("importScript");       // asks for files
inline const QString bringForward = QStringLiteral("bringForward");       // a second start sends this
// <<< captions
// >>> control
inline const QString playPause = QStringLiteral("playPause");   // Space: play / pause, or stop a recording
inline const QString openDataFolder = QStringLiteral("openDataFolder");
// <<< control
// >>> presentation
// <<< presentation
// >>> rig
inline const QString playAtPace = QStringLiteral("playAtPace");   // the script's lines at the set pace, no take
inline const QString speedUp = QStringLiteral("speedUp");         // while playing: a faster pace or take
inline const QString slowDown = QStringLiteral("slowDown");
inline const QString mirrorHorizontal = QStringLiteral("mirrorHorizontal");   // turns the flip on or off
inline const QString mirrorVertical = QStringLiteral("mirrorVertical");
// Full screen on the remembered screen (else the window's), or back to the window when already there.
inline const QString presentOn = QStringLiteral("presentOn");
// <<< rig
} // namespace Command
