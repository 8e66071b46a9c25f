#include "tn5250/inbound_record.h"

#include "tn5250/gds_record.h"

namespace tn5250 {

namespace {

constexpr uint8_t SetBufferAddress = 0x11;

void appendField(QByteArray& out, const Display5250& display, const Field& f, bool keepNulls) {
    out.append(static_cast<char>(SetBufferAddress));
    out.append(static_cast<char>(display.rowOf(f.start) + 1));
    out.append(static_cast<char>(display.colOf(f.start) + 1));
    int last = f.end(); // one past the last position sent
    bool negative = false;
    if (f.signedNumeric() && f.length > 0) {
        // The sign position is the field's last one: not sent, it marks the last digit instead.
        --last;
        negative = display.at(last) == ebcdic::Minus;
    }
    while (last > f.start && display.at(last - 1) == ebcdic::Null)
        --last;
    const int from = static_cast<int>(out.size());
    for (int a = f.start; a < last; ++a) {
        const uint8_t b = display.at(a);
        out.append(static_cast<char>(b == ebcdic::Null && !keepNulls ? ebcdic::Space : b));
    }
    if (negative && out.size() > from) {
        // The zone of the last digit becomes D: F5 (5) is sent as D5 (-5).
        const auto lastDigit = static_cast<uint8_t>(out[out.size() - 1]);
        if (ebcdic::isDigit(lastDigit))
            out[out.size() - 1] = static_cast<char>(0xD0 | (lastDigit & 0x0F));
    }
}

} // namespace

QByteArray readAnswerData(const Display5250& display, uint8_t aidCode, PendingRead read) {
    QByteArray out;
    const int cursor = display.valid(display.cursor) ? display.cursor : 0;
    out.append(static_cast<char>(display.rowOf(cursor) + 1));
    out.append(static_cast<char>(display.colOf(cursor) + 1));
    out.append(static_cast<char>(aidCode));
    if (aid::sendsNoFields(aidCode))
        return out;
    // Read input fields with no field changed sends only the cursor and the AID; so does an
    // immediate read while the master MDT is off.
    if (read == PendingRead::InputFields && !display.masterModified)
        return out;
    const bool keepNulls = read == PendingRead::ModifiedAlternate;
    for (const Field& f : display.fields) {
        if (!f.isInput())
            continue;
        const bool wanted = read == PendingRead::InputFields ? !(f.formatWord & ffw::Bypass) : f.modified();
        if (wanted)
            appendField(out, display, f, keepNulls);
    }
    return out;
}

QByteArray readAnswerRecord(const Display5250& display, uint8_t aidCode, PendingRead read) {
    return gds::makeRecord(gds::opcode::NoOperation, 0, readAnswerData(display, aidCode, read));
}

QByteArray systemRequestRecord() {
    return gds::makeRecord(gds::opcode::NoOperation, gds::flag::SystemRequest);
}

QByteArray attentionRecord() {
    return gds::makeRecord(gds::opcode::NoOperation, gds::flag::Attention);
}

QByteArray helpInErrorRecord(uint16_t errorCode) {
    // Four decimal digits, two to a byte.
    const int code = errorCode % 10000;
    QByteArray data;
    data.append(static_cast<char>(((code / 1000) << 4) | ((code / 100) % 10)));
    data.append(static_cast<char>((((code / 10) % 10) << 4) | (code % 10)));
    return gds::makeRecord(gds::opcode::NoOperation, gds::flag::Help, data);
}

} // namespace tn5250
