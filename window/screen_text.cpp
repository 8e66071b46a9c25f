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
    for (int col = 0; col < screen.cols(); ++col) {
        const ScreenBuffer::Cell& c = screen.cell(col, row);
        out.append(c.written ? readable[c.ch] : ' ');
    }
}

QByteArray blankText(const Layout& layout) {
    QByteArray out;
    out.reserve(layout.length());
    for (int row = 0; row < layout.rows; ++row)
        out.append(QByteArray(layout.cols, ' ')).append('\n');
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
    const QByteArray line = spoken(rowBytes(screen, screen.rows() - 1));
    return line.isEmpty() ? QByteArray("Message line blank") : "Message line: " + line;
}

QByteArray cursorReading(const ScreenBuffer& screen) {
    const Position at = layoutOf(screen).positionOf(caretOffset(screen));
    return "Row " + bytes::decimal(at.row + 1) + ", column " + bytes::decimal(at.col + 1);
}

Position positionOf(int offset) {
    return Layout{}.positionOf(offset);
}

Position Layout::positionOf(int offset) const {
    offset = std::clamp(offset, 0, length() - 1);
    return {offset % lineLength(), offset / lineLength()};
}

QByteArray screenBytes(const ScreenBuffer& screen) {
    QByteArray out;
    out.reserve(layoutOf(screen).length());
    for (int row = 0; row < screen.rows(); ++row) {
        appendRow(out, screen, row);
        out.append('\n');
    }
    return out;
}

QByteArray rowBytes(const ScreenBuffer& screen, int row) {
    QByteArray out;
    if (row < 0 || row >= screen.rows())
        return out;
    out.reserve(screen.cols());
    appendRow(out, screen, row);
    return out;
}

int caretOffset(const ScreenBuffer& screen) {
    const Layout layout = layoutOf(screen);
    if (screen.contains(screen.ShownCursorCol, screen.ShownCursorRow))
        return layout.offsetOf(screen.ShownCursorCol, screen.ShownCursorRow);
    const int col = std::clamp(screen.CursorCol, 0, screen.cols() - 1);
    const int row = std::clamp(screen.CursorRow, 0, screen.rows() - 1);
    return layout.offsetOf(col, row);
}

void Tracker::reset(const ScreenBuffer& screen) {
    text_ = screenBytes(screen);
    layout_ = layoutOf(screen);
    caret_ = caretOffset(screen);
}

Changes Tracker::update(const ScreenBuffer& screen) {
    Changes changes;
    // Before the first look the text is a blank screen, so the first look tells all of it.
    if (text_.isEmpty())
        text_ = blankText(layout_);
    const Layout layout = layoutOf(screen);
    const bool resized = layout != layout_;
    QByteArray now = screenBytes(screen);
    const char* a = text_.constData();
    const char* b = now.constData();
    const int length = layout.length();
    if (resized) {
        // A new size moves every offset: the whole text is replaced.
        changes.replaced.emplace(0, length - 1);
        changes.oldText = text_;
        changes.newText = now;
    } else {
        int first = 0;
        while (first < length && a[first] == b[first])
            ++first;
        if (first < length) {
            int last = length - 1;
            while (last > first && a[last] == b[last])
                --last;
            changes.replaced.emplace(first, last);
            changes.oldText = text_.mid(first, last - first + 1);
            changes.newText = now.mid(first, last - first + 1);
        }
    }
    const int caret = caretOffset(screen);
    const int caretRow = layout.positionOf(caret).row;
    auto rowChanged = [&](int row) {
        const int start = layout.offsetOf(0, row);
        return resized || !std::equal(a + start, a + start + layout.cols, b + start);
    };
    auto spokenRow = [&](int row) -> std::optional<QByteArray> {
        QByteArray text = spoken(now.mid(layout.offsetOf(0, row), layout.cols));
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };
    if (caretRow != 0 && rowChanged(0))
        changes.title = spokenRow(0);
    if (resized || caretRow != layout_.positionOf(caret_).row)
        changes.cursorLine = spokenRow(caretRow);
    if (caretRow != layout.messageRow() && rowChanged(layout.messageRow()))
        changes.message = spokenRow(layout.messageRow());
    if (resized || caret != caret_)
        changes.caret = caret;
    caret_ = caret;
    layout_ = layout;
    text_ = std::move(now);
    return changes;
}

} // namespace screentext
