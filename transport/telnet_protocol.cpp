#include "transport/telnet_protocol.h"

#include "common/bytes.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The options both sides must agree before a 5250 session starts (RFC 1205 section 2).
constexpr uint8_t FiveTwoFiftyOptions[] = {TelnetProtocol::OptTerminalType, TelnetProtocol::OptBinary,
                                           TelnetProtocol::OptEndOfRecord};

// "A", "A and B", "A, B and C" (or "or").
QString listed(const QStringList& names, const QString& last) {
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') + last +
           QLatin1Char(' ') + names.last();
}

// A name or value of a NEW-ENVIRON variable as RFC 1572 section 2 has it sent: a byte that would
// read as VAR, VALUE, ESC or USERVAR behind an ESC, and FF doubled as in any sub-negotiation.
void appendEnvironText(QByteArray& out, const QByteArray& text) {
    for (const char c : text) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b <= TelnetProtocol::EnvUserVar)
            out.append(static_cast<char>(TelnetProtocol::EnvEsc));
        out.append(c);
        if (b == TelnetProtocol::IAC)
            out.append(c);
    }
}

} // namespace

TelnetProtocol::TelnetProtocol(Tn5250Options options)
    : dataAfterTerminalType_(true), fiveTwoFifty_(true), terminalType_(std::move(options.terminalType)),
      keyboardType_(std::move(options.keyboardType)), codePage_(std::move(options.codePage)),
      characterSet_(std::move(options.characterSet)) {
    if (options.deviceName.isEmpty())
        return;
    // A name given twice is tried once: the second time the host would end the session.
    options.nextDeviceNames.prepend(options.deviceName);
    for (const QByteArray& given : std::as_const(options.nextDeviceNames)) {
        const QByteArray name = bytes::asciiUpper(given).left(MaxDeviceName);
        if (!name.isEmpty() && !deviceNames_.contains(name))
            deviceNames_.append(name);
    }
}

bool TelnetProtocol::weAgree(uint8_t option) const {
    if (option == OptTerminalType || option == OptSuppressGoAhead)
        return true;
    if (!fiveTwoFifty_)
        return false;
    return option == OptBinary || option == OptEndOfRecord ||
           (option == OptNewEnviron && !deviceNames_.isEmpty());
}

bool TelnetProtocol::hostMay(uint8_t option) const {
    if (option == OptSuppressGoAhead)
        return true;
    // A 5250 host sends records; its echo of typed characters would mean nothing to them.
    if (!fiveTwoFifty_)
        return option == OptEcho;
    return option == OptBinary || option == OptEndOfRecord;
}

void TelnetProtocol::reply(QByteArray& replies, uint8_t verb, uint8_t option) {
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(verb));
    replies.append(static_cast<char>(option));
}

void TelnetProtocol::receive(const char* bytes, int count, QByteArray& data, QByteArray& replies) {
    feed(bytes, count, data, nullptr, replies);
}

void TelnetProtocol::receiveRecords(const char* bytes, int count, std::vector<QByteArray>& records,
                                    QByteArray& replies) {
    QByteArray none;
    feed(bytes, count, none, &records, replies);
}

void TelnetProtocol::feed(const char* bytes, int count, QByteArray& data, std::vector<QByteArray>* records,
                          QByteArray& replies) {
    records_ = records;
    heard_ = heard_ || count > 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                dataByte(b, data);
            break;
        case State::Iac:
            afterIac(b, data);
            break;
        case State::Will:
        case State::Wont:
        case State::Do:
        case State::Dont:
            optionOf(b, replies);
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else
                keepSubnegotiation(b);
            break;
        case State::SubIac:
            // A byte that does not end the sub-negotiation is read again as the command it is.
            if (!afterSubIac(b, replies))
                --i;
            break;
        }
    }
    records_ = nullptr;
}

void TelnetProtocol::afterIac(uint8_t b, QByteArray& data) {
    switch (b) {
    case IAC:
        dataByte(IAC, data);
        state_ = State::Data;
        return;
    case WILL:
        state_ = State::Will;
        return;
    case WONT:
        state_ = State::Wont;
        return;
    case DO:
        state_ = State::Do;
        return;
    case DONT:
        state_ = State::Dont;
        return;
    case SB:
        sub_.clear();
        subLength_ = 0;
        state_ = State::Sub;
        return;
    case EOR:
        state_ = State::Data;
        if (recordMode_)
            endOfRecord(data);
        return;
    default:
        // NOP, GA, DM, AYT and the rest carry nothing for a screen; a byte that is no command at
        // all is dropped with its IAC rather than shown.
        state_ = State::Data;
        return;
    }
}

void TelnetProtocol::optionOf(uint8_t option, QByteArray& replies) {
    const uint8_t verb = state_ == State::Will   ? WILL
                         : state_ == State::Wont ? WONT
                         : state_ == State::Do   ? DO
                                                 : DONT;
    state_ = State::Data;
    command(verb, option, replies);
    startRecordsWhenReady();
}

void TelnetProtocol::keepSubnegotiation(uint8_t b) {
    // A SEND of NEW-ENVIRON may name many variables; every other one is short.
    const bool environ = fiveTwoFifty_ && !sub_.isEmpty() && static_cast<uint8_t>(sub_[0]) == OptNewEnviron;
    if (sub_.size() < (environ ? MaxEnvironSubnegotiation : MaxSubnegotiation))
        sub_.append(static_cast<char>(b));
    ++subLength_;
}

bool TelnetProtocol::afterSubIac(uint8_t b, QByteArray& replies) {
    if (b == IAC) {
        keepSubnegotiation(IAC);
        state_ = State::Sub;
        return true;
    }
    if (b == SE) {
        state_ = State::Data;
        subnegotiation(replies);
        startRecordsWhenReady();
        return true;
    }
    // A command inside a sub-negotiation: the sub-negotiation was never ended. Drop it and take
    // the byte as the command it is.
    state_ = State::Iac;
    return false;
}

void TelnetProtocol::dataByte(uint8_t b, QByteArray& data) {
    if (recordMode_) {
        // BINARY both ways: every byte is the record's, a CR's NUL too (RFC 856).
        recordByte(b);
        return;
    }
    // RFC 854: a CR on its own travels as CR NUL; the NUL is no part of the data.
    const bool padding = afterCr_ && b == 0;
    afterCr_ = b == '\r';
    if (padding)
        return;
    if (!fiveTwoFifty_ && dataOpen()) {
        data.append(static_cast<char>(b));
        return;
    }
    ++earlyDataBytes_;
    earlyEscape_ = earlyEscape_ || b == 0x1b;
    keepEarly(b);
}

void TelnetProtocol::recordByte(uint8_t b) {
    if (skippingRecord_)
        return;
    if (record_.size() >= MaxRecord) {
        // No 5250 record is this long: the host is not sending one, or has lost its IAC EOR.
        // Holding on to it would let a host fill the memory.
        ++droppedRecords_;
        skippingRecord_ = true;
        record_ = QByteArray();
        return;
    }
    record_.append(static_cast<char>(b));
}

void TelnetProtocol::endOfRecord(QByteArray& data) {
    if (skippingRecord_) {
        skippingRecord_ = false;
        return;
    }
    if (records_)
        records_->push_back(std::move(record_));
    else
        data.append(record_);
    record_ = QByteArray();
}

void TelnetProtocol::startRecordsWhenReady() {
    if (fiveTwoFifty_ && !recordMode_ && tn5250Ready())
        recordMode_ = true;
}

bool TelnetProtocol::tn5250Ready() const {
    if (!fiveTwoFifty_ || !terminalTypeSent())
        return false;
    return weDo(OptBinary) && hostDoes(OptBinary) && weDo(OptEndOfRecord) && hostDoes(OptEndOfRecord);
}

QByteArray TelnetProtocol::frameRecord(const QByteArray& record) {
    QByteArray framed;
    framed.reserve(record.size() + record.count(static_cast<char>(IAC)) + 2);
    for (const char c : record) {
        framed.append(c);
        if (static_cast<uint8_t>(c) == IAC)
            framed.append(c);
    }
    framed.append(static_cast<char>(IAC));
    framed.append(static_cast<char>(EOR));
    return framed;
}

void TelnetProtocol::keepEarly(uint8_t b) {
    if (b == '\r' || b == '\n') {
        earlyLineOpen_ = false;
        return;
    }
    const bool printable = (b >= 0x20 && b < 0x7f) || b >= 0xa0;
    if (!printable)
        return;
    if (!earlyLineOpen_) {
        if (early_.count('\n') + (early_.isEmpty() ? 0 : 1) >= MaxEarlyLines)
            return;
        if (b == ' ')
            return; // a line starts at its first visible byte
        if (!early_.isEmpty())
            early_.append('\n');
        earlyLineOpen_ = true;
    }
    const qsizetype lineStart = early_.lastIndexOf('\n') + 1;
    if (early_.size() - lineStart < MaxEarlyLineLength)
        early_.append(static_cast<char>(b));
}

void TelnetProtocol::command(uint8_t verb, uint8_t option, QByteArray& replies) {
    if (!asked_.contains(static_cast<char>(option)))
        asked_.append(static_cast<char>(option));
    if (verb == DO || verb == DONT)
        lastUsVerb_[option] = verb;
    else
        lastHimVerb_[option] = verb;
    switch (verb) {
    case DO:
        if (us_[option] == Side::Enabled)
            return;
        if (weAgree(option)) {
            us_[option] = Side::Enabled;
            reply(replies, WILL, option);
        } else if (usRefused_[option] < MaxRefusals) {
            ++usRefused_[option];
            reply(replies, WONT, option);
        }
        return;
    case DONT:
        if (us_[option] == Side::Enabled) {
            us_[option] = Side::Disabled;
            reply(replies, WONT, option);
        }
        return;
    case WILL:
        if (him_[option] == Side::Enabled)
            return;
        if (hostMay(option)) {
            him_[option] = Side::Enabled;
            reply(replies, DO, option);
        } else if (himRefused_[option] < MaxRefusals) {
            ++himRefused_[option];
            reply(replies, DONT, option);
        }
        return;
    case WONT:
        if (him_[option] == Side::Enabled) {
            him_[option] = Side::Disabled;
            reply(replies, DONT, option);
        }
        return;
    default:
        return;
    }
}

void TelnetProtocol::subnegotiation(QByteArray& replies) {
    if (!sub_.isEmpty() && static_cast<uint8_t>(sub_[0]) == OptNewEnviron) {
        environSubnegotiation(replies);
        return;
    }
    const bool send = subLength_ == 2 && static_cast<uint8_t>(sub_[0]) == OptTerminalType &&
                      static_cast<uint8_t>(sub_[1]) == TtypeSend;
    typeAsked_ = typeAsked_ || send;
    if (!send || us_[OptTerminalType] != Side::Enabled || terminalTypeReplies_ >= MaxTerminalTypeReplies)
        return;
    ++terminalTypeReplies_;
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(SB));
    replies.append(static_cast<char>(OptTerminalType));
    replies.append(static_cast<char>(TtypeIs));
    replies.append(terminalType_);
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(SE));
}

void TelnetProtocol::environSubnegotiation(QByteArray& replies) {
    if (sub_.size() < 2 || static_cast<uint8_t>(sub_[1]) != EnvSend || us_[OptNewEnviron] != Side::Enabled)
        return;
    // The variables asked for: VAR or USERVAR, each followed by its name up to the next VAR or
    // USERVAR, ESC taking the byte after it as it is (RFC 1572). A name alone asks for everything of
    // its type. An IBM i server follows USERVAR "IBMRSEED" with its 8-byte seed, binary, in the
    // name's place (RFC 4777 section 5); its examples send it unescaped, so the 8 bytes are taken as
    // they come, whatever their values, and the list goes on after them.
    QByteArrayList asked;
    const qsizetype end = sub_.size();
    qsizetype i = 2;
    while (i < end) {
        const uint8_t type = static_cast<uint8_t>(sub_[i++]);
        if (type != EnvVar && type != EnvUserVar)
            continue; // no variable starts here: a malformed list, read on to the next one
        QByteArray name;
        while (i < end) {
            const uint8_t b = static_cast<uint8_t>(sub_[i]);
            if (b == EnvVar || b == EnvUserVar)
                break;
            if (b == EnvEsc && i + 1 < end)
                ++i;
            name.append(sub_[i++]);
            if (type == EnvUserVar && name == "IBMRSEED") {
                i = std::min(end, i + ServerSeedLength);
                break;
            }
        }
        asked << (type == EnvVar ? QByteArray("VAR") : QByteArray("USERVAR")) +
                     (name.isEmpty() ? QByteArray() : ' ' + name);
    }
    environRequested_ = asked;
    if (environReplies_ >= MaxEnvironReplies || deviceNamesUsedUp_)
        return;
    // RFC 4777 section 7: a host that cannot give the device asked for (it is in use) asks for
    // DEVNAME alone again, and closes the session when it is sent the same name once more. So
    // that request, after a name has gone out, takes the next name of the list; with none left
    // nothing is answered (there is no name to give that the host would take) and the session
    // ends with the names it tried. Any other request (every variable, the first one naming
    // DEVNAME) is answered with the name in use so far, the first one to begin with.
    const bool anotherName = deviceNamesSent_ > 0 && asked.contains(QByteArray("USERVAR DEVNAME"));
    if (anotherName) {
        if (deviceNamesSent_ >= deviceNames_.size()) {
            deviceNamesUsedUp_ = true;
            return;
        }
        ++deviceNamesSent_;
    } else if (deviceNamesSent_ == 0) {
        deviceNamesSent_ = 1;
    }
    deviceNameSent_ = deviceNames_.value(deviceNamesSent_ - 1);
    ++environReplies_;
    appendEnvironAnswer(replies, anotherName);
}

void TelnetProtocol::appendEnvironAnswer(QByteArray& replies, bool deviceNameOnly) const {
    // The device name, then (unless the host asked for the name alone) the keyboard type with
    // the code page and character set it decides on: whatever else the host asked for, these are
    // all Corvane has to say.
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(SB));
    replies.append(static_cast<char>(OptNewEnviron));
    replies.append(static_cast<char>(EnvIs));
    const auto variable = [&replies](const QByteArray& name, const QByteArray& value) {
        replies.append(static_cast<char>(EnvUserVar));
        appendEnvironText(replies, name);
        replies.append(static_cast<char>(EnvValue));
        appendEnvironText(replies, value);
    };
    variable("DEVNAME", deviceNameSent_);
    if (!deviceNameOnly && !keyboardType_.isEmpty()) {
        variable("KBDTYPE", keyboardType_);
        if (!codePage_.isEmpty())
            variable("CODEPAGE", codePage_);
        if (!characterSet_.isEmpty())
            variable("CHARSET", characterSet_);
    }
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(SE));
}

QString TelnetProtocol::deviceNameProblem(const QByteArray& name) {
    if (name.isEmpty())
        return {};
    if (name.size() > MaxDeviceName)
        return QStringLiteral("A device name has at most 10 characters.");
    const auto special = [](char c) { return c == '$' || c == '#' || c == '@'; };
    const QByteArray upper = bytes::asciiUpper(name);
    const char first = upper[0];
    if (!((first >= 'A' && first <= 'Z') || special(first)))
        return QStringLiteral("A device name begins with a letter, $, # or @.");
    for (const char c : upper)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || special(c) || c == '_' || c == '.'))
            return QStringLiteral("A device name holds only letters, digits, $, #, @, _ and full stops.");
    return {};
}

QByteArray TelnetProtocol::escape(const QByteArray& out) {
    if (!out.contains(static_cast<char>(IAC)) && !out.contains('\r'))
        return out;
    QByteArray escaped;
    escaped.reserve(out.size() + 8);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out[i];
        escaped.append(c);
        if (static_cast<uint8_t>(c) == IAC)
            escaped.append(c);
        else if (c == '\r' && (i + 1 == out.size() || out[i + 1] != '\n'))
            escaped.append('\0');
    }
    return escaped;
}

QByteArray TelnetProtocol::optionName(uint8_t option) {
    switch (option) {
    case 0:
        return "BINARY";
    case OptEcho:
        return "ECHO";
    case OptSuppressGoAhead:
        return "SUPPRESS-GO-AHEAD";
    case 5:
        return "STATUS";
    case 6:
        return "TIMING-MARK";
    case OptTerminalType:
        return "TERMINAL-TYPE";
    case 25:
        return "END-OF-RECORD";
    case 31:
        return "WINDOW-SIZE";
    case 32:
        return "TERMINAL-SPEED";
    case 33:
        return "REMOTE-FLOW-CONTROL";
    case 34:
        return "LINEMODE";
    case 35:
        return "X-DISPLAY-LOCATION";
    case 36:
        return "ENVIRON";
    case 37:
        return "AUTHENTICATION";
    case 38:
        return "ENCRYPT";
    case 39:
        return "NEW-ENVIRON";
    default:
        return "option " + QByteArray::number(option);
    }
}

QString TelnetProtocol::waitingText() const {
    if (terminalTypeSent())
        return {};
    QString text;
    if (typeAsked_)
        text = QStringLiteral("The host asked for the terminal type before Corvane had agreed to send it, "
                              "and not again since");
    else if (weDo(OptTerminalType))
        text =
            QStringLiteral("The host agreed that Corvane sends its terminal type, but has not asked for it");
    else
        text = QStringLiteral("The host has not asked for the terminal type");
    text += QStringLiteral(", and a VT100 full-screen session starts only after it. ");
    if (!asked_.isEmpty()) {
        QStringList names;
        for (const char option : asked_)
            names << QString::fromLatin1(optionName(static_cast<uint8_t>(option)));
        text += QStringLiteral("It negotiated %1 only.").arg(names.join(QStringLiteral(", ")));
    } else if (heard_) {
        text += QStringLiteral("It has sent no telnet request at all.");
    } else {
        text += QStringLiteral("It has sent nothing at all.");
    }
    if (!early_.isEmpty())
        text += QStringLiteral(" It said: ") +
                bytes::fromAnsi(early_).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString TelnetProtocol::not5250Reason() const {
    if (!fiveTwoFifty_ || tn5250Ready())
        return {};
    if (!heard_)
        return QStringLiteral("it sent nothing at all");
    QStringList refused, neverAsked, oneWay, parts;
    QString terminalType;
    for (const uint8_t option : FiveTwoFiftyOptions) {
        const QString name = QString::fromLatin1(optionName(option));
        const bool usRefused = !weDo(option) && lastUsVerb_[option] == DONT;
        const bool himRefused =
            option != OptTerminalType && !hostDoes(option) && lastHimVerb_[option] == WONT;
        if (usRefused || himRefused) {
            refused << name;
        } else if (option == OptTerminalType) {
            if (!weDo(option))
                neverAsked << name;
            else if (!terminalTypeSent())
                terminalType = typeAsked_ ? QStringLiteral("it asked for the terminal type before Corvane "
                                                           "had agreed to send it, and not again since")
                                          : QStringLiteral("it agreed to TERMINAL-TYPE but never asked "
                                                           "for the type");
        } else if (weDo(option) != hostDoes(option)) {
            oneWay << name;
        } else if (!weDo(option)) {
            neverAsked << name;
        }
    }
    if (!refused.isEmpty())
        parts << QStringLiteral("it refused ") + listed(refused, QStringLiteral("and"));
    if (!terminalType.isEmpty())
        parts << terminalType;
    if (!neverAsked.isEmpty())
        parts << QStringLiteral("it never asked for ") + listed(neverAsked, QStringLiteral("or"));
    if (!oneWay.isEmpty())
        parts << QStringLiteral("it agreed ") + listed(oneWay, QStringLiteral("and")) +
                     QStringLiteral(" in one direction only");
    if (earlyEscape_)
        parts << QStringLiteral("it sent a VT100 screen instead");
    else if (!early_.isEmpty())
        parts << QStringLiteral("it said: ") +
                     bytes::fromAnsi(early_).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    else if (earlyDataBytes_ > 0)
        parts << QStringLiteral("it sent other data instead");
    return parts.join(QStringLiteral("; "));
}
