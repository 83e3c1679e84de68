#!/usr/bin/python3
"""A stand-in for the desktop portal's settings interface on the bus whose address is the
first argument: org.freedesktop.portal.Settings.Read("org.freedesktop.appearance",
"color-scheme") answers the number in the file named by the second argument (read at each
call; 0 no preference, 1 dark, 2 light). Prints READY once the name is owned."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ADDRESS, SCHEME_FILE = sys.argv[1], sys.argv[2]


class Settings(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace != "org.freedesktop.appearance" or key != "color-scheme":
            raise dbus.exceptions.DBusException("org.freedesktop.portal.Error.NotFound", "no such setting")
        with open(SCHEME_FILE) as f:
            scheme = int(f.read().strip() or "0")
        # Portals before version 2 of the interface wrap the value in a second variant.
        return dbus.types.UInt32(scheme, variant_level=1)


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(ADDRESS)
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
Settings(bus, "/org/freedesktop/portal/desktop")
print("READY", flush=True)
GLib.MainLoop().run()
