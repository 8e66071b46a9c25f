#pragma once

#include "common/bytes.h"
#include "session/host_port.h"
#include "transport/send_source.h"
#include "window/selection.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The system clipboard as plain text. The application plugs in Qt's clipboard; tests keep the
// text in memory.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    // The clipboard's text, empty when it holds none.
    virtual QString text() const = 0;
    // The same as UTF-8, as the clipboard's owner sent it: a long paste is then never held as
    // UTF-16 whole (twice its size).
    virtual QByteArray textUtf8() const { return text().toUtf8(); }
    virtual void setText(const QString& text) = 0;
    // The X11 primary selection's text (what another program, or a drag here, last selected),
    // empty when there is none or the platform has no primary selection.
    virtual QString selectionText() const = 0;
    virtual QByteArray selectionTextUtf8() const { return selectionText().toUtf8(); }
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
// line end or a key of its own. A paste itself never holds such a character: it is refused first.
QByteArray pasteBytes(const QString& text);

// A paste on its way: the clipboard's UTF-8 text turned into what pasteBytes makes, a piece at a
// time as the socket takes it, so a long paste neither holds the window nor lies in memory twice.
class PasteSource : public SendSource {
public:
    // `utf8` has passed the check: every one of its `characters` has a Windows-1252 byte.
    PasteSource(QByteArray utf8, qsizetype characters);
    qsizetype remaining() const override { return remaining_; }
    QByteArray take(qsizetype atMost) override;

private:
    QByteArray utf8_;
    qsizetype offset_ = 0;
    qsizetype remaining_;
};

// The box of a paste refused because of `character`.
QString pasteRefusedText(const bytes::UnsendableCharacter& character);
// Sends UTF-8 clipboard text as a paste: nothing when it is empty; when a character of it has no
// Windows-1252 byte, nothing at all, and the box text that says which is returned. `beforeSend`,
// when given, hears the bytes just before they go (the macro recorder).
std::optional<QString> pasteUtf8(const QByteArray& utf8, HostPort& host,
                                 const std::function<void(const QByteArray&)>& beforeSend = {});

// Edit > "&Copy ": the selected rows as text. With nothing selected nothing happens; a selection
// that yields no lines (its end above its anchor) leaves the clipboard as it is too, rather than
// emptying it for nothing.
void copySelectionAsText(const Selection& selection, ClipboardPort& clipboard);
// Edit > "&Paste": the clipboard's text, checked whole, then converted and sent as the socket
// takes it, behind everything sent before and before everything sent after. The box text when it
// was refused.
std::optional<QString> pasteClipboard(const ClipboardPort& clipboard, HostPort& host,
                                      const std::function<void(const QByteArray&)>& beforeSend = {});
// A middle click: the primary selection's text, by the same rule as Paste.
std::optional<QString> pastePrimarySelection(const ClipboardPort& clipboard, HostPort& host,
                                             const std::function<void(const QByteArray&)>& beforeSend = {});
