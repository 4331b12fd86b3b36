#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts interface on a private session bus.

   portal_standin.py LOGFILE [refuse]

Answers CreateSession and BindShortcuts through Request.Response signals as a real portal does, writes
each bound shortcut's id and preferred trigger to LOGFILE, and emits Activated when a test calls
ai.lumora.test.PortalStandIn.Fire(id). With "refuse" every BindShortcuts is answered with response 1
(the user cancelled the dialog)."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.portal.GlobalShortcuts"
log_path = sys.argv[1]
refuse = len(sys.argv) > 2 and sys.argv[2] == "refuse"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def log(line):
    with open(log_path, "a") as f:
        f.write(line + "\n")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        log("closed " + self.__dbus_object_path__)
        self.remove_from_connection()


def respond_later(path, response, results):
    request = Request(bus, path)

    def send():
        request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
        request.remove_from_connection()
        return False

    GLib.timeout_add(30, send)


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Portal(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.session = None

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        part = sender_part(sender)
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (part, options["handle_token"])
        self.session = "/org/freedesktop/portal/desktop/session/%s/%s" % (part, options["session_handle_token"])
        Session(bus, self.session)
        log("session " + self.session)
        respond_later(path, 0, {"session_handle": dbus.String(self.session)})
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender_part(sender), options["handle_token"])
        bound = []
        for shortcut_id, props in shortcuts:
            log("bind %s %s" % (shortcut_id, props.get("preferred_trigger", "")))
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                "description": props.get("description", ""),
                "trigger_description": dbus.String("Press " + props.get("preferred_trigger", "")),
            }, signature="sv")), signature="sa{sv}"))
        if refuse:
            respond_later(path, 1, {})
        else:
            respond_later(path, 0, {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})
        return dbus.ObjectPath(path)

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("ai.lumora.test.PortalStandIn", in_signature="s")
    def Fire(self, shortcut_id):
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(0), dbus.Dictionary({}, signature="sv"))

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == IFACE and prop == "version":
            return dbus.UInt32(1, variant_level=1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")


portal = Portal()
bus.request_name("org.freedesktop.portal.Desktop")
log("ready")
GLib.MainLoop().run()
