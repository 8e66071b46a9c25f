// Telnet negotiation from the host is outside input: whatever it sends, split into passes however
// the fuzzer likes, the protocol must never crash, keep its replies bounded, and hand the
// interpreter only data (an unescaped negotiation never leaks into the data bytes).
#include "fuzz/fuzz_support.h"
#include "transport/telnet_protocol.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the pass length (1 to 256), the rest is the stream.
    if (size < 1)
        return 0;
    const int pass = data[0] + 1;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);

    TelnetProtocol split, whole;
    QByteArray splitData, splitReplies, wholeData, wholeReplies;
    for (int at = 0; at < length; at += pass)
        split.receive(stream + at, std::min(pass, length - at), splitData, splitReplies);
    whole.receive(stream, length, wholeData, wholeReplies);

    // The passes do not change the outcome.
    FUZZ_CHECK(splitData == wholeData);
    FUZZ_CHECK(splitReplies == wholeReplies);
    // Data bytes are at most the stream's, and a stream without IAC is its own data, but for the
    // NUL that pads a CR (RFC 854's CR NUL).
    FUZZ_CHECK(wholeData.size() <= length);
    if (!QByteArray(stream, length).contains('\xff')) {
        QByteArray expected;
        bool afterCr = false;
        for (int i = 0; i < length; ++i) {
            if (!(afterCr && stream[i] == '\0'))
                expected.append(stream[i]);
            afterCr = stream[i] == '\r';
        }
        FUZZ_CHECK(wholeData == expected);
    }
    // An option is answered only when its state changes, so never with more than the three bytes
    // of the command that changed it; the terminal-type replies are capped.
    const qsizetype isReply = 4 + 5 + 2; // IAC SB TTYPE IS "VT100" IAC SE
    FUZZ_CHECK(wholeReplies.size() <= length + TelnetProtocol::MaxTerminalTypeReplies * isReply);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    return {
        QByteArray("\x00\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\x18\x1b[2JSign On", 22),
        QByteArray("\x03\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x27\xff\xff", 16),
        QByteArray("\x00\xff\xfa\x27\x01USER\xff\xff\xff\xf0ok\xff", 14),
        // A CR's padding NUL, and a NUL after the padding that is data again.
        QByteArray("\xff\x0c\x00\x00\x00\x00\x00\x0d\x0d\x00\x00\x80\x6f", 13),
    };
}
