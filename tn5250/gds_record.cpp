#include "tn5250/gds_record.h"

namespace tn5250::gds {

std::optional<Header> parseHeader(const uint8_t* record, std::size_t size) {
    // The length, the type, the reserved bytes and the variable header's own length byte.
    if (record == nullptr || size < 7)
        return std::nullopt;
    if (record[2] != TypeHigh || record[3] != TypeLow)
        return std::nullopt;
    const std::size_t variableLength = record[6];
    // The variable header holds at least its length, the two flag bytes and the opcode.
    if (variableLength < 4 || 6 + variableLength > size)
        return std::nullopt;
    Header h;
    h.length = (record[0] << 8) | record[1];
    h.flags = record[7];
    h.opcode = record[9];
    h.dataOffset = static_cast<int>(6 + variableLength);
    return h;
}

QByteArray makeRecord(uint8_t opcode, uint8_t flags, const QByteArray& data) {
    QByteArray r;
    const int length = HeaderSize + static_cast<int>(data.size());
    r.reserve(length);
    r.append(static_cast<char>((length >> 8) & 0xFF));
    r.append(static_cast<char>(length & 0xFF));
    r.append(static_cast<char>(TypeHigh));
    r.append(static_cast<char>(TypeLow));
    r.append('\0');
    r.append('\0');
    r.append('\x04');
    r.append(static_cast<char>(flags));
    r.append('\0');
    r.append(static_cast<char>(opcode));
    r.append(data);
    return r;
}

} // namespace tn5250::gds
