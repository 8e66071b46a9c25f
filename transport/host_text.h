#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <cstdint>

// What a host text names: the host to look up, the port and whether the session is encrypted.
//
//     [tls: | telnet: | telnets: | tn5250: | tn5250s:] NAME | a.b.c.d | [IPv6] | [NAME] | IPv6   [:PORT]
//
// (no :PORT after a bare IPv6 literal). Brackets also hold a name, so that a host named like a
// prefix can be given with a port: "[tls]:23" is the host tls, where "tls:23"
// is the host 23 over TLS. The prefixes are taken in any letter case: "tls:" is the
// raw session over TLS, "telnet:" a session that negotiates telnet options first (as a current
// host's telnet server asks), "telnets:" both; "tn5250:" a 5250 session, which negotiates telnet
// options too (so it is a telnet target as well), and "tn5250s:" the same over TLS. A text that uses none of
// these additions (a name, a dotted address) means what it always meant: the name is looked up as it stands
// and the port comes from the caller. A text that uses one of them but breaks its rules ("[::1", "host:",
// "host:99999", "tls:", "tls::23", "a:b:c") names no host at all, so connecting to it fails like an unknown
// name. A 5250 host text may name the display devices to ask for before the host, and options after it:
//
//     tn5250: | tn5250s:  [DEVICE[,DEVICE...]@] HOST [:PORT] [;ccsid=N] [;wide]
//
// (a device name is 1 to 10 characters of an IBM i name; the last "@" ends the names); a device name
// that is not one, or an option not in this list, makes the text name no host.
struct HostTarget {
    // The text is a host text the rules above accept.
    bool valid = false;
    // "tls:", "telnets:" or "tn5250s:" was given.
    bool tls = false;
    // "telnet:", "telnets:", "tn5250:" or "tn5250s:" was given: the session speaks the telnet
    // protocol.
    bool telnet = false;
    // "tn5250:" or "tn5250s:" was given: the host is to show 5250 screens (telnet is true too).
    bool tn5250 = false;
    // "tn5250:DEVICE[,DEVICE...]@HOST": the display device names the session asks the host for,
    // in turn (upper case); none when the host is to name the device itself.
    QByteArrayList deviceNames;
    // "tn5250:HOST;ccsid=N": the code page of the 5250 screen, 0 when not given (the default).
    uint16_t ccsid = 0;
    // "tn5250:HOST;wide": a 27 x 132 display is asked for.
    bool wideScreen = false;
    // The name or address to look up, without brackets.
    QByteArray name;
    // The explicit :PORT, 0 when none was given.
    uint16_t port = 0;
    // An IPv4 or IPv6 address rather than a name: certificates are checked against their IP entries.
    bool isAddress = false;
    // The text used a prefix, :PORT, brackets or an IPv6 literal.
    bool extended = false;

    // The port to connect to: the explicit one wins; otherwise the caller's (0 for none), then 992
    // for a TLS session and 23 for a plain one.
    uint16_t portFor(int callerPort) const;
};

// `text` is the host text already trimmed and without apostrophes.
HostTarget parseHostText(const QByteArray& text);

// A host text that parseHostText reads back as the same host, port, TLS, telnet and 5250 choice: the
// prefix, the name (bracketed where it must be), the port when one was given.
QByteArray hostText(const HostTarget& target);

// The telnet: (or, for a TLS target, telnets:) host text that reaches the same host and port:
// brackets around an IPv6 address, the port unless it is the usual one of that prefix.
QByteArray telnetHostText(const HostTarget& target, uint16_t port);

inline constexpr uint16_t PlainPort = 23;
inline constexpr uint16_t TlsPort = 992;
