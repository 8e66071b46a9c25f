#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// What a 5250 session says of itself while it negotiates.
struct Tn5250Options {
    Tn5250Options() = default;
    Tn5250Options(QByteArray type, QByteArray device = {})
        : terminalType(std::move(type)), deviceName(std::move(device)) {}

    // Sent in answer to the host's TERMINAL-TYPE SEND, in ASCII: 24 x 80, colour.
    QByteArray terminalType = "IBM-3179-2";
    // The type of a colour display that also shows 27 x 132, for a session that allows wide screens.
    static constexpr const char* WideTerminalType = "IBM-3477-FC";
    // The display device the host is to give the session (NEW-ENVIRON USERVAR "DEVNAME"); empty
    // for none, so that the host names one itself. Check it with deviceNameProblem() first: it is
    // sent upper-cased and cut to MaxDeviceName bytes.
    QByteArray deviceName;
    // The names to try after it, in turn, when the host says the one sent is in use (it asks for
    // DEVNAME again, RFC 4777 section 7).
    QByteArrayList nextDeviceNames;
    // Sent with the device name (RFC 4777 section 4), each only when not empty: the keyboard type
    // (3 characters, USERVAR "KBDTYPE"), and the code page and character set (USERVAR "CODEPAGE",
    // "CHARSET"), which the host takes only together with a keyboard type.
    QByteArray keyboardType;
    QByteArray codePage;
    QByteArray characterSet;
};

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
//
// The 5250 mode (RFC 1205, RFC 4777) is chosen at construction. It agrees TERMINAL-TYPE (the type
// of Tn5250Options), BINARY and END-OF-RECORD in both directions as the host asks for them, accepts
// SUPPRESS-GO-AHEAD both ways without depending on it, and NEW-ENVIRON only when a device name is to
// be sent; it refuses ECHO and everything else. Once the terminal type has gone out and BINARY and
// END-OF-RECORD are agreed both ways the host's data is a stream of records, each ended by IAC EOR,
// which receiveRecords() hands out one by one. Requests may come bundled and mixed with answers in
// any order (RFC 4777 section 2): each is answered on its own as it comes.
class TelnetProtocol {
public:
    static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
    static constexpr uint8_t EOR = 239; // RFC 885: the end of a record
    static constexpr uint8_t OptBinary = 0, OptEcho = 1, OptSuppressGoAhead = 3, OptTerminalType = 24,
                             OptEndOfRecord = 25, OptNewEnviron = 39;
    static constexpr uint8_t TtypeIs = 0, TtypeSend = 1;
    // NEW-ENVIRON (RFC 1572): the commands, and the bytes that mark the parts of a variable.
    static constexpr uint8_t EnvIs = 0, EnvSend = 1, EnvInfo = 2;
    static constexpr uint8_t EnvVar = 0, EnvValue = 1, EnvEsc = 2, EnvUserVar = 3;
    static constexpr const char* TerminalType = "VT100";
    // The bytes of a 5250 record kept at most: its length field has 16 bits (RFC 1205 section 3).
    static constexpr int MaxRecord = 65535;
    // A device name has at most 10 characters (RFC 4777 section 4, an IBM i name).
    static constexpr int MaxDeviceName = 10;
    // Bytes kept of a NEW-ENVIRON sub-negotiation: the option, the command and 1024 bytes of
    // variables, the most RFC 4777 (section 3) lets either side send.
    static constexpr int MaxEnvironSubnegotiation = 2 + 1024;
    // The server seed that follows the name USERVAR "IBMRSEED" in a SEND (RFC 4777 section 5).
    static constexpr int ServerSeedLength = 8;
    // Sub-negotiation bytes kept per command; the rest of a longer one is read and dropped.
    static constexpr int MaxSubnegotiation = 64;
    // Terminal-type requests answered at most; a host that keeps asking gets no more.
    static constexpr int MaxTerminalTypeReplies = 32;
    // NEW-ENVIRON requests answered at most, for the same reason.
    static constexpr int MaxEnvironReplies = 32;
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
    // The 5250 mode.
    explicit TelnetProtocol(Tn5250Options options);

    bool fiveTwoFiftyMode() const { return fiveTwoFifty_; }

    // Feeds one receive pass. Appends the data bytes to `data` and the replies to `replies`. For
    // the VT100 mode; in the 5250 mode the records' bytes are appended run together.
    void receive(const char* bytes, int count, QByteArray& data, QByteArray& replies);

    // The 5250 mode: feeds one receive pass, appends each record it completes to `records` (its
    // bytes without the IAC EOR, every IAC IAC as one FF) and the replies to `replies`. A record
    // split across passes at any byte is taken up where it was left. A record that grows past
    // MaxRecord bytes is dropped whole and counted in droppedRecords(); the next one starts after
    // its IAC EOR. The host's data before the session has started is no record: it is kept as
    // earlyText() and counted in earlyDataBytes().
    void receiveRecords(const char* bytes, int count, std::vector<QByteArray>& records, QByteArray& replies);

    // A record for the host: every FF doubled and IAC EOR after it.
    static QByteArray frameRecord(const QByteArray& record);

    // True once the terminal type has gone out and BINARY and END-OF-RECORD are agreed both ways:
    // from then on the host's data is records (and stays so, whatever it negotiates later).
    bool tn5250Ready() const;
    // Records dropped for being longer than MaxRecord.
    qint64 droppedRecords() const { return droppedRecords_; }
    // Data bytes the host sent before the session started (5250 mode: before tn5250Ready()).
    qint64 earlyDataBytes() const { return earlyDataBytes_; }
    // Why a 5250 session has not started, as the end of the sentence "The host did not start a
    // 5250 session: ...": what the host refused, what it never asked for, what it sent instead
    // ("it refused BINARY", "it never asked for END-OF-RECORD; it sent a VT100 screen instead").
    // Empty once tn5250Ready(), and in the VT100 mode.
    QString not5250Reason() const;
    // The variables the host's last NEW-ENVIRON SEND named, each as its type and its name ("VAR",
    // "USERVAR", "USERVAR IBMRSEED", "USERVAR DEVNAME"), a server seed left out; and how many SENDs
    // were answered.
    const QByteArrayList& environRequested() const { return environRequested_; }
    int environReplies() const { return environReplies_; }
    // What is wrong with a device name for the user to read, or empty when it is one the host can
    // take (or empty: none): 1 to 10 characters, a letter or $ # @ first, then those, digits, _ or
    // the full stop (an IBM i name; lower-case letters are taken as upper-case).
    static QString deviceNameProblem(const QByteArray& name);
    // The device name the last answer to the host gave (empty before the first, and without one).
    const QByteArray& deviceNameSent() const { return deviceNameSent_; }
    // The host asked for another device name once every name given had been sent (each was in
    // use): it got no answer, and the session cannot go on.
    bool deviceNamesUsedUp() const { return deviceNamesUsedUp_; }
    // Every device name to try, in the order given, each once.
    const QByteArrayList& deviceNames() const { return deviceNames_; }

    // True once IS "VT100" (the 5250 mode: its terminal type) has gone out: from then on the host's
    // data is the screen (the 5250 mode: once BINARY and END-OF-RECORD are agreed too).
    bool terminalTypeSent() const { return terminalTypeReplies_ > 0; }

    // The printable text the host sent before the session started (while the terminal type had
    // not gone out; the 5250 mode: before tn5250Ready()), its lines separated by LF: at most MaxEarlyLines of
    // MaxEarlyLineLength.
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
    // empty once the terminal type has gone out. The VT100 mode's; the 5250 mode has not5250Reason().
    QString waitingText() const;

private:
    enum class State : uint8_t { Data, Iac, Will, Wont, Do, Dont, Sub, SubIac };
    enum class Side : uint8_t { Disabled, Enabled };

    bool dataOpen() const { return !dataAfterTerminalType_ || terminalTypeSent(); }
    // Both entry points: data bytes go to `data`, or (with `records`, in the 5250 mode) into
    // records.
    void feed(const char* bytes, int count, QByteArray& data, std::vector<QByteArray>* records,
              QByteArray& replies);
    // The states of receive: the byte after an IAC, the option of WILL, WONT, DO or DONT, a byte
    // of a sub-negotiation, and the byte after an IAC in one (false: read it again as a command).
    void afterIac(uint8_t b, QByteArray& data);
    void optionOf(uint8_t option, QByteArray& replies);
    void keepSubnegotiation(uint8_t b);
    bool afterSubIac(uint8_t b, QByteArray& replies);
    void command(uint8_t verb, uint8_t option, QByteArray& replies);
    void dataByte(uint8_t b, QByteArray& data);
    void recordByte(uint8_t b);
    void endOfRecord(QByteArray& data);
    void keepEarly(uint8_t b);
    void subnegotiation(QByteArray& replies);
    void environSubnegotiation(QByteArray& replies);
    void appendEnvironAnswer(QByteArray& replies, bool deviceNameOnly) const;
    void startRecordsWhenReady();
    static void reply(QByteArray& replies, uint8_t verb, uint8_t option);
    bool weAgree(uint8_t option) const;
    bool hostMay(uint8_t option) const;

    bool dataAfterTerminalType_;
    bool fiveTwoFifty_ = false;
    QByteArray terminalType_ = TerminalType;
    // The device names to ask for, in turn (never one twice: a host that is sent the same name
    // again closes the session, RFC 4777 section 7), how many have gone out, and the variables
    // sent with them.
    QByteArrayList deviceNames_;
    int deviceNamesSent_ = 0;
    QByteArray deviceNameSent_;
    bool deviceNamesUsedUp_ = false;
    QByteArray keyboardType_;
    QByteArray codePage_;
    QByteArray characterSet_;
    // The 5250 mode: the host's data is records from here on; the record being read, and whether
    // it grew too long and is skipped up to its IAC EOR.
    bool recordMode_ = false;
    QByteArray record_;
    bool skippingRecord_ = false;
    qint64 droppedRecords_ = 0;
    std::vector<QByteArray>* records_ = nullptr; // where feed() puts the records of this pass
    qint64 earlyDataBytes_ = 0;
    bool earlyEscape_ = false; // an ESC among the early data: a VT100 screen, not a message
    QByteArrayList environRequested_;
    int environReplies_ = 0;
    // The last of DO / DONT and of WILL / WONT the host sent per option (0: none), for the reason
    // a 5250 session did not start.
    std::array<uint8_t, 256> lastUsVerb_{};
    std::array<uint8_t, 256> lastHimVerb_{};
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
