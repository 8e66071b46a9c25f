#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

// The record header every 5250 record carries, both ways: the logical length (the whole record
// before FF doubling, without IAC EOR), the General Data Stream type 12 A0, two reserved bytes, the
// variable header (its length, 04, two flag bytes and the opcode), then the data.
namespace tn5250::gds {

inline constexpr uint8_t TypeHigh = 0x12, TypeLow = 0xA0;
inline constexpr int HeaderSize = 10;

// The first flag byte.
namespace flag {
inline constexpr uint8_t Error = 0x80;         // a negative response code follows the header
inline constexpr uint8_t Attention = 0x40;     // the Attention key
inline constexpr uint8_t SystemRequest = 0x04; // the System request key
inline constexpr uint8_t TestRequest = 0x02;
inline constexpr uint8_t Help = 0x01; // Help in an error state: the error code follows
} // namespace flag

namespace opcode {
inline constexpr uint8_t NoOperation = 0x00;
inline constexpr uint8_t Invite = 0x01;
inline constexpr uint8_t OutputOnly = 0x02;
inline constexpr uint8_t PutGet = 0x03;
inline constexpr uint8_t SaveScreen = 0x04;
inline constexpr uint8_t RestoreScreen = 0x05;
inline constexpr uint8_t ReadImmediate = 0x06;
inline constexpr uint8_t ReadScreen = 0x08;
inline constexpr uint8_t CancelInvite = 0x0A;
inline constexpr uint8_t MessageLightOn = 0x0B;
inline constexpr uint8_t MessageLightOff = 0x0C;
} // namespace opcode

struct Header {
    int length = 0;    // the logical length the header states
    uint8_t flags = 0; // the first flag byte
    uint8_t opcode = 0;
    int dataOffset = 0; // where the data starts in the record
};

// The header of a record, or nothing when the bytes are too short for one, the type is not 12 A0,
// or the variable header runs past the record. A stated length that differs from the record's is
// not refused here: the caller decides (the data is taken as far as the record goes).
std::optional<Header> parseHeader(const uint8_t* record, std::size_t size);
inline std::optional<Header> parseHeader(const QByteArray& record) {
    return parseHeader(reinterpret_cast<const uint8_t*>(record.constData()),
                       static_cast<std::size_t>(record.size()));
}

// A whole record: the header with its length filled in, then `data`.
QByteArray makeRecord(uint8_t opcode, uint8_t flags, const QByteArray& data = {});

} // namespace tn5250::gds
