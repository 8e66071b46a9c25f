#pragma once

class QWidget;

// Whether a window manager looks after the windows on the desktop of `window` (a shown or
// created top-level widget). Only the X Window System can run without one, and there the test is
// the manager's own announcement: the root window's _NET_SUPPORTING_WM_CHECK names a window that
// names itself the same way. Other platforms always place their windows: true.
bool windowManagerRuns(const QWidget& window);

// A maximised window is maximised by the window manager. A thin client running one program on a
// bare X server has none, and the window would keep its restored size in a corner of the screen:
// then the window takes the screen's available area itself. Nothing happens to a window that is
// not maximised, or where a window manager runs. True when the window took the area.
bool fillScreenWithoutWindowManager(QWidget& window);
