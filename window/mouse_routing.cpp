#include "window/mouse_routing.h"

#include "terminal/function_keys.h"

namespace {

const QByteArray kUpDown("\x1b[A\x1b[B");

} // namespace

MouseRouting::MouseRouting(ScreenBuffer& screen, HostPort& host, Selection& selection, Hotspots& hotspots,
                           ClipboardPort& clipboard, EventPump& pump, const Clock& clock)
    : screen_(screen), host_(host), selection_(selection), hotspots_(hotspots), clipboard_(clipboard),
      clock_(clock), activationGuard_(pump) {}

void MouseRouting::windowReactivated() {
    // A second activation within the guard starts it again.
    activationGuard_.startAt(clock_.nowMs() + ActivationGuardMs, [] {});
}

void MouseRouting::mousePressed(ShiftFlags f, int col, int row) {
    if (activationGuarded())
        return;
    if (f == ssRight) {
        keypadClick_ = true;
        if (openKeypad)
            openKeypad();
        return;
    }
    keypadClick_ = false;
    selection_.press(col, row);
}

void MouseRouting::mouseMoved(ShiftFlags /*f*/, int col, int row) {
    selection_.move(col, row);
}

void MouseRouting::mouseReleased(int col, int row, ShiftFlags button) {
    if (keypadClick_) {
        keypadClick_ = false;
        selection_.Selecting = false;
        return;
    }
    if (selection_.release(col, row)) {
        // As X11 users expect, a finished drag is also the primary selection.
        if (const std::optional<QByteArray> text = selection_.copyText(ClipboardLineEnd);
            text && !text->isEmpty())
            clipboard_.setSelectionText(clipboardText(*text));
        return;
    }
    // A middle click pastes, as on every X11 terminal; a middle drag still selects.
    if (button == ssMiddle) {
        const auto heard = [this](const QByteArray& bytes) {
            if (pastingPrimary && !bytes.isEmpty())
                pastingPrimary(bytes);
        };
        if (const std::optional<QString> refused = pastePrimarySelection(clipboard_, host_, heard);
            refused && pasteRefused)
            pasteRefused(*refused);
        return;
    }
    if (clicking)
        clicking(hotspots_.plan(screen_));
    if (hotspots_.click(screen_, host_) == Hotspots::Outcome::CursorMoved)
        selection_.cursorMoved();
}

void MouseRouting::wheel(int notches) {
    // Each page is sent whole before the next: the count is a local, so a wheel event handled
    // while a page is being sent starts its own pages after this one.
    for (int i = 0; i < notches; ++i)
        sendPage("PAGEUP");
    for (int i = 0; i > notches; --i)
        sendPage("PAGEDOWN");
}

void MouseRouting::sendPage(const char* name) {
    // The attention-key form, as the keyboard sends it: the key, Cursor up, Cursor down, and the
    // input-inhibited mark until the host answers.
    if (paging)
        paging(name);
    host_.setStatusMark(Hotspots::KeyMark);
    host_.sendFrom(SendOrigin::Hotspot, functionKeyBytes(name) + kUpDown);
    host_.showStatusLine();
}
