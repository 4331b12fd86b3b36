/*
 * Grabs keys for the whole desktop session in one of two ways, picked by create(). Both first turn
 * a key sequence into a Chord. The X11 way grabs keycodes on the root window and waits for the
 * result, so states are final when setBindings() returns; presses arrive through Qt's native event
 * filter. The portal way is a chain of D-Bus steps: CreateSession, its Response, BindShortcuts,
 * its Response. Entries with a usable key stay pending until that chain ends, and presses arrive
 * as the Activated signal. In both, setBindings() drops what was held before and starts again.
 */
#include "platform/GlobalShortcuts.h"

#include "log/LumoraLogger.h"

#include <QAbstractNativeEventFilter>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QRandomGenerator>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// --- keys -----------------------------------------------------------------------------------------

struct KeyName {
    int qtKey;
    xcb_keysym_t keysym;
    const char* xkbName;   // the portal's trigger text uses XKB key names
};

// Keys a pedal, a clicker or a person would choose; letters, digits and ASCII punctuation are mapped below.
constexpr KeyName kKeys[] = {
    {Qt::Key_Space, 0x0020, "space"},
    {Qt::Key_Escape, 0xff1b, "Escape"},
    {Qt::Key_Tab, 0xff09, "Tab"},
    {Qt::Key_Backspace, 0xff08, "BackSpace"},
    {Qt::Key_Return, 0xff0d, "Return"},
    {Qt::Key_Enter, 0xff8d, "KP_Enter"},
    {Qt::Key_Insert, 0xff63, "Insert"},
    {Qt::Key_Delete, 0xffff, "Delete"},
    {Qt::Key_Pause, 0xff13, "Pause"},
    {Qt::Key_Home, 0xff50, "Home"},
    {Qt::Key_End, 0xff57, "End"},
    {Qt::Key_Left, 0xff51, "Left"},
    {Qt::Key_Up, 0xff52, "Up"},
    {Qt::Key_Right, 0xff53, "Right"},
    {Qt::Key_Down, 0xff54, "Down"},
    {Qt::Key_PageUp, 0xff55, "Prior"},
    {Qt::Key_PageDown, 0xff56, "Next"},
    {Qt::Key_MediaPlay, 0x1008ff14, "XF86AudioPlay"},
    {Qt::Key_MediaTogglePlayPause, 0x1008ff14, "XF86AudioPlay"},
    {Qt::Key_MediaStop, 0x1008ff15, "XF86AudioStop"},
    {Qt::Key_MediaPrevious, 0x1008ff16, "XF86AudioPrev"},
    {Qt::Key_MediaNext, 0x1008ff17, "XF86AudioNext"},
};

// One key press in both notations: keysym and mods for X11, xkbName and portalMods for the
// portal's trigger text. Ctrl+Alt+F5 gives mods 0x0c, portalMods "CTRL+ALT+" and xkbName "F5".
struct Chord {
    xcb_keysym_t keysym = 0;
    QString xkbName;
    uint16_t mods = 0;    // X modifier mask
    QString portalMods;   // "CTRL+ALT+"
};

// Tries the table, then the function keys, then printable ASCII; a keysym of 0 means not found
// yet, so an earlier match wins. An empty sequence also returns nothing, so callers must test for
// it first or it would look like an unsupported key.
std::optional<Chord> chordOf(const QKeySequence& keys)
{
    if (keys.count() != 1)
        return std::nullopt;
    const QKeyCombination combo = keys[0];
    const int key = int(combo.key());
    Chord chord;
    for (const KeyName& k : kKeys) {
        if (k.qtKey == key) {
            chord.keysym = k.keysym;
            chord.xkbName = QString::fromLatin1(k.xkbName);
        }
    }
    if (!chord.keysym && key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        // Function keys are consecutive in both Qt and X: F5 is 4 past F1, so its keysym is 0xffbe
        // + 4 = 0xffc2.
        chord.keysym = 0xffbe + xcb_keysym_t(key - Qt::Key_F1);
        chord.xkbName = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    }
    // Starts above 0x20 because Space is in the table. In this range the keysym equals the
    // character code: A comes in as 0x41 and leaves as 0x61.
    if (!chord.keysym && key > 0x20 && key < 0x7f) {
        // Qt names letters in capitals; X's keysym of the key itself is the small letter.
        const QChar c = QChar(key).toLower();
        chord.keysym = c.unicode();
        chord.xkbName = QString(c);
    }
    if (!chord.keysym)
        return std::nullopt;
    // The X mask and the portal text are built side by side. A modifier added here must also join
    // the mask in nativeEventFilter(), or its grabs would never match a press.
    const Qt::KeyboardModifiers m = combo.keyboardModifiers();
    if (m.testFlag(Qt::ShiftModifier)) {
        chord.mods |= XCB_MOD_MASK_SHIFT;
        chord.portalMods += QStringLiteral("SHIFT+");
    }
    if (m.testFlag(Qt::ControlModifier)) {
        chord.mods |= XCB_MOD_MASK_CONTROL;
        chord.portalMods += QStringLiteral("CTRL+");
    }
    if (m.testFlag(Qt::AltModifier)) {
        chord.mods |= XCB_MOD_MASK_1;
        chord.portalMods += QStringLiteral("ALT+");
    }
    if (m.testFlag(Qt::MetaModifier)) {
        chord.mods |= XCB_MOD_MASK_4;
        chord.portalMods += QStringLiteral("LOGO+");
    }
    return chord;
}

// --- X11 ------------------------------------------------------------------------------------------

class X11Backend final : public GlobalShortcuts::Backend, public QAbstractNativeEventFilter {
public:
    // The symbol table must exist before findNumLockMask() searches it, and the event filter goes
    // in last, once the fields it reads are set.
    X11Backend(GlobalShortcuts& owner, xcb_connection_t* connection)
        : Backend(owner), m_connection(connection), m_symbols(xcb_key_symbols_alloc(connection))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        m_numLockMask = findNumLockMask();
        qGuiApp->installNativeEventFilter(this);
    }
    ~X11Backend() override
    {
        // The application object may already be gone, and then there is nothing to unhook from.
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
        // Sends no ungrabs if the owner's destructor has already released, since m_grabs is then
        // empty.
        releaseAll();
        xcb_key_symbols_free(m_symbols);
    }

    QString name() const override { return QStringLiteral("x11"); }

    void setBindings(const QList<GlobalShortcuts::Binding>& bindings) override
    {
        // Old grabs go first, while m_grabs still holds the keycodes and modifiers they were made
        // with.
        releaseAll();
        for (const GlobalShortcuts::Binding& b : bindings) {
            Grab grab;
            grab.id = b.id;
            if (b.keys.isEmpty()) {
                grab.state = GlobalShortcuts::State::cleared;
            } else if (const std::optional<Chord> chord = chordOf(b.keys)) {
                grab.mods = chord->mods;
                // Unless the result is active, grab.keycodes stays empty, so a later releaseAll()
                // sends nothing for this row.
                grab.state = grabAll(*chord, grab.keycodes);
            } else {
                grab.state = GlobalShortcuts::State::unsupported;
            }
            if (grab.state == GlobalShortcuts::State::taken)
                logInfo(QStringLiteral("[hotkey] ") + b.keys.toString(QKeySequence::PortableText)
                        + QStringLiteral(" is held by another program; ") + b.id + QStringLiteral(" has no global key"));
            // Rows without a working key are kept too, so that state() can say why.
            m_grabs.append(grab);
        }
        xcb_flush(m_connection);
    }

    void releaseAll() override
    {
        for (const Grab& g : std::as_const(m_grabs))
            ungrab(g.keycodes, g.mods);
        m_grabs.clear();
        // xcb buffers requests; without the flush, the ungrabs could wait until something else
        // writes to the connection.
        xcb_flush(m_connection);
    }

    GlobalShortcuts::State state(const QString& id) const override
    {
        for (const Grab& g : m_grabs) {
            if (g.id == id)
                return g.state;
        }
        // An id that was never bound, or was dropped by releaseAll(), reads the same as one with
        // no key.
        return GlobalShortcuts::State::cleared;
    }

    // Returning true ends the event here, false lets Qt handle it. Only presses that belong to a
    // grab, or repeat a key just released, are swallowed.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events made by a client with SendEvent; the other seven hold the
        // type.
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The grabs set owner_events, so a key that X would report to one of this program's own
        // windows names that window here and goes on to Qt as ordinary input.
        if (key->event != m_root)
            return false;
        if (type == XCB_KEY_RELEASE) {
            // Kept for the repeat test below. The starting keycode 0 matches no real key, because
            // X keycodes begin at 8.
            m_lastReleaseTime = key->time;
            m_lastReleaseCode = key->detail;
            return false;
        }
        // A held key repeats as release + press with one time stamp: only the first press counts.
        if (key->detail == m_lastReleaseCode && key->time == m_lastReleaseTime)
            return true;
        // Drops Caps Lock, mouse buttons and the usual Num Lock bit, which the stored modifiers
        // lack. Ctrl with Num Lock on Mod2 arrives as 0x14 and compares as 0x04.
        const uint16_t mods = key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        for (const Grab& g : std::as_const(m_grabs)) {
            // If two ids share a chord, the one earlier in the bindings list is reported and the
            // other is not.
            if (g.state == GlobalShortcuts::State::active && g.mods == mods && g.keycodes.contains(key->detail)) {
                emitActivated(g.id);
                return true;
            }
        }
        return false;
    }

private:
    // One row per binding, with exactly the keycodes and modifiers that ungrab() needs to undo it.
    struct Grab {
        QString id;
        QList<xcb_keycode_t> keycodes;
        uint16_t mods = 0;
        GlobalShortcuts::State state = GlobalShortcuts::State::cleared;
    };

    // Every combination of Num Lock and Caps Lock, or the key would not work with either on.
    QList<uint16_t> lockVariants(uint16_t mods) const
    {
        // X matches modifiers exactly, so each lock state needs a grab of its own. Ctrl with Num
        // Lock on Mod2 gives 0x04, 0x06, 0x14 and 0x16.
        return {mods, uint16_t(mods | XCB_MOD_MASK_LOCK), uint16_t(mods | m_numLockMask),
                uint16_t(mods | XCB_MOD_MASK_LOCK | m_numLockMask)};
    }

    // Grabs every keycode that produces the keysym, under all four lock variants, and succeeds
    // only if all of them do. A keysym on two keycodes therefore takes eight grabs. The output
    // list is written on success alone.
    GlobalShortcuts::State grabAll(const Chord& chord, QList<xcb_keycode_t>& grabbed)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, chord.keysym);
        QList<xcb_keycode_t> wanted;
        // The list ends with XCB_NO_SYMBOL and may be null. A keycode can appear more than once,
        // so duplicates are skipped.
        for (int i = 0; codes && codes[i] != XCB_NO_SYMBOL; ++i) {
            if (!wanted.contains(codes[i]))
                wanted.append(codes[i]);
        }
        free(codes);
        if (wanted.isEmpty())
            return GlobalShortcuts::State::unsupported;   // this keyboard has no such key
        // All grabs are sent before the first reply is checked, so the waiting is not repeated for
        // each request.
        QList<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t code : std::as_const(wanted)) {
            for (uint16_t m : lockVariants(chord.mods))
                cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, m, code, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC));
        }
        bool taken = false;
        // The loop goes on after a failure because each checked request keeps its error until
        // someone collects it.
        for (const xcb_void_cookie_t& c : std::as_const(cookies)) {
            // BadAccess: another client grabbed this combination first.
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, c)) {
                taken = true;
                free(error);
            }
        }
        if (taken) {
            // Half a grab would work only with some lock keys on; give it all back. Ungrabbing only
            // touches our own grabs, never the other program's.
            ungrab(wanted, chord.mods);
            return GlobalShortcuts::State::taken;
        }
        grabbed = wanted;
        return GlobalShortcuts::State::active;
    }

    // Must cover the same variants as grabAll(), or some grabs would stay behind. This holds
    // because m_numLockMask does not change after construction.
    void ungrab(const QList<xcb_keycode_t>& codes, uint16_t mods)
    {
        for (xcb_keycode_t code : codes) {
            for (uint16_t m : lockVariants(mods))
                xcb_ungrab_key(m_connection, code, m_root, m);
        }
    }

    // Finds which of the eight modifier bits Num Lock is attached to, since that depends on the
    // keyboard setup. Falls back to Mod2 when the key or the mapping cannot be read.
    uint16_t findNumLockMask()
    {
        uint16_t mask = 0;
        xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(m_symbols, 0xff7f);   // Num_Lock
        xcb_get_modifier_mapping_reply_t* reply
            = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        if (reply && numLock) {
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int perMod = reply->keycodes_per_modifier;
            for (int mod = 0; mod < 8 && !mask; ++mod) {
                for (int j = 0; j < perMod && !mask; ++j) {
                    for (int k = 0; numLock[k] != XCB_NO_SYMBOL; ++k) {
                        // The map is eight rows of perMod keycodes. With perMod 4, row 4 covers
                        // entries 16 to 19, and a match there gives 1 << 4 = 0x10, which is Mod2.
                        if (map[mod * perMod + j] == numLock[k])
                            mask = uint16_t(1 << mod);
                    }
                }
            }
        }
        // Both were allocated by xcb for the caller to free, and free() accepts null if either
        // lookup failed.
        free(reply);
        free(numLock);
        return mask ? mask : uint16_t(XCB_MOD_MASK_2);
    }

    // Borrowed from Qt and not closed here; m_symbols is owned and freed in the destructor.
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
    xcb_window_t m_root = 0;
    uint16_t m_numLockMask = XCB_MOD_MASK_2;
    QList<Grab> m_grabs;
    xcb_timestamp_t m_lastReleaseTime = 0;
    xcb_keycode_t m_lastReleaseCode = 0;
};

} // namespace

// --- the desktop portal -------------------------------------------------------------------------

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;
// Lets a QVariant carry the type, which the D-Bus registration and the BindShortcuts call rely on.
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    // On the bus this is a structure of a string and a string-to-variant map, (sa{sv}). The reader
    // below must take the fields in the same order.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

// Holds at most one portal session and listens to at most one outstanding request. m_session is
// empty until the desktop has granted a session.
class PortalShortcutsBackend final : public QObject, public GlobalShortcuts::Backend {
    Q_OBJECT
public:
    explicit PortalShortcutsBackend(GlobalShortcuts& owner) : Backend(owner), m_bus(QDBusConnection::sessionBus())
    {
        // Must happen before either type is sent or read, as QtDBus can only convert custom types
        // it has been told about.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        // Taken as a whole message: QtDBus does not match this signal's argument list to typed slot parameters.
        m_bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
    }
    ~PortalShortcutsBackend() override { closeSession(); }

    // Whether the session bus has a portal that offers global shortcuts.
    static bool offered()
    {
        // Reads the interface's version property: a portal without this interface answers with an
        // error, not a reply. The call blocks, for two seconds at most, so a hung portal delays
        // the caller no longer than that.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << kPortalInterface << QStringLiteral("version");
        return bus.call(get, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
    }

    QString name() const override { return QStringLiteral("portal"); }

    void setBindings(const QList<GlobalShortcuts::Binding>& bindings) override
    {
        // A session binds once; a change opens a new one (the desktop may ask the user again).
        closeSession();
        // Cleared only after closeSession() has stopped listening, so an answer to the old request
        // cannot be applied to the new entries.
        m_entries.clear();
        for (const GlobalShortcuts::Binding& b : bindings) {
            Entry e;
            e.id = b.id;
            e.description = b.description;
            if (b.keys.isEmpty()) {
                e.state = GlobalShortcuts::State::cleared;
            } else if (const std::optional<Chord> chord = chordOf(b.keys)) {
                // Ctrl+Alt+F5 becomes "CTRL+ALT+F5". It is only a preference; the desktop may bind
                // another key, which triggerText() then reports.
                e.trigger = chord->portalMods + chord->xkbName;
                e.state = GlobalShortcuts::State::pending;
            } else {
                e.state = GlobalShortcuts::State::unsupported;
            }
            m_entries.append(e);
        }
        // With nothing to bind, no session is opened and the user is not asked anything.
        if (std::any_of(m_entries.cbegin(), m_entries.cend(),
                        [](const Entry& e) { return e.state == GlobalShortcuts::State::pending; }))
            createSession();
    }

    void releaseAll() override
    {
        closeSession();
        m_entries.clear();
    }

    GlobalShortcuts::State state(const QString& id) const override
    {
        for (const Entry& e : m_entries) {
            if (e.id == id)
                return e.state;
        }
        return GlobalShortcuts::State::cleared;
    }

    QString triggerText(const QString& id) const override
    {
        // Empty until the bind response arrives, and after it if the desktop gave no description.
        for (const Entry& e : m_entries) {
            if (e.id == id)
                return e.boundTrigger;
        }
        return {};
    }

private slots:
    void onActivated(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        // The first argument is the session's object path. The signal subscription is not tied to
        // a session, so presses for any other one are dropped here.
        if (args.size() < 2 || args[0].value<QDBusObjectPath>().path() != m_session)
            return;
        const QString id = args[1].toString();
        for (const Entry& e : std::as_const(m_entries)) {
            if (e.id == id && e.state == GlobalShortcuts::State::active) {
                emitActivated(id);
                return;
            }
        }
    }

    void onSessionResponse(uint response, const QVariantMap& results)
    {
        disconnectRequest();
        const QString session = results.value(QStringLiteral("session_handle")).toString();
        // Any code but 0 means no session. A missing handle is treated the same, because without
        // it there is nothing to bind to.
        if (response != 0 || session.isEmpty()) {
            logInfo(QStringLiteral("[hotkey] the desktop portal declined a shortcut session (%1)").arg(response));
            setPending(GlobalShortcuts::State::refused);
            return;
        }
        // Stored before binding, since bindShortcuts() sends it and closeSession() needs it.
        m_session = session;
        bindShortcuts();
    }

    void onBindResponse(uint response, const QVariantMap& results)
    {
        disconnectRequest();
        if (response != 0) {
            logInfo(QStringLiteral("[hotkey] the desktop portal declined the shortcuts (%1)").arg(response));
            setPending(GlobalShortcuts::State::refused);
            return;
        }
        // The list arrives still in its D-Bus form and is unpacked by the operator above. If it is
        // missing, bound stays empty and every pending entry ends as refused.
        PortalShortcuts bound;
        const QVariant list = results.value(QStringLiteral("shortcuts"));
        if (list.canConvert<QDBusArgument>())
            list.value<QDBusArgument>() >> bound;
        for (Entry& e : m_entries) {
            if (e.state != GlobalShortcuts::State::pending)
                continue;
            // Refused unless the reply lists the id: a desktop may accept the request as a whole
            // yet leave out single shortcuts.
            e.state = GlobalShortcuts::State::refused;
            for (const PortalShortcut& s : std::as_const(bound)) {
                if (s.id == e.id) {
                    e.state = GlobalShortcuts::State::active;
                    e.boundTrigger = s.properties.value(QStringLiteral("trigger_description")).toString();
                }
            }
        }
        logInfo(QStringLiteral("[hotkey] desktop portal bound %1 shortcut(s)").arg(bound.size()));
        emitStatesChanged();
    }

private:
    // One binding as asked for and as answered. Only entries in the pending state are sent to the
    // portal or changed by its answers.
    struct Entry {
        QString id;
        QString description;
        QString trigger;        // what we asked for
        QString boundTrigger;   // what the desktop says it bound
        GlobalShortcuts::State state = GlobalShortcuts::State::cleared;
    };

    // Tokens become the last part of an object path, so they may hold only letters, digits and
    // underscores. The random number keeps successive requests apart.
    static QString newToken() { return QStringLiteral("veduded%1").arg(QRandomGenerator::global()->generate()); }

    // The request's object path is known before the call, so its Response is never missed.
    QString requestPath(const QString& token) const
    {
        // The portal builds the path from the caller's bus name without its colon and with dots as
        // underscores: ":1.42" becomes "1_42", followed by the token.
        QString sender = m_bus.baseService().mid(1);
        sender.replace(u'.', u'_');
        return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
    }

    void listen(const QString& path, const char* slot)
    {
        // Drops the previous request first, as only one path and slot are remembered for
        // disconnecting.
        disconnectRequest();
        m_request = path;
        // Only the pointer is kept, so callers must pass a string that stays alive, as the SLOT()
        // literals do.
        m_requestSlot = slot;
        m_bus.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this, slot);
    }

    // Disconnecting needs the same path and slot as connecting did. Clearing the path afterwards
    // makes a second call do nothing.
    void disconnectRequest()
    {
        if (!m_request.isEmpty())
            m_bus.disconnect(kPortalService, m_request, kRequestInterface, QStringLiteral("Response"), this,
                             m_requestSlot);
        m_request.clear();
    }

    void createSession()
    {
        const QString token = newToken();
        // Listening starts before the call is sent; a quick answer could otherwise come before the
        // subscription.
        listen(requestPath(token), SLOT(onSessionResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                           QStringLiteral("CreateSession"));
        // Two separate tokens: the first names this request, the second the session it creates.
        call << QVariantMap{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("session_handle_token"), newToken()}};
        watch(m_bus.asyncCall(call));
    }

    void bindShortcuts()
    {
        PortalShortcuts wanted;
        // Cleared and unsupported entries are left out, as they have no trigger to offer.
        for (const Entry& e : std::as_const(m_entries)) {
            if (e.state == GlobalShortcuts::State::pending)
                wanted.append({e.id, {{QStringLiteral("description"), e.description},
                                      {QStringLiteral("preferred_trigger"), e.trigger}}});
        }
        const QString token = newToken();
        listen(requestPath(token), SLOT(onBindResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                           QStringLiteral("BindShortcuts"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(wanted) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token}};
        watch(m_bus.asyncCall(call));
    }

    // Handles only a call that fails outright, where no Response will follow. A successful reply
    // needs no action, since the real answer comes through the slot given to listen().
    void watch(const QDBusPendingCall& pending)
    {
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            // Deleted later, not at once, because the watcher is still emitting this signal.
            w->deleteLater();
            if (w->isError()) {
                logInfo(QStringLiteral("[hotkey] desktop portal: ") + w->error().message());
                disconnectRequest();
                setPending(GlobalShortcuts::State::refused);
            }
        });
    }

    // Gives all waiting entries the same outcome and leaves the settled ones alone, so cleared
    // never turns into refused.
    void setPending(GlobalShortcuts::State state)
    {
        for (Entry& e : m_entries) {
            if (e.state == GlobalShortcuts::State::pending)
                e.state = state;
        }
        emitStatesChanged();
    }

    // Stops listening before anything else, so a late Response cannot reach this object. Calling
    // it again is harmless, because both the request path and the session are cleared.
    void closeSession()
    {
        disconnectRequest();
        if (m_session.isEmpty())
            return;
        // Does not wait for the answer, so neither rebinding nor shutdown hangs on a slow portal.
        m_bus.call(QDBusMessage::createMethodCall(kPortalService, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
        m_session.clear();
    }

    QDBusConnection m_bus;
    QList<Entry> m_entries;
    QString m_session;
    QString m_request;
    const char* m_requestSlot = nullptr;
};

// Runs inside the owner's constructor, before m_backend is set, so a backend's constructor may
// keep the reference but should not report states yet.
std::unique_ptr<GlobalShortcuts::Backend> GlobalShortcuts::Backend::create(GlobalShortcuts& owner)
{
    // The choice follows the platform Qt itself runs on: the X11 interface is null under Wayland,
    // and the portal is then tried.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection())
            return std::make_unique<X11Backend>(owner, connection);
    }
    if (PortalShortcutsBackend::offered())
        return std::make_unique<PortalShortcutsBackend>(owner);
    // With no backend, the owner reports every id as unavailable.
    return nullptr;
}

#include "GlobalShortcuts_linux.moc"
