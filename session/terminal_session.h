#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "session/host_port.h"
#include "session/session_listener.h"
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "terminal/title_status.h"
#include "tn5250/terminal_5250.h"
#include "trace/session_trace.h"
#include "transport/host_connection.h"
#include "transport/host_text.h"
#include "transport/name_lookup.h"
#include "transport/telnet_protocol.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The terminal session: the screen, the interpreter, the title line and the connection, with the
// operations that open, feed, use and close them. Everything runs on the user-interface thread
// except the connection's reader, which only hands over. What happens is told to one listener;
// the session asks nobody, and a decision it needs comes back as a call.
class TerminalSession : public QObject, public HostPort {
    Q_OBJECT
public:
    static constexpr int ReceiveBufferSize = 8000;
    static constexpr const char* Greeting = "X\x1b[D \x1b[D";
    // A host that never stops sending must not own the window: ReadSocket gives the event loop
    // back after this much of the clock (or when the socket is empty), and the socket, still
    // readable, starts the next slice at once. Keys, clicks, menus and paints run between two.
    static constexpr int64_t SliceMs = 8;

    TerminalSession(SessionListener& listener, EventPump& pump, const Clock& clock = SteadyClock::instance(),
                    QObject* parent = nullptr);

    // How a connection attempt ended. The listener has been told of a failure (Failed, Refused),
    // or the front end said No to the certificate (Refused, with lastFailure() Declined); Superseded means a
    // disconnect, another attempt or the program's end came meanwhile; NoHost that the host text names no
    // host (it is empty once its apostrophes are gone), so nothing was tried: whoever gave it may ask the
    // user for another.
    enum class ConnectOutcome { Connected, Failed, Refused, Superseded, NoHost };

    // Connects to the host of `hostText` (any form of host text; apostrophes are removed) on
    // `port`, 0 meaning the default of the host's kind (23, or 992 for TLS); a port in the text
    // wins. An open connection is closed first. Everything may run inside: the waits take window
    // messages.
    ConnectOutcome connectTo(const QByteArray& hostText, int port = 0);
    // A new session: the screen is cleared and the stream starts anew before connecting. A host
    // text that names no host changes nothing: NoHost.
    ConnectOutcome reconnectTo(const QByteArray& hostText, int port = 0);
    // Nothing is left of the host text once its apostrophes are gone.
    static bool namesNoHost(const QByteArray& hostText);
    // HostPort. To a telnet host every byte FF goes out doubled.
    void SendString(const QByteArray& bytes) override { sendFrom(SendOrigin::Program, bytes); }
    void sendFrom(SendOrigin origin, const QByteArray& bytes) override;
    // Each piece is recorded, escaped for telnet and counted as it is made, when the socket can
    // take it.
    void sendPieces(SendOrigin origin, std::unique_ptr<SendSource> source) override;
    // Who records the session (a trace), or none. Not owned; it must outlive its use here.
    void setRecorder(SessionRecorder* recorder) { recorder_ = recorder; }
    bool isTelnet() const { return telnet_.has_value(); }
    void ProcessWindowsMessages() override { pump_.ProcessWindowsMessages(); }
    void MoveCursor() override;
    void moveCursorTo(int col, int row) override;
    int64_t lastReceiveMs() const override { return lastReceiveMs_; }
    void resetLastReceive() override { lastReceiveMs_ = 0; }
    void showStatusLine() override;
    void setStatusMark(const QByteArray& mark) override { title_.StatusMark = mark; }
    bool speaks5250() const override { return terminal5250_ != nullptr; }
    // The 5250 display of a tn5250: session (null for a VT session): what the window, the macros and
    // the tests read of the 5250 state.
    tn5250::Terminal5250* terminal5250() { return terminal5250_.get(); }
    // The display device name a 5250 session last gave the host (the next of the host text's list
    // after each one in use); empty for a VT session and while the host has not asked for one.
    QByteArray deviceName() const;
    const tn5250::Terminal5250* terminal5250() const { return terminal5250_.get(); }

    void DisconnectSocket();
    // Receive passes until the socket is empty or a slice of SliceMs is used up, then one flush
    // of the screen's damage. Nothing is left unread for good: what remains is the next slice's.
    void ReadSocket();
    // Tells the listener of a failed attempt, in the words "Unable to connect to " + HostName and
    // the reason of lastFailure() on a second line.
    void ShowCantConnect();
    // The session is lost: disconnects and tells the listener why (the host closed it, reset it, stopped
    // answering, a TLS alert...), the host's own words included when a telnet host closed before
    // the session started.
    void ShowSocketError();
    // A telnet: host that has not asked for the terminal type this long after the connect shows
    // no screen: the user is told, once, what it did and did not ask.
    static constexpr int64_t TelnetQuietMs = 5000;
    // The host has stopped reading what is sent: the listener hears of it, and its front end
    // answers with one of the two calls below. Nothing waiting is dropped unless it disconnects.
    void sendStalled(qsizetype waiting);
    // The answers to a stalled send: go on waiting, or end the session that stalled. A session
    // closed or replaced since the notification is not that one, and is left as it is.
    void keepWaiting() { stalledGeneration_.reset(); }
    void disconnectStalled();
    // The answer to certificateNeedsDecision: the attempt that waits for it goes on (Once, Always:
    // the certificate is taken, and Always stores its fingerprint in the trust file) or ends (No).
    // An attempt that has been superseded meanwhile takes no answer.
    void trustAndConnect(TrustChoice choice);
    static QString stalledText(qsizetype waiting);
    // What a send says when no host has been connected to yet: there is no connection to lose.
    static QString neverConnectedText();

    // How the last connection attempt or session ended: Cause::None while it is open (or before
    // any attempt). Every front end reports from this, in the words of message().
    const ConnectFailure& lastFailure() const { return failure_; }

    const Clock& clock() const { return clock_; }
    // The bytes handed to the connection (telnet replies and doubled FF included) and taken from
    // it, over the session object's life: what a report of an unattended run counts.
    quint64 bytesSent() const { return bytesSent_; }
    quint64 bytesReceived() const { return bytesReceived_; }
    EventPump& pump() { return pump_; }

    // The parts the session is made of. The window draws and marks the screen, sets the title's
    // marks and closes the connection at its end; tests look into all four.
    ScreenBuffer& screen() { return screen_; }
    const ScreenBuffer& screen() const { return screen_; }
    StreamInterpreter& interpreter() { return interpreter_; }
    const StreamInterpreter& interpreter() const { return interpreter_; }
    TitleStatus& title() { return title_; }
    const TitleStatus& title() const { return title_; }
    HostConnection& connection() { return connection_; }
    const HostConnection& connection() const { return connection_; }

    // The host text of the last connection attempt, as the caption shows it.
    const QByteArray& hostName() const { return HostName; }
    // The port of the last connection attempt, a default filled in.
    uint16_t connectedPort() const { return ConnectedPort; }
    bool sessionOpened() const { return SessionOpened; }
    // A socket connected elsewhere (a test's socket pair) taken as an open session to `hostName`
    // (the last one's when empty), with or without the reader thread.
    bool adoptConnection(int fd, const QByteArray& hostName = {}, bool withReader = true);

    // How a connection is opened: the limits of the name lookup and the TLS handshake, and the
    // files of the certificate checks (CORVANE.PEM adds trusted authorities, CORVANE.TRUST holds
    // the certificates the user chose to trust). Each attempt reads them as they are then; tests
    // point them elsewhere.
    struct ConnectSettings {
        int lookupLimitMs = NameLookup::LimitMs;
        int connectLimitMs = HostConnection::ConnectTimeoutMs;
        int handshakeLimitMs = 10000;
        QString extraCertificatesFile = QStringLiteral("CORVANE.PEM");
        // Empty: no certificate is taken from a file, and none that is trusted is written.
        QString trustFile = QStringLiteral("CORVANE.TRUST");
        bool useSystemCertificates = true;
        NameLookup::Resolver resolver = NameLookup::systemResolve;
        // The EBCDIC code page of a 5250 session's screen.
        int ccsid = tn5250::CodePage::DefaultCcsid;
    };
    ConnectSettings& connectSettings() { return settings_; }
    const ConnectSettings& connectSettings() const { return settings_; }

private:
    // Failed: failure_ says why. Refused: the reason has been shown. Declined: the user said No.
    enum class Opening { Opened, Failed, Refused, Declined, Superseded };
    // Looks the host up, connects, and for a TLS host runs the handshake and the certificate
    // checks; on Opened the reader runs. Everything may run inside (the waits take window
    // messages): Superseded means another connection attempt or a disconnect came meanwhile.
    Opening openConnection(const HostTarget& target, uint16_t port);
    // A certificate that did not verify: Opened when it was trusted before, or when the front end
    // trusts it now.
    Opening checkTrust(const HostTarget& target, uint16_t port, const CertificateInfo& info, quint64 attempt);
    // Telnet hosts (telnet:, telnets:): the bytes received go through the protocol first, and the
    // greeting waits for the terminal type. Empty for a raw host.
    std::optional<TelnetProtocol> telnet_;
    // Takes a receive pass of a telnet host apart: answers the negotiation and leaves the data
    // bytes in telnetData_. False when the answer could not be sent (the session is then lost).
    bool telnetPass(int received);
    QByteArray telnetData_;
    // A 5250 session: the display, and the pass of the host's records through it (false when an
    // answer could not be sent). What a key did is sent, and a key not taken is said, by keySteps.
    std::unique_ptr<tn5250::Terminal5250> terminal5250_;
    bool fiveTwoFiftyPass(int received, bool& shown);
    // The reason a key was not taken (empty when it was) for the caption, or nothing when the
    // session ended meanwhile.
    std::optional<QByteArray> keySteps5250(SendOrigin origin, const QByteArray& bytes);
    bool sendRecords5250(const std::vector<tn5250::Terminal5250::Outbound>& records, SendOrigin origin);
    // A tn5250: host that will not start a 5250 session (it refused an option, or sent a screen of
    // another kind): the session ends with what it did.
    void refuseNot5250Host(const QString& why);
    // The caption's status after a 5250 key or record: the cursor and the 5250 state, with the
    // reason a key was not taken when one was not.
    void show5250Status(const QByteArray& refusal = {});
    int last5250Alarms_ = 0;
    QByteArray shownDeviceName_; // the device name the caption's status shows
    // The 5250 operator status last told the listener.
    QByteArray operatorStatus_;
    void endOperatorStatus();
    // How long ago a local 5250 edit's answer is taken to have come: past any quiet period.
    static constexpr int64_t LocalAnswerAgeMs = 1000;
    std::vector<QByteArray> records_;
    quint64 connectAttempt_ = 0;
    ConnectFailure failure_;
    // Raw sessions: where the look at the negotiation the stream starts with has got to, and the
    // telnet: host text to suggest.
    enum class RawHead : uint8_t { Iac, Verb, Option, Done };
    RawHead rawHead_ = RawHead::Done;
    int rawHeadBytes_ = 0;
    QByteArray telnetSuggestion_;
    // True once, when the commands a raw session's stream starts with ask about the terminal type.
    bool startsWithNegotiation(const char* data, int size);
    // A raw session to a telnet server: nothing of its negotiation is drawn, the session ends and
    // the user is told to connect with telnet:.
    void refuseTelnetHost();
    // The telnet: host that shows nothing: the note of what it asked.
    void telnetStillQuiet(quint64 generation);

    void SocketEvent(bool failed);
    // The last slice ended on its time with data still waiting; the user's input is running
    // between two slices.
    bool sliceCut_ = false;
    bool inUserInput_ = false;

    ScreenBuffer screen_;
    StreamInterpreter interpreter_{screen_};
    TitleStatus title_;
    HostConnection connection_;
    int64_t lastReceiveMs_ = 0;
    quint64 bytesSent_ = 0;
    quint64 bytesReceived_ = 0;
    QByteArray HostName;
    uint16_t ConnectedPort = 0;
    bool SessionOpened = false;
    ConnectSettings settings_;

    // The connection whose stalled send waits for the front end's answer.
    std::optional<quint64> stalledGeneration_;
    // The connection attempt that waits for a certificate decision (0: none), and the decision.
    quint64 trustAttempt_ = 0;
    std::optional<TrustChoice> trustChoice_;

    SessionRecorder* recorder_ = nullptr;
    SessionListener& listener_;
    EventPump& pump_;
    const Clock& clock_;
    PumpTimer telnetQuiet_{pump_}; // after pump_, which it uses
    char buffer_[ReceiveBufferSize];
};
