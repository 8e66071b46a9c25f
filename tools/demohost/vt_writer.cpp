#include "tools/demohost/vt_writer.h"

#include <algorithm>

namespace demohost {

void VtWriter::moveTo(int row, int col) {
    row_ = std::clamp(row, 0, Rows - 1);
    col_ = std::clamp(col, 0, Cols - 1);
    out_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(col_ + 1) + "H";
}

void VtWriter::sgr(int n) {
    out_ += "\x1b[" + std::to_string(n) + "m";
}

void VtWriter::setAttr(Attr attr) {
    if (attr == attr_)
        return;
    // The terminal adds renditions up, so anything but a change from normal starts with a reset.
    if (attr_ != Attr::Normal || attr == Attr::Normal)
        sgr(0);
    if (attr != Attr::Normal)
        sgr(static_cast<int>(attr));
    attr_ = attr;
}

void VtWriter::text(std::string_view s) {
    for (const char ch : s) {
        out_ += ch;
        if (col_ >= Cols - 1) {
            col_ = 0;
            row_ = row_ >= Rows - 1 ? 0 : row_ + 1;
        } else {
            ++col_;
        }
    }
}

void VtWriter::moveBy(int rows, int cols) {
    const auto wrap = [](int v, int size) { return ((v % size) + size) % size; };
    moveTo(wrap(row_ + rows, Rows), wrap(col_ + cols, Cols));
}

void VtWriter::clearScreen() {
    out_ += "\x1b[2J";
    attr_ = Attr::Normal;
}

void VtWriter::clearLine() {
    out_ += "\x1b[2K";
    attr_ = Attr::Normal;
}

void VtWriter::bell() {
    out_ += '\a';
}

void VtWriter::raw(std::string_view bytes) {
    out_ += bytes;
}

std::string VtWriter::take() {
    std::string out;
    out.swap(out_);
    return out;
}

} // namespace demohost
