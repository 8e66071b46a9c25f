#pragma once

#include <QByteArray>

#include <optional>

// Reads an X11 selection (the clipboard or the primary selection) as UTF8_STRING, over an X
// connection of its own, into one byte array: the owner's bytes as they came, large ones in
// pieces (INCR) included. Qt's own clipboard hands text over only as UTF-16 made from those bytes,
// so a long paste would lie in memory three times over (the bytes, the UTF-16, the bytes again).
//
// It waits for the owner, at most `limitMs` for each answer, as Qt's clipboard does: the owner
// must not be this program (its answers come from the event loop that waits here). nullopt when
// there is no X display, no owner, an owner that offers no UTF8_STRING, or no answer in time:
// the caller then asks Qt.
std::optional<QByteArray> readX11Selection(bool primary, int limitMs = 5000);
