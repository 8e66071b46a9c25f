#pragma once

#include "session/host_port.h"
#include "window/selection.h"

#include <QByteArray>
#include <QString>

// The system clipboard as plain text. The application plugs in Qt's clipboard; tests keep the
// text in memory.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    // The clipboard's text, empty when it holds none.
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    // The X11 primary selection's text (what another program, or a drag here, last selected),
    // empty when there is none or the platform has no primary selection.
    virtual QString selectionText() const = 0;
    // The X11 primary selection, which a middle click pastes elsewhere; a platform without one
    // ignores it.
    virtual void setSelectionText(const QString& text) = 0;
};

// Text on the clipboard and the primary selection of this desktop ends its lines with LF alone.
inline constexpr char ClipboardLineEnd[] = "\n";

// Screen bytes to clipboard text: the screen's Windows-1252 bytes as characters.
QString clipboardText(const QByteArray& screenBytes);
// Clipboard text to what Paste sends: Windows-1252 bytes, "?" for a character it cannot hold, and
// every byte below 20 hex (CR, LF and TAB included) a blank, so a pasted text never carries a
// line end or a key of its own.
QByteArray pasteBytes(const QString& text);

// Edit > "&Copy ": the selected rows as text. With nothing selected nothing happens; a selection
// that yields no lines (its end above its anchor) leaves the clipboard as it is too, rather than
// emptying it for nothing.
void copySelectionAsText(const Selection& selection, ClipboardPort& clipboard);
// Edit > "&Paste": the clipboard's text, converted, in one SendString however long it is.
void pasteClipboard(const ClipboardPort& clipboard, HostPort& host);
// A middle click: the primary selection's text, by the same rule as Paste.
void pastePrimarySelection(const ClipboardPort& clipboard, HostPort& host);
