#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// Keys that reach this program while another program has the focus. One backend per session:
// X11 grabs on the root window, the desktop portal's GlobalShortcuts interface elsewhere (Wayland),
// or none (the rows then say so). Each shortcut has an id (a command name); activation reports the id.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    enum class State {
        cleared,       // no key chosen
        active,        // grabbed / bound: pressing it reaches us
        pending,       // asked for, no answer yet (portal)
        taken,         // another program holds this key
        refused,       // the desktop declined (portal dialog cancelled, or key not offered)
        unsupported,   // this key cannot be grabbed here (no key code on this keyboard, or several chords)
        unavailable,   // this session offers no way to grab keys globally
    };
    struct Binding {
        QString id;
        QKeySequence keys;
        QString description;   // shown by desktops that list an application's shortcuts
    };

    explicit GlobalShortcuts(QObject* parent = nullptr);
    ~GlobalShortcuts() override;

    // The engine of this run (the last one constructed and still alive), or null.
    static GlobalShortcuts* current();

    // "x11", "portal" or empty when this session has none (see State::unavailable).
    QString backendName() const;

    // Replaces every binding; keys no longer wanted are released at once. Empty keys mean cleared.
    void setBindings(const QList<Binding>& bindings);
    void releaseAll();
    State state(const QString& id) const;
    // What the desktop calls the key, where it says (portal); otherwise empty.
    QString triggerText(const QString& id) const;

    class Backend;

signals:
    void activated(const QString& id);
    void statesChanged();

private:
    friend class Backend;
    std::unique_ptr<Backend> m_backend;
};

// One way of grabbing keys; implemented per OS (GlobalShortcuts_linux.cpp, _win.cpp, _mac.mm).
class GlobalShortcuts::Backend {
public:
    explicit Backend(GlobalShortcuts& owner) : m_owner(owner) {}
    virtual ~Backend() = default;
    virtual QString name() const = 0;
    virtual void setBindings(const QList<Binding>& bindings) = 0;
    virtual void releaseAll() = 0;
    virtual State state(const QString& id) const = 0;
    virtual QString triggerText(const QString&) const { return {}; }

    // The backend that fits this session.
    static std::unique_ptr<Backend> create(GlobalShortcuts& owner);

protected:
    void emitActivated(const QString& id) { emit m_owner.activated(id); }
    void emitStatesChanged() { emit m_owner.statesChanged(); }
    GlobalShortcuts& m_owner;
};
