#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "transport/connect_failure.h"
#include "transport/name_lookup.h"

#include <functional>
#include <vector>

// Connecting, before there is a session: the race of a host's addresses for one TCP connection.
// What follows on the socket it gives (TLS, the reader, sending) is HostConnection's.
class HostConnector {
public:
    // How long an address has to connect before the next one starts beside it (RFC 8305).
    static constexpr int AttemptDelayMs = 250;

    // Connects to the first of `addresses` that answers, IPv6 and IPv4 alike: they start in their
    // order, each AttemptDelayMs after the one before unless that one has failed sooner, and race
    // within the one time limit on `clock`, waiting through `pump`; the first to connect is kept
    // and the others are closed. The socket it gives is non-blocking, with TCP_NODELAY and
    // SO_OOBINLINE set. -1 when none connects, and when `givenUp` (asked between the waits) says
    // so or the program quits during the wait; `why` then says what the addresses answered:
    // refused when one refused, else silent when one ran out of time, else what the last one
    // answered (unreachable, an error).
    static int connect(const std::vector<SocketAddress>& addresses, EventPump& pump, const Clock& clock,
                       int timeoutMs, const std::function<bool()>& givenUp, ConnectFailure* why);
};
