#include "window/screen_text.h"

#include "common/bytes.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace screentext {

namespace {

// The byte a cell reads as: itself, or a blank for a byte the grid paints as background only.
const std::array<char, 256>& readableBytes() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            t[static_cast<size_t>(b)] = bytes::fromAnsi(c).category() == QChar::Other_Control ? ' ' : c;
        }
        return t;
    }();
    return table;
}

void appendRow(QByteArray& out, const ScreenBuffer& screen, int row) {
    const std::array<char, 256>& readable = readableBytes();
    for (int col = 0; col < ScreenBuffer::Cols; ++col) {
        const ScreenBuffer::Cell& c = screen.cell(col, row);
        out.append(c.written ? readable[c.ch] : ' ');
    }
}

QByteArray blankText() {
    QByteArray out;
    out.reserve(Length);
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        out.append(QByteArray(ScreenBuffer::Cols, ' ')).append('\n');
    return out;
}

} // namespace

QByteArray spoken(const QByteArray& row) {
    QByteArray out;
    out.reserve(row.size());
    bool blank = false;
    for (char c : bytes::trimmed(row)) {
        const bool isBlank = static_cast<unsigned char>(c) <= 0x20;
        if (isBlank && blank)
            continue;
        blank = isBlank;
        out.append(isBlank ? ' ' : c);
    }
    return out;
}

QByteArray Changes::announcement() const {
    QByteArray out;
    for (const std::optional<QByteArray>* part : {&title, &cursorLine, &message}) {
        if (!*part)
            continue;
        if (!out.isEmpty())
            out.append(". ");
        out.append(**part);
    }
    return out;
}

QByteArray messageLineReading(const ScreenBuffer& screen) {
    const QByteArray line = spoken(rowBytes(screen, MessageRow));
    return line.isEmpty() ? QByteArray("Message line blank") : "Message line: " + line;
}

QByteArray cursorReading(const ScreenBuffer& screen) {
    const Position at = positionOf(caretOffset(screen));
    return "Row " + bytes::decimal(at.row + 1) + ", column " + bytes::decimal(at.col + 1);
}

Position positionOf(int offset) {
    offset = std::clamp(offset, 0, Length - 1);
    return {offset % LineLength, offset / LineLength};
}

QByteArray screenBytes(const ScreenBuffer& screen) {
    QByteArray out;
    out.reserve(Length);
    for (int row = 0; row < ScreenBuffer::Rows; ++row) {
        appendRow(out, screen, row);
        out.append('\n');
    }
    return out;
}

QByteArray rowBytes(const ScreenBuffer& screen, int row) {
    QByteArray out;
    if (row < 0 || row >= ScreenBuffer::Rows)
        return out;
    out.reserve(ScreenBuffer::Cols);
    appendRow(out, screen, row);
    return out;
}

int caretOffset(const ScreenBuffer& screen) {
    if (ScreenBuffer::inRange(screen.ShownCursorCol, screen.ShownCursorRow))
        return offsetOf(screen.ShownCursorCol, screen.ShownCursorRow);
    const int col = std::clamp(screen.CursorCol, 0, ScreenBuffer::Cols - 1);
    const int row = std::clamp(screen.CursorRow, 0, ScreenBuffer::Rows - 1);
    return offsetOf(col, row);
}

void Tracker::reset(const ScreenBuffer& screen) {
    text_ = screenBytes(screen);
    caret_ = caretOffset(screen);
}

Changes Tracker::update(const ScreenBuffer& screen) {
    Changes changes;
    // Before the first look the text is a blank screen, so the first look tells all of it.
    if (text_.isEmpty())
        text_ = blankText();
    QByteArray now = screenBytes(screen);
    const char* a = text_.constData();
    const char* b = now.constData();
    int first = 0;
    while (first < Length && a[first] == b[first])
        ++first;
    if (first < Length) {
        int last = Length - 1;
        while (last > first && a[last] == b[last])
            --last;
        changes.replaced.emplace(first, last);
        changes.oldText = text_.mid(first, last - first + 1);
        changes.newText = now.mid(first, last - first + 1);
    }
    const int caret = caretOffset(screen);
    const int caretRow = positionOf(caret).row;
    auto rowChanged = [&](int row) {
        const int start = offsetOf(0, row);
        return !std::equal(a + start, a + start + ScreenBuffer::Cols, b + start);
    };
    auto spokenRow = [&](int row) -> std::optional<QByteArray> {
        QByteArray text = spoken(now.mid(offsetOf(0, row), ScreenBuffer::Cols));
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };
    if (caretRow != 0 && rowChanged(0))
        changes.title = spokenRow(0);
    if (caretRow != positionOf(caret_).row)
        changes.cursorLine = spokenRow(caretRow);
    if (caretRow != MessageRow && rowChanged(MessageRow))
        changes.message = spokenRow(MessageRow);
    if (caret != caret_)
        changes.caret = caret;
    caret_ = caret;
    text_ = std::move(now);
    return changes;
}

} // namespace screentext
