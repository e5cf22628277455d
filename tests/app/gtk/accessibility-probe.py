#!/usr/bin/python3
"""The editor through AT-SPI, as a screen reader meets it (run by accessibility-under-xvfb.sh).

  accessibility-probe.py MODEL ROWS [--edit WINDOW_ID [--monitor SIM_INPUT]]

Finds the editor, its table and its rows by role and name, reads every field of every row as
shown, and checks the names and values against each other. With --edit (a Dravik whose "Bank Up"
holds Program Change 20 on channel 3): Tab through that row with real key presses (xdotool to
WINDOW_ID), hearing each focus event, then set the row's channel to 9 through the Value
interface. What a listener hears is printed as "heard: ..." lines. With --monitor (the
simulator's standard input, a named pipe): Ctrl+M shows the MIDI monitor pane, a press of Bank Up
on the simulator is read back as the pane's newest line. Exits non-zero on a failure.
"""
import re
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

FIELDS = ["MIDI Command", "Value", "Port", "Channel", "Mode", "CC", "Val", "CC", "Val"]
DRAVIK = ["Function 1", "Function 2", "Bank Up", "Bank Down", "A", "B", "C", "D", "Tap",
          "Stomp", "Modulation", "Delay", "Reverb", "Toe Switch", "Pedal Wah", "Pedal Vol",
          "Pedal 2"]
PELLOR = ["A", "B", "C", "D", "Pedal Wah", "Pedal Vol", "Toe Switch"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def pump(seconds, until=lambda: False):
    """Runs the main loop (AT-SPI events arrive through it) until done or the time is up."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while not until() and time.monotonic() < end:
        GLib.timeout_add(20, lambda: False)
        context.iteration(True)
    return until()


def find(node, role, name=None, depth=0):
    if node is None or depth > 12:
        return None
    try:
        if node.getRole() == role and (name is None or node.name == name):
            return node
        for child in node:
            found = find(child, role, name, depth + 1)
            if found is not None:
                return found
    except Exception:  # an object gone while walking
        return None
    return None


def editor_frame():
    for _ in range(200):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "qst-control":
                frame = find(app, pyatspi.ROLE_FRAME)
                if frame is not None and find(frame, pyatspi.ROLE_TABLE, "Controls"):
                    return frame
        time.sleep(0.1)
    return None


def shown(field):
    """The text the field shows, through the Text interface."""
    text = field.queryText()
    return text.getText(0, -1)


def describe(obj):
    """What a screen reader says of a focused field: row, name, value, role."""
    parts = [obj.parent.name if obj.parent is not None else "", obj.name]
    try:
        parts.append(shown(obj))
    except NotImplementedError:
        pass
    parts.append(obj.getRoleName())
    return ", ".join(p for p in parts if p)


def read_rows(table, names):
    # Rows of fields are named groups (panels), as screen readers tell them on entering.
    rows = [c for c in table if c.getRole() == pyatspi.ROLE_PANEL]
    check([r.name for r in rows] == names, "rows %s" % [r.name for r in rows])
    for row in rows:
        fields = list(row)
        check([f.name for f in fields] == FIELDS,
              "%s: fields %s" % (row.name, [f.name for f in fields]))
        for field in fields:
            text = shown(field)
            if field.getRole() == pyatspi.ROLE_SPIN_BUTTON:
                value = field.queryValue()
                check(text == "%d" % value.currentValue,
                      "%s %s shows %r for %s" % (row.name, field.name, text, value.currentValue))
                check(value.minimumValue >= 0 and value.maximumValue in (16, 127),
                      "%s %s range" % (row.name, field.name))
            else:
                check(field.getRole() == pyatspi.ROLE_COMBO_BOX, "%s %s role" % (row.name,
                                                                              field.name))
                selection = field.querySelection()
                chosen = [selection.getSelectedChild(i).name
                          for i in range(selection.nSelectedChildren)]
                check(chosen == ([text] if text else []),
                      "%s %s shows %r, its menu has %s chosen" % (row.name, field.name, text,
                                                                 chosen))
        print("row: %s: %s" % (row.name, "; ".join("%s %s" % (f.name, shown(f) or "-")
                                                    for f in fields)), flush=True)
    return rows


def read_column_texts(table, rows):
    """Each heading and each field says what its column means: the tip the window shows."""
    headings = [c for c in table if c.getRole() == pyatspi.ROLE_COLUMN_HEADER]
    check([h.name for h in headings] == ["Control"] + FIELDS,
          "column headings %s" % [h.name for h in headings])
    for heading in headings:
        check(heading.description != "", "the %s heading has no description" % heading.name)
        print("heading: %s: %s" % (heading.name, heading.description.replace("\n", " / ")),
              flush=True)
    port = [h for h in headings if h.name == "Port"]
    check(port and "All" in port[0].description, "the Port heading explains All")
    for row in rows:
        for heading, field in zip(headings[1:], row):
            check(field.description == heading.description,
                  "%s %s: %r is not its heading's" % (row.name, field.name, field.description))


def tab_through(window, row):
    """Tabs through the row's enabled fields from its first, hearing the focus events."""
    heard = []

    def on_focus(event):
        if event.detail1 == 1:
            heard.append(event.source)
            print("heard:", describe(event.source), flush=True)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    fields = [f for f in row if f.getState().contains(pyatspi.STATE_ENABLED)]
    first = fields[0]
    # Bounded: "--sync" waits without end for a focus that never comes.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=20)
    check(first.queryComponent().grabFocus(), "grab focus of %s's first field" % row.name)
    check(pump(10, lambda: heard and heard[-1].name == first.name), "focus on the first field")
    for field in fields[1:]:
        count = len(heard)
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        check(pump(10, lambda: len(heard) > count), "a focus event after Tab")
        if heard:
            check(heard[-1].name == field.name and heard[-1].parent.name == row.name,
                  "Tab reaches %s, heard %s" % (field.name, describe(heard[-1])))
            check(heard[-1].getState().contains(pyatspi.STATE_FOCUSED), "it says it is focused")
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")


def set_channel(row, channel):
    field = [f for f in row if f.name == "Channel"][0]
    changes = []

    def on_value(event):
        if event.source == field:
            changes.append(event)

    pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
    field.queryValue().currentValue = channel
    check(pump(10, lambda: changes and shown(field) == "%d" % channel),
          "the channel field shows %d and tells of it" % channel)
    print("heard: value of %s Channel is now %s" % (row.name, shown(field)), flush=True)
    pyatspi.Registry.deregisterEventListener(on_value, "object:property-change:accessible-value")


def monitor_lines(frame):
    """The MIDI monitor pane's lines as read, oldest first; None while the pane is not shown."""
    pane = find(frame, pyatspi.ROLE_PANEL, "MIDI Monitor")
    if pane is None or not pane.getState().contains(pyatspi.STATE_SHOWING):
        return None
    texts = [shown(c) for c in pane if c.getRole() == pyatspi.ROLE_LABEL]
    return [t for t in texts if re.match(r"^\d\d:\d\d:\d\d\.\d\d\d  ", t)]


def read_monitor(frame, window, sim_input):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=20)
    subprocess.run(["xdotool", "key", "ctrl+m"], check=True)
    if not check(pump(10, lambda: monitor_lines(frame) is not None), "Ctrl+M shows the pane"):
        return
    with open(sim_input, "w") as sim:
        sim.write("press 1\n")  # Bank Up
    # Bank Up: Program Change on channel 9, as set just before.
    pattern = re.compile(r"  Program Change \d+, channel 9  Bank Up$")
    check(pump(10, lambda: any(pattern.search(t) for t in monitor_lines(frame) or [])),
          "the press is the pane's line: %s" % monitor_lines(frame))
    print("monitor: %s" % (monitor_lines(frame) or ["-"])[-1], flush=True)


def main():
    model, count = sys.argv[1], int(sys.argv[2])
    names = DRAVIK if model == "dravik" else PELLOR
    check(count == len(names), "row count of %s" % model)
    frame = editor_frame()
    if not check(frame is not None, "the editor's frame with its table"):
        return 1
    picture = find(frame, pyatspi.ROLE_PANEL, "Switches and pedals")
    check(picture is not None and [b.name for b in picture] == names,
          "the picture's switches and pedals by their controls")
    table = find(frame, pyatspi.ROLE_TABLE, "Controls")
    rows = read_rows(table, names)
    read_column_texts(table, rows)
    if "--edit" in sys.argv:
        window = sys.argv[sys.argv.index("--edit") + 1]
        bank_up = [r for r in rows if r.name == "Bank Up"][0]
        values = {f.name: shown(f) for f in bank_up if f.name in ("MIDI Command", "Value",
                                                                   "Channel")}
        check(values == {"MIDI Command": "Program Change", "Value": "20", "Channel": "3"},
              "Bank Up holds what the controller sent: %s" % values)
        tab_through(window, bank_up)
        set_channel(bank_up, 9)
        if "--monitor" in sys.argv:
            read_monitor(frame, window, sys.argv[sys.argv.index("--monitor") + 1])
    print("probe: %d failures" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    # pyatspi can wait at exit for event listeners it still holds: leave at once.
    os._exit(status)
