// The mouse and the clipboard are outside input: whatever the pointer positions (far outside the
// view included) and whatever the clipboard holds, the selection, the hotspots and paste must stay
// on the screen and keep their rules.
//
// Input: a screen text (the first 1920 bytes, fewer leave cells never written), then events of 9
// bytes each: a kind (press, move, release, select all, clear) and a column and a row as 32-bit
// integers. The bytes after the last whole event, as UTF-16, are the clipboard's text.
#include "common/bytes.h"
#include "fuzz/fuzz_support.h"
#include "session/host_port.h"
#include "terminal/screen_buffer.h"
#include "window/clipboard.h"
#include "window/hotspots.h"
#include "window/selection.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>

namespace {

class NullHost : public HostPort {
public:
    void SendString(const QByteArray& bytes) override { sent += bytes; }
    void ProcessWindowsMessages() override {}
    void MoveCursor() override {}
    void moveCursorTo(int, int) override {}
    int64_t lastReceiveMs() const override { return 0; }
    void resetLastReceive() override {}
    void showStatusLine() override {}
    void setStatusMark(const QByteArray&) override {}
    QByteArray sent;
};

class MemoryClipboard : public ClipboardPort {
public:
    QString text() const override { return clip; }
    void setText(const QString& t) override { clip = t; }
    QString selectionText() const override { return clip; }
    void setSelectionText(const QString&) override {}
    QString clip;
};

int32_t readInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t cells = ScreenBuffer::Rows * ScreenBuffer::Cols;
    ScreenBuffer screen;
    const size_t textSize = std::min(size, cells);
    for (size_t i = 0; i < textSize; ++i)
        screen.put(static_cast<int>(i % ScreenBuffer::Cols), static_cast<int>(i / ScreenBuffer::Cols),
                   static_cast<char>(data[i]), 0);
    NullHost host;
    Selection sel(screen, host);
    Hotspots hotspots;
    size_t at = textSize;
    bool allMarked = false; // Select all since the last clearing
    for (; at + 9 <= size; at += 9) {
        const int col = readInt(data + at + 1), row = readInt(data + at + 5);
        switch (data[at] % 6) {
        case 0:
            sel.press(col, row);
            allMarked = false;
            break;
        case 1:
            sel.move(col, row);
            break;
        case 2:
            if (!sel.release(col, row)) {
                const QByteArray word = Hotspots::wordAt(screen, col, row);
                FUZZ_CHECK(word.size() <= ScreenBuffer::Cols);
                hotspots.click(screen, host);
            }
            break;
        case 3:
            sel.selectAll();
            allMarked = true;
            break;
        case 4:
            sel.ClearSel();
            allMarked = false;
            break;
        default:
            hotspots.toggle();
            break;
        }
        FUZZ_CHECK(ScreenBuffer::inRange(sel.SelAnchorCol, sel.SelAnchorRow));
        FUZZ_CHECK(ScreenBuffer::inRange(sel.SelEndCol, sel.SelEndRow));
        // Without Select all, nothing is marked outside the drag's rectangle.
        if (!allMarked)
            for (int r = 0; r < ScreenBuffer::Rows; ++r)
                for (int c = 0; c < ScreenBuffer::Cols; ++c)
                    if (screen.selected(c, r))
                        FUZZ_CHECK(sel.SelectionActive && r >= sel.SelAnchorRow && c >= sel.SelAnchorCol &&
                                   (r <= sel.SelEndRow || r == sel.SelAnchorRow) &&
                                   (c <= sel.SelEndCol || c == sel.SelAnchorCol));
        if (const std::optional<QByteArray> text = sel.copyText())
            FUZZ_CHECK(text->size() <= ScreenBuffer::Rows * (ScreenBuffer::Cols + 2));
    }

    MemoryClipboard clipboard;
    const size_t rest = (size - at) / 2;
    clipboard.clip = QString(reinterpret_cast<const QChar*>(data + at), static_cast<qsizetype>(rest));
    host.sent.clear();
    // A paste goes out whole, one byte a character, or, when a character of it has no
    // Windows-1252 byte, not at all, with the box text that names it.
    // The clipboard hands its text over as UTF-8 (a lone surrogate of the fuzzed text is then a
    // replacement character): the paste's check, a block at a time, must agree with a check of
    // the whole text.
    const QString pasted = QString::fromUtf8(clipboard.textUtf8());
    const std::optional<QString> refused = pasteClipboard(clipboard, host);
    FUZZ_CHECK(refused.has_value() == bytes::firstUnsendable(pasted).has_value());
    if (refused)
        FUZZ_CHECK(host.sent.isEmpty());
    else
        FUZZ_CHECK(host.sent.size() == pasted.toUcs4().size());
    for (char ch : host.sent)
        FUZZ_CHECK(static_cast<unsigned char>(ch) >= 0x20);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    QByteArray screen = " F3=Exit  1. User tasks  X1F  more...";
    screen += QByteArray(ScreenBuffer::Rows * ScreenBuffer::Cols - screen.size(), 'a');
    auto event = [](char kind, int32_t col, int32_t row) {
        QByteArray e(1, kind);
        e.append(reinterpret_cast<const char*>(&col), 4).append(reinterpret_cast<const char*>(&row), 4);
        return e;
    };
    return {
        screen + event(0, 10, 2) + event(1, 20, 4) + event(2, 20, 4) + QByteArray("a\0\r\0\n\0b\0", 8),
        screen + event(0, 80, 24) + event(1, -5, -5) + event(2, 5, 0),
        QByteArray("F3") + event(0, 2147483647, -2147483647 - 1) + event(1, 3, 3) + event(3, 0, 0) +
            event(2, 100000, 24),
    };
}
