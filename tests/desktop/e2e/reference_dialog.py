#!/usr/bin/env python3
"""A small GTK 3 dialog laid out as Fenu's: a device list, an instrument list and a
horizontal volume slider, the device list focused. The reference for what a screen reader
says about a toolkit's window; it prints "shown" once its window has the focus, and ends
when its standard input closes.

usage: reference_dialog.py
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

DEVICES = ("Built-in synth", "Midi Through")
INSTRUMENTS = ["Instrument %d" % i for i in range(1, 129)]
VOLUME = 45


def combo(entries):
    box = Gtk.ComboBoxText()
    for entry in entries:
        box.append_text(entry)
    box.set_active(0)
    return box


def main():
    window = Gtk.Dialog(title="Reference")
    grid = Gtk.Grid(row_spacing=6, margin=8)
    devices, instruments = combo(DEVICES), combo(INSTRUMENTS)
    slider = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 100, 1)
    slider.set_value(VOLUME)
    slider.set_draw_value(False)
    for row, control in enumerate((devices, instruments, slider)):
        control.set_hexpand(True)
        grid.attach(control, 0, row, 1, 1)
    window.get_content_area().add(grid)
    window.set_default_size(240, -1)

    def focused(*_):
        print("shown", flush=True)
        window.disconnect(handler)
    handler = window.connect("focus-in-event", focused)
    window.connect("destroy", Gtk.main_quit)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: Gtk.main_quit())
    window.show_all()
    devices.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
