#!/usr/bin/python3
"""The Linux window as a screen reader meets it: read over AT-SPI from outside the program.

Run by screen_reader_test.sh, which starts the program (the application APP) on an X server
and an accessibility bus of its own, with settings that mirror a library of one album. Every
control must be announced by what it is for: each text box by its label, each "..." button by
the folder it picks, each frame by its own caption, every caption whole; the status line is a
status bar whose new text, after a run started by pressing Create!, reaches the reader as a
change of its name.

Usage: screen_reader_test.py APP
"""
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def find_application(name, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.1)
    sys.exit("no application %r on the accessibility bus" % name)


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def named(nodes, role):
    return [node.name for node in nodes if node.getRoleName() == role]


application = find_application(sys.argv[1])
# The window is on the bus once its frames are: wait for the last control it makes.
end = time.time() + 30
while time.time() < end and not named(descendants(application), "status bar"):
    time.sleep(0.1)
nodes = list(descendants(application))
for node in nodes:
    print("%-12s %r" % (node.getRoleName(), node.name))

check(sorted(named(nodes, "text")) ==
      sorted(["Folder to mirror", "Location Shift",
              "Create mirrored folderstructure with playlists here",
              "Only include files with the following extensions"]),
      "each text box is announced by its label (the filter box by its check box's caption)")
buttons = named(nodes, "push button")
for name in ["Browse for the folder to mirror", "Browse for the output folder", "Create!",
             "Cancel", "About...", "Exit"]:
    check(buttons.count(name) == 1, "one push button is announced as %r" % name)
check("..." not in buttons, 'no push button is announced as "..."')
check(sorted(named(nodes, "panel")) ==
      sorted(["Folder Information", "Options", "Status", "Output Format", "Log Options",
              "Logging Level", "Operations"]),
      "each frame is announced by its own caption")
levels = [node for node in nodes if node.getRoleName() == "radio button" and node.name == "None"]
check(len(levels) == 1 and levels[0].parent.name == "Logging Level",
      'the log levels lie in the frame announced as "Logging Level"')
captions = named(nodes, "check box") + named(nodes, "radio button")
check(all("\n" not in caption for caption in captions), "every caption is announced whole")
check("Write titles and durations (#EXTINF)" in captions, "a wrapped caption is announced whole")
statuses = [node for node in nodes if node.getRoleName() == "status bar"]
check(len(statuses) == 1 and statuses[0].name.endswith(" loaded."),
      'the status line is a status bar that reads "... loaded."')

# A run: its summary reaches the reader as the status bar's new name.
announced = []
summary = "Generation completed, 2 files listed in 1 .m3u-files. Error(s):0."


def on_name_changed(event):
    if event.source is not None and event.source.getRoleName() == "status bar":
        announced.append(event.source.name)
        if summary in event.source.name:
            pyatspi.Registry.stop()


def press(name):
    button = next(node for node in nodes
                  if node.getRoleName() == "push button" and node.name == name)
    action = button.queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "Press"))
    return False


pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")
GLib.timeout_add(500, press, "Create!")
GLib.timeout_add_seconds(30, pyatspi.Registry.stop)
pyatspi.Registry.start()
print("announced:", announced)
check(any(summary in text for text in announced),
      "the run's summary is announced as the status bar's new name")

press("Exit")
if failures:
    sys.exit("%d failed" % len(failures))
print("every control is announced by what it is for")
