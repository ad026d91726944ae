#!/usr/bin/python3
"""Gives a headless mutter a keyboard, as a real one would be plugged in: a remote-desktop
session of mutter's own (no consent asked there) whose virtual keyboard stays until this
program ends. Prints "ready" once the keyboard is there; then each line read is an evdev key
code to press and release (Escape leaves the overview GNOME starts in)."""

import sys
import time

import dbus

KEY_LEFTSHIFT = 42


def main():
    bus = dbus.SessionBus()
    mutter = dbus.Interface(
        bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
        "org.gnome.Mutter.RemoteDesktop")
    path = mutter.CreateSession()
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    # mutter makes the virtual keyboard with its first key.
    session.NotifyKeyboardKeycode(dbus.UInt32(KEY_LEFTSHIFT), True)
    session.NotifyKeyboardKeycode(dbus.UInt32(KEY_LEFTSHIFT), False)
    print("ready", flush=True)
    for line in sys.stdin:
        code = dbus.UInt32(int(line))
        session.NotifyKeyboardKeycode(code, True)
        session.NotifyKeyboardKeycode(code, False)
        print("pressed", int(line), flush=True)
    # The test's end closes the input; the keyboard stays until the test ends this program.
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main())
