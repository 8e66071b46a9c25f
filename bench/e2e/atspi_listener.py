#!/usr/bin/python3
"""An AT-SPI client that listens as a screen reader does: registered for the text, caret, name and
showing events of every application, it counts what arrives until SIGTERM, then prints the
counts. It writes READY_FILE once it is registered.

    atspi_listener.py READY_FILE"""

import signal
import sys

import pyatspi

counts = {}


def on_event(event):
    kind = event.type.split(":")[1] if ":" in event.type else event.type
    counts[kind] = counts.get(kind, 0) + 1
    if kind == "text-changed":
        # A screen reader reads what was inserted.
        try:
            event.any_data
        except Exception:
            pass


def stop(*_):
    pyatspi.Registry.stop()


for kind in ("object:text-changed", "object:text-caret-moved", "object:property-change:accessible-name",
             "object:state-changed:showing"):
    pyatspi.Registry.registerEventListener(on_event, kind)
signal.signal(signal.SIGTERM, stop)
with open(sys.argv[1], "w") as ready:
    ready.write("ready\n")
pyatspi.Registry.start()
print("AT-SPI listener: " + (", ".join(f"{n} {k}" for k, n in sorted(counts.items())) or "no events"), flush=True)
