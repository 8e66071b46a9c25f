#include "tn5250/terminal_5250.h"

#include "tn5250/gds_record.h"
#include "tn5250/inbound_record.h"
#include "tn5250/screen_projection.h"

namespace tn5250 {

namespace {

// A record whose data holds what the operator typed: an answer to a read with fields in it, or a
// saved screen image.
bool carriesFields(const QByteArray& record) {
    const std::optional<gds::Header> h = gds::parseHeader(record);
    if (!h)
        return false;
    if (h->opcode == gds::opcode::SaveScreen || h->opcode == gds::opcode::ReadScreen)
        return true;
    // Cursor (2 bytes) and AID: anything after them is field data, except a Query Reply's.
    const int data = static_cast<int>(record.size()) - h->dataOffset;
    return data > 3 && static_cast<uint8_t>(record[h->dataOffset + 2]) != aid::QueryReply;
}

} // namespace

Terminal5250::Terminal5250(ScreenBuffer& screen, std::shared_ptr<const CodePage> page)
    : screen_(screen), page_(std::move(page)) {
    show();
}

void Terminal5250::receiveRecord(const QByteArray& record, std::vector<Outbound>& replies) {
    std::vector<QByteArray> out;
    stream_.receiveRecord(record, out);
    for (QByteArray& r : out) {
        const bool fields = carriesFields(r);
        replies.push_back({std::move(r), fields});
    }
    show();
}

Terminal5250::KeyResult Terminal5250::keyBytes(const QByteArray& bytes) {
    KeyResult result;
    std::vector<KeyStep> steps = decodeKeyBytes(bytes);
    // The keypad and the hotspots put Cursor up, Cursor down after an attention key: the host's
    // VT100 mode reads that pair as the signal to read the screen. A 5250 key needs no signal, and
    // the pair would move the cursor (or be refused once an AID has locked the keyboard).
    const std::size_t n = steps.size();
    if (n >= 3 && bytes.endsWith("\033[A\033[B") && steps[n - 2] == KeyStep::ofKey(OperatorKey::Up) &&
        steps[n - 1] == KeyStep::ofKey(OperatorKey::Down) && steps[n - 3].isKey() &&
        steps[n - 3].key != OperatorKey::Up && steps[n - 3].key != OperatorKey::Down)
        steps.resize(n - 2);
    apply(steps, result);
    show();
    return result;
}

Terminal5250::KeyResult Terminal5250::typeText(const QByteArray& windows1252) {
    // The same language: typed text holds no escape sequence a person meant as a key, and a CR or
    // a TAB in it is the Enter or the Tab the user would press.
    return keyBytes(windows1252);
}

void Terminal5250::apply(const std::vector<KeyStep>& steps, KeyResult& result) {
    for (const KeyStep& step : steps) {
        OperatorKeyboard::Outcome outcome;
        if (step.isKey()) {
            outcome = keyboard_.press(step.key);
        } else {
            const std::optional<uint8_t> e = page_->fromWindows1252(step.character);
            if (!e || *e == ebcdic::Null) {
                result.refused = true;
                result.status = "Character not in the host's code page";
                return;
            }
            outcome = keyboard_.type(*e);
        }
        if (!outcome.record.isEmpty())
            result.records.push_back({outcome.record, carriesFields(outcome.record)});
        if (outcome.refused) {
            result.refused = true;
            result.status = outcome.status;
            return;
        }
    }
}

void Terminal5250::moveCursorTo(int col, int row) {
    if (col < 0 || row < 0 || col >= display_.cols() || row >= display_.rows())
        return;
    keyboard_.moveCursorTo(row * display_.cols() + col);
    show();
}

QByteArray Terminal5250::statusMark() const {
    QByteArray mark;
    switch (display_.lock) {
    case KeyboardLock::None:
        break;
    case KeyboardLock::Host:
        mark += " X II";
        break;
    case KeyboardLock::Error:
        mark += " X ERR";
        break;
    }
    if (display_.insertMode)
        mark += " INS";
    if (display_.messageWaiting)
        mark += " MW";
    return mark;
}

QByteArray Terminal5250::statusRow(const QByteArray& deviceName) const {
    QByteArray row;
    const auto add = [&](const QByteArray& part) {
        if (!row.isEmpty())
            row += "   ";
        row += part;
    };
    switch (display_.lock) {
    case KeyboardLock::None:
        break;
    case KeyboardLock::Host:
        add(display_.awaitingHost ? "X SYSTEM  Waiting for the host" : "X II  Input inhibited");
        break;
    case KeyboardLock::Error:
        add(display_.errorCode != 0
                ? "X ERR " + QByteArray::number(display_.errorCode).rightJustified(4, '0') +
                      "  Press Error reset"
                : QByteArray("X ERR  Press Error reset"));
        break;
    }
    if (display_.insertMode)
        add("INS Insert");
    if (display_.messageWaiting)
        add("MW Message waiting");
    if (!deviceName.isEmpty())
        add(deviceName);
    add(QByteArray::number(display_.rowOf(display_.cursor) + 1).rightJustified(2, '0') + '/' +
        QByteArray::number(display_.colOf(display_.cursor) + 1).rightJustified(2, '0'));
    return row;
}

void Terminal5250::showAll() {
    display_.markAllChanged();
    show();
}

void Terminal5250::show() {
    projectDisplay(display_, *page_, screen_);
}

} // namespace tn5250
