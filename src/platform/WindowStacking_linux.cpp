#include "platform/WindowStacking.h"

#include "log/LumoraLogger.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>
#include <dlfcn.h>

// On X11 a window joins every desktop through _NET_WM_DESKTOP = 0xFFFFFFFF (EWMH) plus the sticky
// state. libxcb is already loaded by Qt's xcb plugin, so it is looked up at run time rather than
// linked: the program then also runs where Qt uses Wayland and libxcb is absent. Wayland has no
// protocol for it; the compositor decides.

namespace {

struct Xcb {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_change_property) changeProperty = nullptr;
    decltype(&xcb_send_event) sendEvent = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;

    bool load()
    {
        void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return false;
        internAtom = reinterpret_cast<decltype(internAtom)>(dlsym(lib, "xcb_intern_atom"));
        internAtomReply = reinterpret_cast<decltype(internAtomReply)>(dlsym(lib, "xcb_intern_atom_reply"));
        changeProperty = reinterpret_cast<decltype(changeProperty)>(dlsym(lib, "xcb_change_property"));
        sendEvent = reinterpret_cast<decltype(sendEvent)>(dlsym(lib, "xcb_send_event"));
        flush = reinterpret_cast<decltype(flush)>(dlsym(lib, "xcb_flush"));
        getSetup = reinterpret_cast<decltype(getSetup)>(dlsym(lib, "xcb_get_setup"));
        rootsIterator = reinterpret_cast<decltype(rootsIterator)>(dlsym(lib, "xcb_setup_roots_iterator"));
        return internAtom && internAtomReply && changeProperty && sendEvent && flush && getSetup && rootsIterator;
    }

    xcb_atom_t atom(xcb_connection_t* c, const char* name) const
    {
        auto cookie = internAtom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = internAtomReply(c, cookie, nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    }
};

// A client message to the root window: how EWMH asks the window manager to change a mapped window.
void sendToRoot(const Xcb& x, xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                uint32_t d0, uint32_t d1, uint32_t d2)
{
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    ev.data.data32[3] = 1;   // source: a normal application
    x.sendEvent(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&ev));
}

} // namespace

bool applyOverlayStacking(QWidget* window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    static Xcb x;
    static const bool loaded = x.load();
    if (!loaded) {
        logWarn(QStringLiteral("[window] libxcb not found; the window stays on the current desktop"));
        return false;
    }

    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t desktop = x.atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = x.atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = x.atom(c, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return false;

    const uint32_t allDesktops = 0xFFFFFFFF;
    // The property covers window managers that read it at map time; the messages cover mapped windows.
    x.changeProperty(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_screen_iterator_t screens = x.rootsIterator(x.getSetup(c));
    if (screens.data) {
        const xcb_window_t root = screens.data->root;
        sendToRoot(x, c, root, id, desktop, allDesktops, 0, 0);
        const uint32_t netWmStateAdd = 1;
        sendToRoot(x, c, root, id, state, netWmStateAdd, sticky, 0);
    }
    x.flush(c);
    return true;
}
