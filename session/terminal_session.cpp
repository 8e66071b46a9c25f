#include "session/terminal_session.h"

#include "common/bytes.h"

TerminalSession::TerminalSession(SessionListener& listener, EventPump& pump, const Clock& clock,
                                 QObject* parent)
    : QObject(parent), listener_(listener), pump_(pump), clock_(clock) {
    connection_.setSocketEventHandler([this](bool failed) { SocketEvent(failed); });
    connection_.setSendFailedHandler([this] { ShowSocketError(); });
    connection_.setSendStalledHandler([this](qsizetype waiting) { sendStalled(waiting); });
    connection_.setClock(clock_);
    interpreter_.setBellHandler([this] { listener_.bell(); });
    interpreter_.setClock(clock_);
}

TerminalSession::ConnectOutcome TerminalSession::connectTo(const QByteArray& hostText, int port) {
    if (connection_.isConnected())
        DisconnectSocket();
    if (namesNoHost(hostText))
        return ConnectOutcome::NoHost;
    QByteArray name = hostText;
    name.replace('\'', QByteArray());
    HostName = name;
    // A host text with a port, brackets or tls: is shown trimmed, as the user wrote it; a plain
    // one as it always was.
    const HostTarget target = parseHostText(bytes::trimmed(HostName));
    if (target.extended)
        HostName = bytes::trimmed(HostName);
    title_.setHost(HostName);
    title_.forgetShown();
    listener_.captionChanged(title_.TitlePrefix);
    listener_.keypadCaptionChanged("Keypad " + HostName);
    listener_.applicationTitleChanged(HostName);

    failure_ = ConnectFailure{};
    if (port < 0 || port > 65535 || !target.valid) {
        failure_.cause =
            target.valid ? ConnectFailure::Cause::InvalidPort : ConnectFailure::Cause::InvalidHostText;
        ShowCantConnect();
        return ConnectOutcome::Failed;
    }
    // The host text's CCSID wins over the setting. A code page that is not there is found out
    // before anything is connected: the host would be sent a keyboard type and then shown
    // characters the screen cannot convert.
    std::shared_ptr<const tn5250::CodePage> page;
    if (target.tn5250) {
        const int ccsid = target.ccsid != 0 ? target.ccsid : settings_.ccsid;
        page = tn5250::CodePage::forCcsid(ccsid);
        if (!page) {
            failure_.cause = ConnectFailure::Cause::UnknownCodePage;
            failure_.detail = QString::number(ccsid);
            ShowCantConnect();
            return ConnectOutcome::Failed;
        }
    }
    // 0 is no port given: the default of the host's kind.
    ConnectedPort = target.portFor(port);
    telnet_.reset();
    terminal5250_.reset();
    endOperatorStatus();
    // Every session starts on the standard screen; a 5250 host may widen it later.
    screen_.setSize(ScreenBuffer::Rows, ScreenBuffer::Cols);
    switch (openConnection(target, ConnectedPort)) {
    case Opening::Opened:
        break;
    case Opening::Failed:
        ShowCantConnect();
        return ConnectOutcome::Failed;
    case Opening::Refused:  // the reason has been shown
    case Opening::Declined: // the user's own No needs no error
        SessionOpened = false;
        title_.forgetShown();
        listener_.captionChanged(title_.TitlePrefix + TitleStatus::NotConnected);
        return ConnectOutcome::Refused;
    case Opening::Superseded:
        return ConnectOutcome::Superseded;
    }
    failure_ = ConnectFailure{};
    SessionOpened = true;
    rawHead_ = target.telnet ? RawHead::Done : RawHead::Iac;
    rawHeadBytes_ = 0;
    telnetSuggestion_ = telnetHostText(target, ConnectedPort);
    if (recorder_) {
        recorder_->event(target.tn5250   ? SessionRecorder::Event::OpenTn5250
                         : target.telnet ? SessionRecorder::Event::OpenTelnet
                                         : SessionRecorder::Event::OpenRaw,
                         HostName);
        if (connection_.isTls())
            recorder_->event(SessionRecorder::Event::Tls, connection_.tlsDescription());
    }
    if (target.tn5250) {
        // A 5250 display: the host speaks first, and nothing is sent but the negotiation until
        // its first read.
        Tn5250Options options;
        options.deviceName = target.deviceNames.value(0);
        options.nextDeviceNames = target.deviceNames.mid(1);
        // The device the host makes for the name is told the code page the screen is converted
        // with, so the host's EBCDIC is the one shown here (RFC 4777 section 4).
        if (const std::optional<tn5250::DeviceCharacters> characters =
                tn5250::deviceCharactersOf(page->ccsid())) {
            options.keyboardType = characters->keyboardType;
            options.codePage = QByteArray::number(characters->codePage);
            options.characterSet = QByteArray::number(characters->characterSet);
        }
        // `;wide`: the display says it can show 27 x 132, so the host may switch to it.
        if (target.wideScreen)
            options.terminalType = Tn5250Options::WideTerminalType;
        telnet_.emplace(options);
        screen_.ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
        terminal5250_ = std::make_unique<tn5250::Terminal5250>(screen_, std::move(page));
        terminal5250_->setWideScreenAllowed(target.wideScreen);
        last5250Alarms_ = 0;
        interpreter_.StreamStarted = true;
        telnetQuiet_.startAt(clock_.nowMs() + TelnetQuietMs,
                             [this, generation = connection_.generation()] { telnetStillQuiet(generation); });
        listener_.connected();
        show5250Status();
        return ConnectOutcome::Connected;
    }
    if (target.telnet) {
        // The host speaks first: the greeting goes out once the terminal type has been sent.
        telnet_.emplace(true);
        telnetQuiet_.startAt(clock_.nowMs() + TelnetQuietMs,
                             [this, generation = connection_.generation()] { telnetStillQuiet(generation); });
        listener_.connected();
        return ConnectOutcome::Connected;
    }
    listener_.connected();
    sendFrom(SendOrigin::Greeting, Greeting);
    return ConnectOutcome::Connected;
}

void TerminalSession::sendFrom(SendOrigin origin, const QByteArray& bytes) {
    if (terminal5250_ && connection_.isConnected()) {
        const std::optional<QByteArray> refusal = keySteps5250(origin, bytes);
        // The edit's queued repaint runs in here, so the caption follows the pixels rather than
        // holding them up.
        ProcessWindowsMessages();
        if (refusal)
            show5250Status(*refusal);
        return;
    }
    if (recorder_ && !bytes.isEmpty())
        recorder_->send(origin, bytes);
    if (!bytes.isEmpty()) {
        const QByteArray wire = telnet_ ? TelnetProtocol::escape(bytes) : bytes;
        if (connection_.sendAll(wire))
            bytesSent_ += static_cast<quint64>(wire.size());
        else
            ShowSocketError();
    }
    ProcessWindowsMessages();
}

namespace {

// What sendFrom does to bytes made at once, done to each piece of a source as the queue makes it.
// Each piece is escaped on its own: a CR at a piece's end would be taken for one without its LF,
// but no source makes control bytes (a paste makes them blanks).
class SessionPieces : public SendSource {
public:
    SessionPieces(std::unique_ptr<SendSource> source, SendOrigin origin, SessionRecorder* recorder,
                  bool telnet, quint64& bytesSent)
        : source_(std::move(source)), origin_(origin), recorder_(recorder), telnet_(telnet),
          bytesSent_(bytesSent) {}
    qsizetype remaining() const override { return source_->remaining(); }
    QByteArray take(qsizetype atMost) override {
        const QByteArray piece = source_->take(atMost);
        if (piece.isEmpty())
            return piece;
        if (recorder_)
            recorder_->send(origin_, piece);
        QByteArray wire = telnet_ ? TelnetProtocol::escape(piece) : piece;
        bytesSent_ += static_cast<quint64>(wire.size());
        return wire;
    }

private:
    std::unique_ptr<SendSource> source_;
    SendOrigin origin_;
    SessionRecorder* recorder_;
    bool telnet_;
    quint64& bytesSent_;
};

} // namespace

void TerminalSession::sendPieces(SendOrigin origin, std::unique_ptr<SendSource> source) {
    if (terminal5250_ && connection_.isConnected()) {
        // A paste types into the display's fields, all of it at once: what leaves for the host
        // is only what an AID key in it answers.
        HostPort::sendPieces(origin, std::move(source));
        return;
    }
    if (source && source->remaining() > 0) {
        // The queue owns the pieces from here; it lives no longer than this session's connection.
        auto pieces = std::make_unique<SessionPieces>(std::move(source), origin, recorder_,
                                                      telnet_.has_value(), bytesSent_);
        if (!connection_.sendAll(std::move(pieces)))
            ShowSocketError();
    }
    ProcessWindowsMessages();
}

void TerminalSession::MoveCursor() {
    if (terminal5250_) {
        // The 5250 cursor is the display's own: moving it sends nothing, and a trace keeps where
        // it went for the replay.
        if (recorder_ && screen_.TargetCol >= 0 && screen_.TargetCol < screen_.cols() &&
            screen_.TargetRow >= 0 && screen_.TargetRow < screen_.rows())
            recorder_->local(SendOrigin::CursorMove, QByteArray::number(screen_.TargetRow + 1) + ',' +
                                                         QByteArray::number(screen_.TargetCol + 1));
        terminal5250_->moveCursorTo(screen_.TargetCol, screen_.TargetRow);
        show5250Status();
        return;
    }
    QByteArray s;
    const int col = screen_.CursorCol;
    const int row = screen_.CursorRow;
    // A target off the screen (a click in the strip past the last cell) is taken to the nearest
    // cell, so the host is never sent more moves than the screen has cells.
    const int targetCol = std::clamp(screen_.TargetCol, 0, ScreenBuffer::Cols - 1);
    const int targetRow = std::clamp(screen_.TargetRow, 0, ScreenBuffer::Rows - 1);
    if (targetCol != col) {
        const QByteArray step = targetCol < col ? "\x1b[D" : "\x1b[C";
        for (int i = std::abs(targetCol - col); i > 0; --i)
            s += step;
    }
    if (targetRow != row) {
        const QByteArray step = targetRow < row ? "\x1b[A" : "\x1b[B";
        for (int i = std::abs(targetRow - row); i > 0; --i)
            s += step;
    }
    if (!s.isEmpty())
        sendFrom(SendOrigin::CursorMove, s);
}

void TerminalSession::DisconnectSocket() {
    ++connectAttempt_; // a connection attempt waiting meanwhile ends with the disconnect
    telnetQuiet_.stop();
    connection_.close();
    terminal5250_.reset();
    endOperatorStatus();
    if (recorder_)
        recorder_->event(SessionRecorder::Event::Disconnect);
    // A wide 5250 screen ends with its session: the next one starts at 24 x 80.
    screen_.clearToStandardScreen();
    screen_.ShownCursorRow = 0;
    screen_.ShownCursorCol = 0;
    screen_.CursorRow = 0;
    screen_.CursorCol = 0;
    screen_.repaintCursorCell();
    // The caption says so after every disconnect, as after a lost connection; the cursor it showed
    // belongs to a screen that is gone.
    title_.forgetShown();
    listener_.captionChanged(title_.TitlePrefix + TitleStatus::NotConnected);
    listener_.screenChanged(false);
}

bool TerminalSession::namesNoHost(const QByteArray& hostText) {
    QByteArray name = hostText;
    name.replace('\'', QByteArray());
    return name.isEmpty();
}

bool TerminalSession::adoptConnection(int fd, const QByteArray& hostName, bool withReader) {
    if (!hostName.isEmpty())
        HostName = hostName;
    SessionOpened = true;
    return connection_.adopt(fd, withReader);
}

void TerminalSession::moveCursorTo(int col, int row) {
    screen_.TargetCol = col;
    screen_.TargetRow = row;
    MoveCursor();
}

TerminalSession::ConnectOutcome TerminalSession::reconnectTo(const QByteArray& hostText, int port) {
    // Handed back before anything changes: whoever gave the text may ask for another.
    if (namesNoHost(hostText))
        return ConnectOutcome::NoHost;
    if (!SessionOpened) {
        SessionOpened = true;
        ProcessWindowsMessages();
        SessionOpened = false;
    }
    if (recorder_)
        recorder_->event(SessionRecorder::Event::Reconnect);
    screen_.clearToStandardScreen();
    screen_.ShownCursorCol = -1;
    screen_.ShownCursorRow = 0;
    interpreter_.StreamStarted = false;
    SessionOpened = false;
    listener_.screenChanged(false);
    return connectTo(hostText, port);
}

void TerminalSession::showStatusLine() {
    // Shown whatever the caption shows now (the window may have put another text there).
    title_.forgetShown();
    if (terminal5250_) {
        show5250Status();
        return;
    }
    listener_.captionChanged(*title_.changedStatusLine(screen_.CursorCol, screen_.CursorRow,
                                                       interpreter_.BellCount, interpreter_.LastChunkSize));
}

void TerminalSession::ShowCantConnect() {
    SessionOpened = false;
    title_.forgetShown();
    listener_.captionChanged(title_.TitlePrefix + TitleStatus::NotConnected);
    const QString message = failure_.message(bytes::fromAnsi(HostName));
    if (recorder_)
        recorder_->event(SessionRecorder::Event::Note, message.toUtf8());
    listener_.connectFailed(failure_, message);
}

void TerminalSession::ShowSocketError() {
    // Nothing was ever connected: "Connection lost to " with no host would tell the user nothing.
    if (HostName.isEmpty() && !connection_.isConnected()) {
        failure_ = ConnectFailure{};
        title_.forgetShown();
        listener_.captionChanged(title_.TitlePrefix + TitleStatus::NotConnected);
        if (recorder_)
            recorder_->event(SessionRecorder::Event::Note, neverConnectedText().toUtf8());
        listener_.connectionLost(failure_, neverConnectedText());
        return;
    }
    // Asked before the disconnect forgets the connection. A refusal of the handshake's (a TLS host
    // that refused the client after it) says most; then what a telnet host said before it closed
    // ahead of the session's start; then how the connection ended.
    ConnectFailure why = connection_.tlsEndFailure();
    const bool handshakeReason = why.failed() && !why.lost();
    if (!handshakeReason && terminal5250_ && telnet_ && !telnet_->tn5250Ready()) {
        // A tn5250: host that ends the connection before the 5250 options are agreed never
        // started a 5250 session (it refused BINARY and hung up, say): what it did and did not
        // negotiate tells the user more than that it closed, which after a sign-off is the usual end.
        const ConnectFailure loss = connection_.lossFailure();
        const QString ended = loss.cause == ConnectFailure::Cause::HostClosed    ? QStringLiteral("closed")
                              : loss.cause == ConnectFailure::Cause::ResetByHost ? QStringLiteral("reset")
                                                                                 : QString();
        refuseNot5250Host(telnet_->not5250Reason() +
                          (ended.isEmpty() ? QStringLiteral("; then the connection was lost")
                                           : QStringLiteral("; then it %1 the connection").arg(ended)));
        return;
    }
    if (!handshakeReason && telnet_ && !telnet_->terminalTypeSent() && !telnet_->earlyText().isEmpty()) {
        why = ConnectFailure{};
        why.cause = ConnectFailure::Cause::ClosedBeforeStart;
        why.detail = bytes::fromAnsi(telnet_->earlyText());
    }
    if (!why.failed())
        why = connection_.lossFailure();
    DisconnectSocket();
    failure_ = why;
    title_.forgetShown();
    listener_.captionChanged(title_.TitlePrefix + TitleStatus::NotConnected);
    const QString message = failure_.message(bytes::fromAnsi(HostName));
    if (recorder_)
        recorder_->event(SessionRecorder::Event::Note, message.toUtf8());
    listener_.connectionLost(failure_, message);
}

// A host in the raw mode may open with a few telnet commands (WILL ECHO, WILL SUPPRESS-GO-AHEAD)
// and then show its screen after a CAN: that works, and needs no word. A host that asks about the
// terminal type waits for an answer the raw mode never gives, and the option byte of its request
// (24, a CAN) opens the screen to the negotiation that follows.
bool TerminalSession::startsWithNegotiation(const char* data, int size) {
    constexpr int LookAtMost = 96;
    for (int i = 0; i < size && rawHead_ != RawHead::Done; ++i) {
        const auto b = static_cast<uint8_t>(data[i]);
        if (++rawHeadBytes_ > LookAtMost) {
            rawHead_ = RawHead::Done;
            break;
        }
        switch (rawHead_) {
        case RawHead::Iac:
            rawHead_ = b == TelnetProtocol::IAC ? RawHead::Verb : RawHead::Done;
            break;
        case RawHead::Verb:
            rawHead_ =
                b >= TelnetProtocol::WILL && b <= TelnetProtocol::DONT ? RawHead::Option : RawHead::Done;
            break;
        case RawHead::Option:
            if (b == TelnetProtocol::OptTerminalType) {
                rawHead_ = RawHead::Done;
                return true;
            }
            rawHead_ = RawHead::Iac;
            break;
        case RawHead::Done:
            break;
        }
    }
    return false;
}

QString TerminalSession::neverConnectedText() {
    return QStringLiteral("Nothing is connected, so nothing was sent.\nTo connect to a host, choose File > "
                          "Connect.");
}

QString TerminalSession::stalledText(qsizetype waiting) {
    return QStringLiteral("The host is not reading what Corvane sends; %1 bytes are waiting.").arg(waiting);
}

void TerminalSession::sendStalled(qsizetype waiting) {
    stalledGeneration_ = connection_.generation();
    listener_.sendStalled(waiting);
}

void TerminalSession::disconnectStalled() {
    // The answer may come after events have run: a session closed or replaced meanwhile is not
    // the one that stalled.
    const std::optional<quint64> stalled = stalledGeneration_;
    stalledGeneration_.reset();
    if (stalled && *stalled == connection_.generation() && connection_.isConnected())
        DisconnectSocket();
}

void TerminalSession::SocketEvent(bool failed) {
    if (failed) {
        ShowSocketError();
        return;
    }
    ReadSocket();
    // A slice that used its time with data still waiting: the socket stays readable and would start
    // the next slice before a key pressed meanwhile is taken. The user's input runs first, once:
    // a slice started from inside it (a TLS session's buffered bytes) does not nest another.
    if (sliceCut_ && !inUserInput_) {
        inUserInput_ = true;
        pump_.processUserInput();
        inUserInput_ = false;
    }
}

void TerminalSession::ReadSocket() {
    // The slice ends with its own flush request (screenChanged): the damage of its passes asks for
    // none in between.
    struct HeldDamage {
        ScreenBuffer& screen;
        explicit HeldDamage(ScreenBuffer& s) : screen(s) { screen.holdDamageListener(); }
        ~HeldDamage() { screen.releaseDamageListener(); }
        HeldDamage(const HeldDamage&) = delete;
        HeldDamage& operator=(const HeldDamage&) = delete;
    } held(screen_);
    const int64_t sliceStart = clock_.nowMs();
    sliceCut_ = false;
    bool drained = false;
    bool negotiates = false;
    bool passed = false;
    for (;;) {
        const std::optional<int> received = connection_.receiveAvailable(buffer_, ReceiveBufferSize);
        drained = !received;
        if (drained)
            break;
        const int n = *received;
        if (recorder_)
            recorder_->receivePass(buffer_, n);
        if (n > 0)
            bytesReceived_ += static_cast<quint64>(n);
        if (terminal5250_) {
            bool shown = false;
            if (!fiveTwoFiftyPass(n, shown))
                return;
            if (shown) {
                passed = true;
                lastReceiveMs_ = clock_.nowMs();
            }
            if (clock_.nowMs() - sliceStart >= SliceMs)
                break;
            continue;
        }
        const char* data = buffer_;
        int size = n;
        if (telnet_) {
            if (!telnetPass(n))
                return;
            data = telnetData_.constData();
            size = static_cast<int>(telnetData_.size());
        } else if (n > 0 && startsWithNegotiation(data, n)) {
            // None of it is drawn: the option byte of the request (24, a CAN) would open the
            // screen to the negotiation that follows.
            negotiates = true;
            break;
        }
        // A pass of nothing but telnet negotiation shows nothing and is no answer from the host.
        if (!telnet_ || size > 0) {
            interpreter_.receivePass(data, size);
            title_.StatusMark = TitleStatus::NoMark;
            // Nothing can see the caption between two passes of one slice (no event runs there):
            // the status line of the last pass is built once, at the end, and only if it reads
            // otherwise than the caption.
            passed = true;
            lastReceiveMs_ = clock_.nowMs();
            if (lastReceiveMs_ - sliceStart >= SliceMs)
                break;
        } else if (clock_.nowMs() - sliceStart >= SliceMs) {
            break;
        }
    }
    if (recorder_)
        recorder_->sliceEnded();
    if (passed && terminal5250_) {
        show5250Status();
    } else if (passed) {
        if (const std::optional<QByteArray> caption = title_.changedStatusLine(
                screen_.CursorCol, screen_.CursorRow, interpreter_.BellCount, interpreter_.LastChunkSize))
            listener_.captionChanged(*caption);
    }
    // One repaint request for the whole slice: the passes' damage adds up in the screen_. What the
    // host sent last is shown at once; in the middle of a stream the next frame will do.
    listener_.screenChanged(!drained);
    sliceCut_ = !drained && !negotiates;
    if (negotiates)
        refuseTelnetHost();
}

void TerminalSession::refuseTelnetHost() {
    // The host waits for answers the raw mode never gives, so the session could never show a
    // screen: it ends at once, with the host text that works.
    // Closed first, so the box holds no reader.
    DisconnectSocket();
    failure_ = ConnectFailure{};
    failure_.cause = ConnectFailure::Cause::TelnetHost;
    failure_.detail = bytes::fromAnsi(telnetSuggestion_);
    ShowCantConnect();
}

void TerminalSession::telnetStillQuiet(quint64 generation) {
    if (generation != connection_.generation() || !connection_.isConnected() || !telnet_)
        return;
    if (terminal5250_) {
        // A 5250 host that has not agreed its options by now is not starting a 5250 session.
        if (!telnet_->tn5250Ready())
            refuseNot5250Host(telnet_->not5250Reason());
        return;
    }
    const QString text = telnet_->waitingText();
    if (text.isEmpty())
        return;
    listener_.notice(QStringLiteral("No screen from %1 after %2 seconds. ")
                         .arg(bytes::fromAnsi(HostName))
                         .arg(TelnetQuietMs / 1000) +
                     text);
}

bool TerminalSession::telnetPass(int received) {
    telnetData_.clear();
    QByteArray replies;
    const bool typeSentBefore = telnet_->terminalTypeSent();
    telnet_->receive(buffer_, std::max(received, 0), telnetData_, replies);
    // The gate opens with the terminal type: everything after it is the screen's.
    const bool typeSentNow = !typeSentBefore && telnet_->terminalTypeSent();
    if (typeSentNow) {
        interpreter_.StreamStarted = true;
        if (recorder_) {
            if (!replies.isEmpty())
                recorder_->send(SendOrigin::TelnetReply, replies);
            recorder_->send(SendOrigin::Greeting, Greeting);
        }
        replies += TelnetProtocol::escape(Greeting);
    } else if (recorder_ && !replies.isEmpty()) {
        recorder_->send(SendOrigin::TelnetReply, replies);
    }
    // Sent at once and without letting events run: the pass is not over yet.
    if (!replies.isEmpty()) {
        if (!connection_.sendAll(replies)) {
            ShowSocketError();
            return false;
        }
        bytesSent_ += static_cast<quint64>(replies.size());
    }
    return true;
}

bool TerminalSession::fiveTwoFiftyPass(int received, bool& shown) {
    records_.clear();
    QByteArray replies;
    telnet_->receiveRecords(buffer_, std::max(received, 0), records_, replies);
    if (!replies.isEmpty()) {
        if (recorder_)
            recorder_->send(SendOrigin::TelnetReply, replies);
        if (!connection_.sendAll(replies)) {
            ShowSocketError();
            return false;
        }
        bytesSent_ += static_cast<quint64>(replies.size());
    }
    if (telnet_->deviceNamesUsedUp()) {
        // The host wants yet another name, and every one given has been tried: it would close
        // on the same name again, so the session ends here, with the names.
        DisconnectSocket();
        failure_ = ConnectFailure{};
        failure_.cause = ConnectFailure::Cause::DeviceNamesInUse;
        failure_.detail = QString::fromLatin1(telnet_->deviceNames().join(", "));
        ShowCantConnect();
        return false;
    }
    if (telnet_->deviceNameSent() != shownDeviceName_)
        show5250Status();
    // Data before the 5250 options are agreed is another kind of screen (or a message before a
    // close): the session can never show it, so it ends with what the host did.
    if (!telnet_->tn5250Ready() && telnet_->earlyDataBytes() > 0) {
        refuseNot5250Host(telnet_->not5250Reason());
        return false;
    }
    for (const QByteArray& record : records_) {
        std::vector<tn5250::Terminal5250::Outbound> answers;
        terminal5250_->receiveRecord(record, answers);
        shown = true;
        if (!sendRecords5250(answers, SendOrigin::Program))
            return false;
    }
    if (shown && terminal5250_->alarmCount() != last5250Alarms_) {
        // One beep for the alarms of a pass, as the VT screen sounds one for its bells.
        last5250Alarms_ = terminal5250_->alarmCount();
        listener_.bell();
    }
    return true;
}

bool TerminalSession::sendRecords5250(const std::vector<tn5250::Terminal5250::Outbound>& records,
                                      SendOrigin origin) {
    for (const tn5250::Terminal5250::Outbound& out : records) {
        if (recorder_)
            recorder_->send(out.carriesFields ? SendOrigin::FieldData : origin, out.record);
        const QByteArray wire = TelnetProtocol::frameRecord(out.record);
        if (!connection_.sendAll(wire)) {
            ShowSocketError();
            return false;
        }
        bytesSent_ += static_cast<quint64>(wire.size());
    }
    return true;
}

std::optional<QByteArray> TerminalSession::keySteps5250(SendOrigin origin, const QByteArray& bytes) {
    if (origin == SendOrigin::Redraw) {
        // Redraw screen: the display is here, so it is drawn again from it; the host is not asked.
        terminal5250_->showAll();
        screen_.repaintAll();
        return QByteArray();
    }
    // What the operator did is the display's own business, which the host never sees: the trace
    // keeps it (typed text only when told to), so a replay shows the same screen.
    if (recorder_ && !bytes.isEmpty())
        recorder_->local(origin, bytes);
    const tn5250::Terminal5250::KeyResult result =
        isUserText(origin) ? terminal5250_->typeText(bytes) : terminal5250_->keyBytes(bytes);
    const SendOrigin recordOrigin = origin == SendOrigin::Typed ? SendOrigin::Key : origin;
    if (!sendRecords5250(result.records, recordOrigin))
        return std::nullopt;
    if (result.records.empty()) {
        // Typing into a field and moving in it are answered by the display itself, at once: a
        // macro's SEND that waits for the host to go quiet has no answer to wait for.
        lastReceiveMs_ = std::max<int64_t>(1, clock_.nowMs() - LocalAnswerAgeMs);
    }
    if (result.refused)
        listener_.bell();
    return result.refused ? result.status : QByteArray();
}

void TerminalSession::show5250Status(const QByteArray& refusal) {
    if (!terminal5250_)
        return;
    // The display device asked for, first: the name the job and its printer are found by.
    shownDeviceName_ = deviceName();
    QByteArray mark = shownDeviceName_.isEmpty() ? QByteArray() : ' ' + shownDeviceName_;
    const QByteArray state = terminal5250_->statusMark();
    mark += state;
    if (!refusal.isEmpty())
        mark += "  " + refusal;
    else if (state.isEmpty() && !shownDeviceName_.isEmpty() && title_.RestingMark != TitleStatus::NoMark)
        mark += title_.RestingMark; // " REC" shows where no other mark stands, the device name aside
    title_.StatusMark = mark.isEmpty() ? QByteArray(TitleStatus::NoMark) : mark;
    if (const std::optional<QByteArray> caption = title_.changedStatusLine(
            screen_.CursorCol, screen_.CursorRow, terminal5250_->alarmCount(), interpreter_.LastChunkSize))
        listener_.captionChanged(*caption);
    QByteArray status = terminal5250_->statusRow(deviceName());
    if (!refusal.isEmpty())
        status += "   " + refusal;
    if (status != operatorStatus_) {
        operatorStatus_ = status;
        listener_.operatorStatusChanged(operatorStatus_);
    }
}

void TerminalSession::endOperatorStatus() {
    if (operatorStatus_.isEmpty())
        return;
    operatorStatus_.clear();
    listener_.operatorStatusChanged(operatorStatus_);
}

QByteArray TerminalSession::deviceName() const {
    return terminal5250_ && telnet_ ? telnet_->deviceNameSent() : QByteArray();
}

void TerminalSession::refuseNot5250Host(const QString& why) {
    DisconnectSocket();
    failure_ = ConnectFailure{};
    failure_.cause = ConnectFailure::Cause::Not5250;
    failure_.detail = why;
    ShowCantConnect();
}
