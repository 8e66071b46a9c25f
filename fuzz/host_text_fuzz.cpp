// A host text comes from the command line, the connect dialog, the host list and macros: whatever
// its bytes, the parser must give a host it can name back, or none.
#include "fuzz/fuzz_support.h"
#include "transport/host_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const HostTarget t = parseHostText(text);
    if (!t.valid)
        return 0;
    FUZZ_CHECK(!t.name.isEmpty());
    FUZZ_CHECK(!t.name.contains('\0'));
    FUZZ_CHECK(text.contains(t.name));
    FUZZ_CHECK(t.portFor(0) != 0);
    if (!t.extended) {
        // A plain host text is looked up as it stands.
        FUZZ_CHECK(t.name == text);
        FUZZ_CHECK(!t.tls && t.port == 0);
    }
    // Writing the target back parses to the same target, and writing that back gives the same text.
    const QByteArray again = hostText(t);
    const HostTarget u = parseHostText(again);
    FUZZ_CHECK(u.valid && u.name == t.name && u.port == t.port && u.tls == t.tls && u.telnet == t.telnet &&
               u.tn5250 == t.tn5250 && u.isAddress == t.isAddress);
    FUZZ_CHECK(hostText(u) == again);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    return {"as400a",
            "tls:as400a:992",
            "[::1]:2323",
            "TLS:[fe80::1%lo]",
            "::ffff:10.0.0.1",
            "10.0.0.1:23",
            "[::1",
            "host:99999",
            "tls::23",
            "TELNET:TELNET:3",
            "telnet:telnet:3",
            "[tls]:23",
            "[TELNETS]:992",
            "telnets:tls:1",
            "tls:23",
            "[10.0.0.1]:23x",
            "[as400a]",
            "telnet:[tls]:5",
            "[a:b]:1",
            "[]:23",
            "[[\xfe]",
            "[[as4s4%0s4%0a]",
            "tn5250:as400a",
            "TN5250S:[::1]:992",
            "[tn5250]:23",
            "tn5250:tn5250s:1"};
}
