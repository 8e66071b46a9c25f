#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The telnet side of the demo host's 5250 mode, written from RFC 1205 (sections 2-3), RFC 4777
// (sections 2-4) and RFC 1572 only, and kept apart from the terminal's own 5250 code on purpose: a
// fault there must not be hidden by the same fault here.
namespace demohost::tn5250 {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
                        EOR = 239;
constexpr unsigned char OptBinary = 0, OptSuppressGoAhead = 3, OptTerminalType = 24, OptEndOfRecord = 25,
                        OptNewEnviron = 39;

// Opcodes of the record header (RFC 1205 section 3).
constexpr unsigned char OpNoOperation = 0x00, OpInvite = 0x01, OpOutputOnly = 0x02, OpPutGet = 0x03,
                        OpCancelInvite = 0x0A;
// The first flag byte of the header.
constexpr unsigned char FlagError = 0x80, FlagAttention = 0x40, FlagSystemRequest = 0x04,
                        FlagTestRequest = 0x02, FlagHelpInError = 0x01;

// The record header: 6 fixed bytes, then the 4 of its variable header.
constexpr size_t HeaderLength = 10;
// The logical record length is 16 bits, so no record can be longer.
constexpr size_t MaxRecordLength = 0xFFFF;

// One 5250 record as sent with its header: length, 12A0, 0000, 04, flags, opcode, data; every FF
// doubled and IAC EOR after it (RFC 1205 section 3: the length counts the record before the
// doubling and without the IAC EOR).
std::string frame(unsigned char opcode, std::string_view data, unsigned char flags = 0);

// An inbound record after un-framing, its header checked.
struct Record {
    unsigned char flags = 0; // the first flag byte; the second is reserved
    unsigned char opcode = 0;
    std::string data; // what follows the header
};
// Reads the header of an un-framed record: false, with the reason in `error`, when the length
// field does not match, the record type is not 12A0 or the variable header is not 4 bytes.
bool parseRecord(std::string_view record, Record& out, std::string& error);

// Upper-case hexadecimal, two digits a byte, nothing between them: how the record log writes a record.
std::string hex(std::string_view bytes);

// The server side of a TN5250 connection as a current IBM i telnet server runs it (RFC 4777
// sections 2-3): DO NEW-ENVIRON and DO TERMINAL-TYPE bundled at the start; on WILL NEW-ENVIRON a
// SEND of USERVAR "IBMRSEED" with a seed, then VAR and USERVAR (everything); on WILL TERMINAL-TYPE
// a SEND; after an IS naming a 5250 display, DO and WILL END-OF-RECORD and BINARY. Options are
// answered by the rules of RFC 1143, so no answer is ever repeated. Once both options are agreed
// both ways the byte stream is records ended by IAC EOR, FF doubled.
class Negotiation {
public:
    // `seed`: the 8 bytes of the server seed sent with IBMRSEED.
    explicit Negotiation(std::string seed);

    // What goes to the client as soon as the connection is accepted.
    std::string opening() const;

    struct Input {
        std::string replies;              // negotiation to send back
        std::vector<std::string> records; // inbound records, un-framed (FF un-doubled, no IAC EOR)
        std::vector<std::string> notes;   // what the log should say about the client's answers
        bool started = false;             // the 5250 session can begin now
        // Not empty: the client cannot have a 5250 session; send this text and close.
        std::string refusal;
    };
    Input receive(std::string_view bytes);

    bool ready() const { return ready_; }
    const std::string& terminalType() const { return terminalType_; }
    // DEVNAME as the client sent it before the device was made; empty when it sent none.
    const std::string& deviceName() const { return deviceName_; }
    // Device names this host holds as taken: a DEVNAME among them is answered by a SEND of
    // USERVAR "DEVNAME" alone, the request for another name (RFC 4777 section 7), and the
    // session waits for one that is free; the same name twice in a row closes it, as IBM i does.
    void setDevicesInUse(std::vector<std::string> names) { devicesInUse_ = std::move(names); }

private:
    // An option's state on one side, as RFC 1143 has it (without the queue bit: this side never
    // changes its mind while a request is pending).
    enum class Q { No, Yes, WantNo, WantYes };
    struct Option {
        Q him = Q::No; // the client does it (WILL/WONT from the client)
        Q us = Q::No;  // this host does it (DO/DONT from the client)
    };
    enum class State { Data, Iac, Verb, Sub, SubIac };

    void command(unsigned char verb, unsigned char option, Input& in);
    void subnegotiation(Input& in);
    void environment(std::string_view sub, Input& in);
    void terminalTypeIs(const std::string& name, Input& in);
    void requestOptions(Input& in);
    void checkReady(Input& in);
    void refuse(const std::string& reason, Input& in);
    void recordByte(char ch, Input& in);
    void endOfRecord(Input& in);
    static bool acceptsHim(unsigned char option);
    static bool acceptsUs(unsigned char option);
    static bool required(unsigned char option);

    std::string seed_;
    Option options_[256];
    State state_ = State::Data;
    unsigned char verb_ = 0;
    std::string sub_;
    bool subTooLong_ = false;
    bool terminalTypeAsked_ = false;
    bool terminalTypeAccepted_ = false;
    bool optionsRequested_ = false;
    bool ready_ = false;
    bool refused_ = false;
    std::string terminalType_;
    std::string deviceName_;
    std::vector<std::string> devicesInUse_;
    std::string lastDeviceAsked_;     // the DEVNAME of the client's last answer
    bool deviceRetryPending_ = false; // a name was in use: no device until another comes
    std::string record_;
    bool recordTooLong_ = false;
};

} // namespace demohost::tn5250
