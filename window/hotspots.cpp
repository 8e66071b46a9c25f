#include "window/hotspots.h"

#include "common/bytes.h"
#include "terminal/function_keys.h"

#include <algorithm>

namespace {

bool isWordByte(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z');
}

} // namespace

QByteArray Hotspots::wordAt(const ScreenBuffer& screen, int col, int row) {
    // ScreenBuffer::text reads an empty text outside the screen, so a click in the strip below
    // the last row finds no word however far the scans run. Columns beyond the strip read the
    // same as the strip, so the start is bounded before counting down from it.
    int c = std::clamp(col, -1, screen.cols());
    do {
        --c;
    } while (c >= 0 && screen.text(c, row) != " ");
    QByteArray word;
    for (++c; c < screen.cols(); ++c) {
        const QByteArray t = bytes::asciiUpper(screen.text(c, row));
        if (t.size() != 1 || !isWordByte(t[0]))
            break;
        word += t;
    }
    return word;
}

qint32 Hotspots::wordValue(const QByteArray& word) {
    // The word holds letters and digits only, so the general conversion sees no blank, sign or
    // "$": what it accepts is a decimal or an X / 0X hexadecimal word.
    return bytes::toIntDef(word, 0);
}

Hotspots::Plan Hotspots::plan(const ScreenBuffer& screen) const {
    if (HotspotsOn) {
        const QByteArray word = wordAt(screen, screen.TargetCol, screen.TargetRow);
        if (!word.isEmpty()) {
            if (!functionKeyBytes(word).isEmpty())
                return {Outcome::Key, word};
            if (wordValue(word) > 0)
                return {Outcome::Number, word};
        }
    }
    return {};
}

Hotspots::Outcome Hotspots::click(ScreenBuffer& screen, HostPort& host) const {
    const Plan p = plan(screen);
    switch (p.outcome) {
    case Outcome::Key:
        // Unlike a key on the keyboard, the key's bytes go alone, without Cursor up and down.
        host.sendFrom(SendOrigin::Hotspot, functionKeyBytes(p.word));
        host.setStatusMark(KeyMark);
        host.showStatusLine();
        break;
    case Outcome::Number:
        host.sendFrom(SendOrigin::Hotspot, p.word + '\r');
        host.setStatusMark(NumberMark);
        host.showStatusLine();
        break;
    case Outcome::CursorMoved:
        host.MoveCursor();
        break;
    }
    return p.outcome;
}

void Hotspots::toggle() {
    HotspotsOn = !HotspotsOn;
    caption_ = HotspotsOn ? OnCaption : OffCaption;
}
