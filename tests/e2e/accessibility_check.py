#!/usr/bin/python3
"""Reads Corvane through the AT-SPI bus as a screen reader does, and checks what it finds.

    accessibility_check.py PID WINDOW EXPECTED_SCREEN

PID is the running corvane, WINDOW its X window id (keys go to it through xdotool), EXPECTED_SCREEN
the demo host's sign-on screen as 24 lines of 80 characters. The window must show that screen
when the check starts. Every failure is printed with what was expected and what was found; the
exit status is the number of failures (0: all passed)."""

import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_tree import application, find

ROWS, COLS = 24, 80
LINE = COLS + 1

failures = []
events = []


def log(text):
    print("[accessibility] " + text, file=sys.stderr, flush=True)


def fail(text):
    log("FAIL: " + text)
    failures.append(text)


def pump(seconds=0.0):
    """Lets AT-SPI deliver what has arrived (and waits up to SECONDS for more)."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_until(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while True:
        pump()
        try:
            value = condition()
        except Exception:  # an object that went away meanwhile: ask again
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(0.02)


FOCUS = None  # the X window keys go to: the main window, or the dialog that is open


def keys(*names):
    # A dialog has the keyboard as the program gave it; the main window is given it first.
    if FOCUS is None:
        subprocess.run(["xdotool", "windowfocus", "--sync", WINDOW], check=False, capture_output=True)
    for index, name in enumerate(names):
        if index:
            time.sleep(0.15)  # a menu opened by the key before needs its popup shown, as xdotool --delay

        # A chord is pressed step by step: "xdotool key shift+Tab" lets Shift go first.
        parts = name.split("+")
        if len(parts) == 1:
            subprocess.run(["xdotool", "key", name], check=True)
            continue
        for modifier in parts[:-1]:
            subprocess.run(["xdotool", "keydown", modifier], check=True)
        subprocess.run(["xdotool", "key", parts[-1]], check=True)
        for modifier in reversed(parts[:-1]):
            subprocess.run(["xdotool", "keyup", modifier], check=True)


def type_text(text):
    subprocess.run(["xdotool", "windowfocus", "--sync", WINDOW], check=False, capture_output=True)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def role(obj):
    return obj.getRoleName()


def full_text(terminal):
    text = terminal.queryText()
    return text.getText(0, text.characterCount)


def caret(terminal):
    return terminal.queryText().caretOffset


def on_event(event):
    try:
        events.append((event.type, role(event.source), event.source.name or "", event.detail1, event.any_data))
    except Exception:
        pass


# --- the screen as text ------------------------------------------------------------------------


def check_screen_text(terminal, expected):
    text = full_text(terminal)
    if len(text) != ROWS * LINE:
        fail(f"the text has {len(text)} characters, expected {ROWS * LINE} (24 rows of 80 and a newline)")
        return
    differing = 0
    for row in range(ROWS):
        if text[row * LINE + COLS] != "\n":
            fail(f"row {row + 1} does not end with a newline: {text[row * LINE + COLS]!r}")
        for col in range(COLS):
            want = expected[row][col]
            got = text[row * LINE + col]
            if want != got:
                differing += 1
                if differing <= 20:
                    fail(f"cell {row + 1},{col + 1}: expected {want!r}, got {got!r}")
    if differing == 0:
        log("the text is the demo host's sign-on screen, cell by cell")
    # Lines as a screen reader asks for them.
    line, start, end = terminal.queryText().getTextAtOffset(LINE * 5 + 3, pyatspi.TEXT_BOUNDARY_LINE_START)
    if start != LINE * 5 or not line.startswith(expected[5]):
        fail(f"the line at row 6: expected {expected[5]!r} from offset {LINE * 5}, got {line!r} from {start}")


def check_caret(terminal):
    # The sign-on panel puts the cursor on its first field, row 6 column 53.
    first_field = 5 * LINE + 52
    if not wait_until(lambda: caret(terminal) == first_field, 5):
        fail(f"caret at the first field: expected {first_field}, got {caret(terminal)}")
    keys("Tab")
    second_field = 6 * LINE + 52
    if not wait_until(lambda: caret(terminal) == second_field, 5):
        fail(f"caret after Tab: expected {second_field} (row 7, column 53), got {caret(terminal)}")
    keys("shift+Tab")
    if not wait_until(lambda: caret(terminal) == first_field, 5):
        fail(f"caret after Shift+Tab: expected {first_field}, got {caret(terminal)}")
    else:
        log("the caret follows the host cursor")


# --- events while the host draws a menu ----------------------------------------------------------


def check_menu_events(terminal):
    events.clear()
    type_text("QUSER")
    keys("Return")
    if not wait_until(lambda: "Demo Host Main Menu" in full_text(terminal), 10):
        fail("the main menu never reached the terminal's text")
        return
    # The cursor ends on the menu's command line, row 21 column 7.
    command_line = 20 * LINE + 6
    wait_until(lambda: any(e[0].startswith("object:text-caret-moved") and e[3] == command_line for e in events), 5)
    changed = [e for e in events if e[0].startswith("object:text-changed") and e[1] == "terminal"]
    moved = [e for e in events if e[0].startswith("object:text-caret-moved") and e[1] == "terminal"]
    inserted = [e for e in changed if e[0].startswith("object:text-changed:insert")]
    log(f"while the host drew the menu: {len(changed)} text-changed and {len(moved)} caret events")
    if not inserted or not any("Demo Host Main Menu" in str(e[4]) for e in inserted):
        fail(f"no text-changed:insert event holds the menu's title: {changed[:6]}")
    if not moved or moved[-1][3] != command_line:
        fail(f"the last caret event: expected offset {command_line}, got {moved[-1:] }")
    # A menu is some 600 changed cells over a few passes: events come per frame, not per cell.
    if len(changed) > 20:
        fail(f"{len(changed)} text-changed events for one menu: they are not coalesced")


# --- the message line ------------------------------------------------------------------------------


def notification_names():
    return [e[2] for e in events if e[1] == "notification"]


def wait_spoken(pattern, what):
    found = wait_until(lambda: next((n for n in notification_names() if re.search(pattern, n)), None), 10)
    if found:
        log(f"{what}: {found!r}")
    else:
        fail(f"{what}: no notification matching {pattern!r}; notifications: {notification_names()}")


def check_message_line(terminal):
    events.clear()
    type_text("XX")
    keys("Return")
    wait_spoken(r"^Selection or command XX is not valid\.$", "the host's message on row 24")
    notification = find(terminal, lambda o: role(o) == "notification")
    if notification is None:
        fail("the terminal has no notification child")
    events.clear()
    keys("ctrl+shift+m")
    wait_spoken(r"^Message line: Selection or command XX is not valid\.$", "the message-line key")
    events.clear()
    keys("ctrl+shift+l")
    at = caret(terminal)
    wait_spoken(rf"^Row {at // LINE + 1}, column {at % LINE + 1}$", "the cursor-position key")


# --- names of everything ---------------------------------------------------------------------------

NAMED_ROLES = {
    "push button", "check box", "radio button", "combo box", "list", "text", "menu item", "menu",
    "spin button", "toggle button", "page tab", "table", "tree", "slider", "terminal", "dialog",
}


def unnamed(root):
    """The controls under ROOT that a screen reader would announce without a name."""
    missing = []

    def walk(obj, path, depth=0):
        if obj is None or depth > 25:
            return
        try:
            r = role(obj)
            name = obj.name or ""
            states = obj.getState()
            children = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
        except Exception:
            return
        if r in NAMED_ROLES and states.contains(pyatspi.STATE_SHOWING) and not name.strip():
            missing.append(f"{path}/{r}")
        if "&" in name.replace("&&", ""):
            missing.append(f"{path}/{r} {name!r} (accelerator marker in the name)")
        for i, child in enumerate(children):
            walk(child, f"{path}/{r}[{i}]", depth + 1)

    walk(root, "")
    return missing


def menu_items(app):
    frame = find(app, lambda o: role(o) == "frame")
    bar = find(frame, lambda o: role(o) == "menu bar")
    items = []

    def walk(obj, depth=0):
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if role(child) == "menu item":
                items.append(child.name)
            walk(child, depth + 1)

    if bar is not None:
        walk(bar)
    return bar, items


def top_levels(app):
    out = []
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        try:
            if child.getState().contains(pyatspi.STATE_SHOWING):
                out.append(child)
        except Exception:
            pass
    return out


def check_menus(app):
    bar, items = menu_items(app)
    if bar is None:
        fail("no menu bar")
        return
    missing = unnamed(bar)
    for item in items:
        if not item.strip():
            missing.append("a menu item")
    if missing:
        fail("menus without a name: " + ", ".join(missing))
    else:
        log(f"{len(items)} menu items, each named")


def focused_name(app):
    """The focused control as role, name and its place in the tree (two lists may share a name)."""
    obj = find(app, lambda o: o.getState().contains(pyatspi.STATE_FOCUSED) and role(o) not in ("frame", "dialog"))
    if obj is None:
        return None
    place = []
    node = obj
    while node is not None and node != app and len(place) < 30:
        place.append(node.getIndexInParent())
        node = node.parent
    return f"{role(obj)} {obj.name!r} at {'/'.join(map(str, reversed(place)))}"


def x_window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PID), "--name",
                            "^" + re.escape(title) + "$"], capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def check_dialog(app, what, open_keys, close_keys=("Escape",), takes_focus=True, one_control=False):
    global FOCUS
    before = len(top_levels(app))
    keys(*open_keys)
    dialog = wait_until(lambda: len(top_levels(app)) > before and top_levels(app)[-1], 10)
    if not dialog:
        fail(f"{what}: {' '.join(open_keys)} opened no window")
        return
    FOCUS = "dialog"
    try:
        check_open_dialog(app, what, dialog, before, close_keys, takes_focus, one_control)
    finally:
        FOCUS = None


def check_open_dialog(app, what, dialog, before, close_keys, takes_focus, one_control):
    wait_until(lambda: dialog.childCount > 0, 5)
    missing = unnamed(dialog)
    if missing:
        fail(f"{what}: controls without a name: " + ", ".join(missing))
    # The tab order: Tab visits the controls one by one and comes back to the first.
    first = wait_until(lambda: focused_name(dialog), 3)
    if first is None and not takes_focus:
        log(f"{what}: {dialog.name!r}, no control takes the focus")
        keys(*close_keys)
        if not wait_until(lambda: len(top_levels(app)) == before, 10):
            fail(f"{what}: {' '.join(close_keys)} did not close it")
        return
    visited = [first]
    for _ in range(30):
        keys("Tab")
        now = wait_until(lambda: (lambda n: n if n and n != visited[-1] else None)(focused_name(dialog)), 2)
        if now is None or now == first:
            break
        visited.append(now)
    # A box whose one control is its OK button keeps the focus there.
    if len(visited) < 2 and not one_control and not what.startswith("the keypad"):
        fail(f"{what}: Tab does not move the focus from {first}")
    if visited[-1] != first and now != first:
        fail(f"{what}: Tab does not come back to {first}: {visited}")
    log(f"{what}: {dialog.name!r}, tab order {visited}")
    keys(*close_keys)
    if not wait_until(lambda: len(top_levels(app)) == before, 10):
        fail(f"{what}: {' '.join(close_keys)} did not close it")


def check_keypad(app):
    """The keypad (a right click on the grid): every button named by what it does."""
    before = len(top_levels(app))
    subprocess.run(["xdotool", "mousemove", "--window", WINDOW, "--sync", "300", "250"], check=True)
    pad = None
    # The grid ignores presses for half a second after the window was activated (the keys above
    # activated it): the click is repeated until the keypad is there.
    for _ in range(10):
        subprocess.run(["xdotool", "click", "3"], check=True)
        pad = wait_until(lambda: len(top_levels(app)) > before and top_levels(app)[-1], 1)
        if pad:
            break
    if not pad:
        fail("a right click on the grid opened no keypad")
        return
    wait_until(lambda: pad.childCount >= 30, 5)
    names = [pad.getChildAtIndex(i).name for i in range(pad.childCount) if role(pad.getChildAtIndex(i)) == "push button"]
    want = [f"F{n}" for n in range(1, 25)] + ["Page up", "Page down", "Enter", "Close keypad", "Lock keypad",
                                               "Error reset"]
    if names != want:
        fail(f"the keypad's buttons: expected {want}, got {names}")
    else:
        log("the keypad's 30 buttons are named by their functions")
    missing = unnamed(pad)
    if missing:
        fail("the keypad: controls without a name: " + ", ".join(missing))
    # Exit closes it.
    exit_button = next(pad.getChildAtIndex(i) for i in range(pad.childCount)
                       if pad.getChildAtIndex(i).name == "Close keypad")
    exit_button.queryAction().doAction(0)
    if not wait_until(lambda: len(top_levels(app)) == before, 10):
        fail("the keypad's Close keypad button left it open")


def main():
    global PID, WINDOW
    PID = int(sys.argv[1])
    WINDOW = sys.argv[2]
    with open(sys.argv[3], encoding="utf-8") as f:
        expected = [line.rstrip("\n").ljust(COLS)[:COLS] for line in f][:ROWS]

    for kind in ("object:text-changed", "object:text-caret-moved", "object:property-change:accessible-name",
                 "object:state-changed:showing"):
        pyatspi.Registry.registerEventListener(on_event, kind)

    app = wait_until(lambda: application(PID), 20)
    if app is None:
        fail(f"no application of process {PID} on the AT-SPI bus")
        return 1
    terminal = wait_until(lambda: find(app, lambda o: role(o) == "terminal"), 10)
    if terminal is None:
        fail("no object of role terminal")
        return 1
    if not wait_until(lambda: "Sign On" in full_text(terminal), 10):
        fail("the sign-on panel never reached the terminal's text")
        return 1
    if "Text" not in pyatspi.listInterfaces(terminal):
        fail(f"the terminal has no Text interface: {pyatspi.listInterfaces(terminal)}")
    if not terminal.name.startswith("corvane"):
        fail(f"the terminal's name is the caption: got {terminal.name!r}")
    if "Ctrl+Shift+M" not in (terminal.description or ""):
        fail(f"the terminal's description names the message-line key: {terminal.description!r}")

    check_screen_text(terminal, expected)
    check_caret(terminal)
    check_menus(app)
    check_dialog(app, "the connect dialog", ("alt+f", "c"))
    check_dialog(app, "the key map dialog", ("alt+o", "k"))
    check_dialog(app, "the screen options", ("alt+o", "s"))
    check_dialog(app, "the auto refresh dialog", ("ctrl+r",))
    # The About box is a text and its OK button, which has the focus.
    check_dialog(app, "the About box", ("alt+h", "a"), one_control=True)
    check_keypad(app)
    check_menu_events(terminal)
    check_message_line(terminal)
    return len(failures)


if __name__ == "__main__":
    sys.exit(main())
