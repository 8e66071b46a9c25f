#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The telnet protocol (RFC 854, 855, 856, 858, 1091) between the connection and the interpreter,
// for hosts whose telnet server negotiates before it shows a VT100 full-screen session: bytes
// from the host in, data bytes and replies out. No socket, no widget.
//
// What it agrees to: TERMINAL-TYPE (answering SEND with IS "VT100"), the server's ECHO, and
// SUPPRESS-GO-AHEAD both ways. Everything else is refused. As RFC 1143 has it, a request for an
// option already in the state asked for gets no answer (an agreed option is not agreed again, a
// DONT or WONT of one that is off is not acknowledged), so no two sides can loop; a DO or WILL of
// a refused option is refused again, each time, as a host that asks again waits for an answer
// (at most MaxRefusals times per option, so a host that asks back at every refusal ends the
// exchange). A command split across receive passes at any byte is taken up where it was left.
class TelnetProtocol {
public:
    static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
    static constexpr uint8_t OptEcho = 1, OptSuppressGoAhead = 3, OptTerminalType = 24;
    static constexpr uint8_t TtypeIs = 0, TtypeSend = 1;
    static constexpr const char* TerminalType = "VT100";
    // Sub-negotiation bytes kept per command; the rest of a longer one is read and dropped.
    static constexpr int MaxSubnegotiation = 64;
    // Terminal-type requests answered at most; a host that keeps asking gets no more.
    static constexpr int MaxTerminalTypeReplies = 32;
    // Refusals of one option (DO and WILL each) at most.
    static constexpr int MaxRefusals = 32;
    // What a host says before the session starts is kept, so that a gateway that answers with a
    // message and closes can be understood: this many lines of this many bytes at most.
    static constexpr int MaxEarlyLines = 4;
    static constexpr int MaxEarlyLineLength = 80;

    // A session's data starts with the terminal type: the host's data bytes before IS "VT100" has
    // gone out are dropped, and the first one after it is the screen's.
    explicit TelnetProtocol(bool dataAfterTerminalType = false)
        : dataAfterTerminalType_(dataAfterTerminalType) {}

    // Feeds one receive pass. Appends the data bytes to `data` and the replies to `replies`.
    void receive(const char* bytes, int count, QByteArray& data, QByteArray& replies);

    // True once IS "VT100" has gone out: from then on the host's data is the screen.
    bool terminalTypeSent() const { return terminalTypeReplies_ > 0; }

    // The printable text the host sent before the session started (while the terminal type had
    // not gone out), its lines separated by LF: at most MaxEarlyLines of MaxEarlyLineLength.
    const QByteArray& earlyText() const { return early_; }

    // Data for the host as telnet requires it without BINARY (RFC 854): every FF byte doubled, and
    // every CR that is not followed by LF sent as CR NUL.
    static QByteArray escape(const QByteArray& out);

    bool weDo(uint8_t option) const { return us_[option] == Side::Enabled; }
    bool hostDoes(uint8_t option) const { return him_[option] == Side::Enabled; }

    // Every option the host has negotiated about (DO, DONT, WILL or WONT), each once, in the order
    // first met; and whether it has sent a byte at all.
    const QByteArray& askedOptions() const { return asked_; }
    bool heardFromHost() const { return heard_; }
    // An option's name as the RFCs write it ("TERMINAL-TYPE"), or "option N".
    static QByteArray optionName(uint8_t option);
    // What the host has and has not asked, for a user who waits for a screen that does not come:
    // empty once the terminal type has gone out.
    QString waitingText() const;

private:
    enum class State : uint8_t { Data, Iac, Will, Wont, Do, Dont, Sub, SubIac };
    enum class Side : uint8_t { Disabled, Enabled };

    bool dataOpen() const { return !dataAfterTerminalType_ || terminalTypeSent(); }
    // The states of receive: the byte after an IAC, the option of WILL, WONT, DO or DONT, a byte
    // of a sub-negotiation, and the byte after an IAC in one (false: read it again as a command).
    void afterIac(uint8_t b, QByteArray& data);
    void optionOf(uint8_t option, QByteArray& replies);
    void keepSubnegotiation(uint8_t b);
    bool afterSubIac(uint8_t b, QByteArray& replies);
    void command(uint8_t verb, uint8_t option, QByteArray& replies);
    void dataByte(uint8_t b, QByteArray& data);
    void keepEarly(uint8_t b);
    void subnegotiation(QByteArray& replies);
    static void reply(QByteArray& replies, uint8_t verb, uint8_t option);
    static bool weAgree(uint8_t option);
    static bool hostMay(uint8_t option);

    bool dataAfterTerminalType_;
    State state_ = State::Data;
    QByteArray sub_;
    int subLength_ = 0;
    int terminalTypeReplies_ = 0;
    // The last data byte was a CR: a NUL after it is the CR's padding, not a character.
    bool afterCr_ = false;
    QByteArray early_;
    bool earlyLineOpen_ = false;
    std::array<Side, 256> us_{};            // options this side performs (DO / DONT from the host)
    std::array<Side, 256> him_{};           // options the host performs (WILL / WONT from the host)
    std::array<uint8_t, 256> usRefused_{};  // DO refused, per option
    std::array<uint8_t, 256> himRefused_{}; // WILL refused, per option
    QByteArray asked_;
    bool heard_ = false;
    bool typeAsked_ = false; // a SEND came for the terminal type
};
