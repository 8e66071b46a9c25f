// The 5250 records come from the host: whatever it sends, split into passes however the fuzzer
// likes, the framing must never crash, never keep a record longer than the 16-bit length field
// allows, hand out the same records however the passes fall, and read back exactly what
// frameRecord() frames.
#include "fuzz/fuzz_support.h"
#include "transport/telnet_protocol.h"

#include <algorithm>
#include <cstdint>

namespace {

// A byte string of a literal with NUL bytes in it, all of it but the closing NUL.
template <size_t N> QByteArray literal(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// What an IBM i server sends before its first record (RFC 4777 section 10.3).
const QByteArray Negotiation("\xff\xfd\x27\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\xff\xfd\x19\xff\xfb\x19"
                             "\xff\xfd\x00\xff\xfb\x00",
                             24);

TelnetProtocol startedProtocol(const QByteArray& deviceName) {
    TelnetProtocol telnet(Tn5250Options{"IBM-3179-2", deviceName});
    std::vector<QByteArray> records;
    QByteArray replies;
    telnet.receiveRecords(Negotiation.constData(), static_cast<int>(Negotiation.size()), records, replies);
    FUZZ_CHECK(telnet.tn5250Ready() && records.empty());
    return telnet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the pass length (1 to 128) and, with its top bit, whether the host
    // negotiates itself (the stream must then start the session) or has already. The second one
    // repeats the stream: once below F0 hex, else 64 times (F0) up to 1024 times (FF), so that
    // small inputs reach records too long to keep. The rest is the stream.
    if (size < 2)
        return 0;
    const int pass = (data[0] & 0x7f) + 1;
    const bool negotiated = (data[0] & 0x80) == 0;
    const int repeats = data[1] < 0xf0 ? 1 : (data[1] - 0xef) * 64;
    QByteArray input;
    // Only just past the longest record, so that the runs stay quick.
    for (int i = 0; i < repeats && input.size() <= TelnetProtocol::MaxRecord; ++i)
        input.append(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    const char* stream = input.constData();
    const int length = static_cast<int>(input.size());
    const QByteArray deviceName = "DSP01";

    TelnetProtocol split =
        negotiated ? startedProtocol(deviceName) : TelnetProtocol(Tn5250Options{"IBM-3179-2", deviceName});
    TelnetProtocol whole =
        negotiated ? startedProtocol(deviceName) : TelnetProtocol(Tn5250Options{"IBM-3179-2", deviceName});
    std::vector<QByteArray> splitRecords, wholeRecords;
    QByteArray splitReplies, wholeReplies;
    for (int at = 0; at < length; at += pass)
        split.receiveRecords(stream + at, std::min(pass, length - at), splitRecords, splitReplies);
    whole.receiveRecords(stream, length, wholeRecords, wholeReplies);

    // The passes do not change the outcome.
    FUZZ_CHECK(splitRecords == wholeRecords);
    FUZZ_CHECK(splitReplies == wholeReplies);
    FUZZ_CHECK(split.droppedRecords() == whole.droppedRecords());
    FUZZ_CHECK(split.earlyDataBytes() == whole.earlyDataBytes());

    // No record is longer than its length field can say, and together they are no more than the
    // stream's bytes.
    qint64 recordBytes = 0;
    for (const QByteArray& record : wholeRecords) {
        FUZZ_CHECK(record.size() <= TelnetProtocol::MaxRecord);
        recordBytes += record.size();
    }
    FUZZ_CHECK(recordBytes <= length);
    FUZZ_CHECK(whole.droppedRecords() <= length / (TelnetProtocol::MaxRecord + 1));

    // Each option is answered only when its state changes, so with at most the three bytes of the
    // command that changed it; terminal-type and NEW-ENVIRON answers are capped.
    const qsizetype typeReply = 4 + 10 + 2;           // IAC SB TTYPE IS "IBM-3179-2" IAC SE
    const qsizetype environReply = 5 + 7 + 1 + 5 + 2; // IAC SB ENV IS USERVAR "DEVNAME" VALUE ... IAC SE
    FUZZ_CHECK(wholeReplies.size() <= length + TelnetProtocol::MaxTerminalTypeReplies * typeReply +
                                          TelnetProtocol::MaxEnvironReplies * environReply);

    // What was read, framed again and read by a started session, is the same records.
    QByteArray framed;
    for (const QByteArray& record : wholeRecords)
        framed += TelnetProtocol::frameRecord(record);
    TelnetProtocol again = startedProtocol(QByteArray());
    std::vector<QByteArray> againRecords;
    QByteArray againReplies;
    again.receiveRecords(framed.constData(), static_cast<int>(framed.size()), againRecords, againReplies);
    FUZZ_CHECK(againRecords == wholeRecords);
    FUZZ_CHECK(againReplies.isEmpty() && again.droppedRecords() == 0);

    // And the stream itself, as one record, framed and read in passes, is itself, unless it is
    // longer than a record may be: then it is dropped.
    const QByteArray record(stream, length);
    const QByteArray one = TelnetProtocol::frameRecord(record);
    TelnetProtocol single = startedProtocol(QByteArray());
    std::vector<QByteArray> singleRecords;
    QByteArray singleReplies;
    for (qsizetype at = 0; at < one.size(); at += pass)
        single.receiveRecords(one.constData() + at,
                              static_cast<int>(std::min<qsizetype>(pass, one.size() - at)), singleRecords,
                              singleReplies);
    if (record.size() <= TelnetProtocol::MaxRecord)
        FUZZ_CHECK(singleRecords.size() == 1 && singleRecords[0] == record && single.droppedRecords() == 0);
    else
        FUZZ_CHECK(singleRecords.empty() && single.droppedRecords() == 1);
    FUZZ_CHECK(singleReplies.isEmpty());
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    return {
        // Negotiated already: a message-light record, one with doubled FF, an empty one.
        literal("\x00\x00\x00\x0a\x12\xa0\x00\x00\x04\x00\x00\x0b\xff\xef\x00\xff\xff\xff\xef\xff\xef"),
        // A record with commands inside it, a pass of 3.
        literal("\x02\x00"
                "ab\xff\xf1"
                "cd\xff\xfd\x03"
                "ef\xff\xfa\x18\x01\xff\xf0\xff\xef"),
        // The host negotiates: NEW-ENVIRON with a seed, the terminal type, EOR, BINARY, a record.
        literal(
            "\x80\x00\xff\xfd\x27\xff\xfd\x18\xff\xfa\x27\x01\x03IBMRSEED\xc4\x96\x67\x76\x9a\x23\xe3\x34\x00"
            "\x03\xff\xf0\xff\xfa\x18\x01\xff\xf0\xff\xfd\x19\xff\xfb\x19\xff\xfd\x00\xff\xfb\x00"
            "\x00\x0a\x12\xa0\x00\x00\x04\x00\x00\x0b\xff\xef"),
        // A VT100 host, seen by a 5250 session.
        literal("\x81\x00\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\xff\xfb\x01\x1b[2J\x1b[1;1HSign On\r\n"),
        // A record that never ends: 64 times 1100 bytes.
        QByteArray("\x00\xf0", 2) + QByteArray(1100, 'x'),
    };
}
