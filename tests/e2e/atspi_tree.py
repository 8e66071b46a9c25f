"""Finding a running program and its widgets on the AT-SPI bus, as the e2e checks read them.

A widget that goes away while the tree is walked raises; such a branch counts as not found, so a
caller simply looks again."""

import pyatspi


def find(obj, predicate, depth=0):
    """The first object below OBJ (OBJ included, depth first) for which PREDICATE holds, or None."""
    if obj is None or depth > 30:
        return None
    try:
        if predicate(obj):
            return obj
        children = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
    except Exception:
        return None
    for child in children:
        found = find(child, predicate, depth + 1)
        if found is not None:
            return found
    return None


def application(pid):
    """The application of process PID on the desktop, or None while it is not (yet) there."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None
