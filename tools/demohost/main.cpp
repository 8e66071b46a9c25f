// corvane-demohost: a loopback host that behaves like an AS/400 in VT100 full-screen mode, for
// demonstrating the terminal and as the host that end-to-end tests talk to.

#include "tools/demohost/five250_screens.h"
#include "tools/demohost/host_server.h"
#include "tools/demohost/tls_server.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUsageLine =
    "Usage: corvane-demohost [--port N] [--listen ADDRESS] [--tls [--cert FILE --key FILE]]\n"
    "                        [--telnet | --5250 [--record-log FILE] [--devices-in-use NAME,...]\n"
    "                        [--ccsid 37|285|1146]]\n";

// A command line that is not usable: the reason and the usage line on standard error, exit 64
// (EX_USAGE), as the terminal does.
int usage(const std::string& reason) {
    std::fprintf(stderr, "corvane-demohost: %s\n%sTry 'corvane-demohost --help' for more information.\n",
                 reason.c_str(), kUsageLine);
    return 64;
}

int help() {
    std::printf(
        "%s"
        "A loopback host that behaves like an IBM i in VT100 full-screen mode, or over TN5250:\n"
        "a sign-on panel, menus and a sign-off, for trying Corvane and for its tests. It prints the line\n"
        "\"listening on ADDRESS:PORT\" once it accepts connections, and serves until stopped.\n"
        "\n"
        "Options:\n"
        "  --port N          the TCP port, 0 (the default) for any free port\n"
        "  --listen ADDRESS  the address to listen on, 127.0.0.1 (the default) or ::1\n"
        "  --tls             serve TLS, with a self-signed certificate made at start\n"
        "  --cert, --key     the PEM certificate (chain) and key to serve instead\n"
        "  --telnet          negotiate the terminal type first, as a current telnet server does\n"
        "  --5250            serve TN5250, the 5250 data stream of IBM i, to a 5250 display type\n"
        "                    such as IBM-3179-2, instead of the VT100 mode\n"
        "  --record-log FILE with --5250: write every record the terminal sends to FILE, one line\n"
        "                    of hexadecimal each (FF undoubled, no IAC EOR), and what it answered\n"
        "                    in the negotiation on lines starting with \"#\"; FILE is emptied and\n"
        "                    made readable by its owner only: it holds what was typed, passwords too\n"
        "  --devices-in-use NAME,...\n"
        "                    with --5250: display device names taken already; a terminal that asks\n"
        "                    for one is asked for another name, as IBM i does (RFC 4777 section 7)\n"
        "  --ccsid N         with --5250: write the panels in CCSID 37 (the default), 285 (United\n"
        "                    Kingdom) or 1146 (the same with the euro); the main menu then shows\n"
        "                    the page's currency signs\n"
        "  --help            print this help and exit\n"
        "  --version         print the version and exit\n"
        "\n"
        "It reads and writes no file, except the certificate and key given and the record log.\n",
        kUsageLine);
    return 0;
}

bool parsePort(const char* text, uint16_t* port) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    bool telnet = false;
    bool mode5250 = false;
    std::string recordLogFile;
    std::vector<std::string> devicesInUse;
    bool ccsidGiven = false;
    std::string address = "127.0.0.1";
    bool tls = false;
    std::string certFile;
    std::string keyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            return help();
        } else if (arg == "--version") {
            std::printf("corvane-demohost (corvane) %s\n", CORVANE_VERSION);
            return 0;
        } else if (arg == "--tls") {
            tls = true;
        } else if (arg == "--listen" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--cert" && i + 1 < argc) {
            certFile = argv[++i];
        } else if (arg == "--key" && i + 1 < argc) {
            keyFile = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            if (!parsePort(argv[++i], &port))
                return usage(std::string("not a port: ") + argv[i]);
        } else if (arg.rfind("--port=", 0) == 0) {
            if (!parsePort(argv[i] + 7, &port))
                return usage(std::string("not a port: ") + (argv[i] + 7));
        } else if (arg == "--telnet") {
            telnet = true;
        } else if (arg == "--5250") {
            mode5250 = true;
        } else if (arg == "--record-log" && i + 1 < argc) {
            recordLogFile = argv[++i];
        } else if (arg == "--devices-in-use" && i + 1 < argc) {
            // Names as a list with commas, taken in upper case as the terminal sends them.
            std::string list = argv[++i];
            for (char& c : list)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(',', start);
                const std::string name = list.substr(start, comma - start);
                if (!name.empty())
                    devicesInUse.push_back(name);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (arg == "--ccsid" && i + 1 < argc) {
            uint16_t ccsid = 0;
            if (!parsePort(argv[++i], &ccsid) || !demohost::tn5250::setCodePage(ccsid))
                return usage(std::string("--ccsid takes 37, 285 or 1146, not ") + argv[i]);
            ccsidGiven = true;
        } else if (arg == "--listen" || arg == "--cert" || arg == "--key" || arg == "--port" ||
                   arg == "--record-log" || arg == "--devices-in-use" || arg == "--ccsid") {
            return usage(arg + " needs a value");
        } else if (arg.rfind("--", 0) == 0) {
            return usage("unknown option: " + arg);
        } else {
            return usage("unexpected parameter: " + arg);
        }
    }

    // The stop signals are blocked except while the server waits, so a stop never lands in the
    // middle of a send.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (certFile.empty() != keyFile.empty() || (!tls && !certFile.empty()))
        return usage("--cert and --key go together, with --tls");
    if (telnet && mode5250)
        return usage("--telnet and --5250 are two modes: give one");
    if (!recordLogFile.empty() && !mode5250)
        return usage("--record-log goes with --5250");
    if ((!devicesInUse.empty() || ccsidGiven) && !mode5250)
        return usage("--devices-in-use and --ccsid go with --5250");

    // The log holds what the terminal sent, passwords too: a new file only its owner can read.
    std::FILE* recordLog = nullptr;
    if (!recordLogFile.empty()) {
        const int fd = ::open(recordLogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // An existing file keeps its inode: its mode is set here, not taken over.
        if (fd >= 0 && ::fchmod(fd, 0600) == 0)
            recordLog = ::fdopen(fd, "w");
        if (!recordLog) {
            std::fprintf(stderr, "corvane-demohost: cannot write the record log %s: %s\n",
                         recordLogFile.c_str(), std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            return 1;
        }
    }

    demohost::TlsServer tlsServer;
    demohost::HostServer server;
    server.setTelnet(telnet);
    server.set5250(mode5250);
    server.setRecordLog(recordLog);
    server.setDevicesInUse(devicesInUse);
    if (tls) {
        if (!tlsServer.setUp(certFile, keyFile)) {
            std::fprintf(stderr, "corvane-demohost: TLS: %s\n", tlsServer.error().c_str());
            return 1;
        }
        server.setTls(tlsServer.context());
        std::fprintf(stderr, "demohost: TLS certificate SHA-256 fingerprint %s\n",
                     tlsServer.fingerprint().c_str());
    }
    if (!server.listen(port, address)) {
        std::fprintf(stderr, "corvane-demohost: cannot listen on %s\n", server.error().c_str());
        return 1;
    }
    // Scripts read the port from this line.
    std::printf("listening on %s\n", server.endpoint().c_str());
    std::fflush(stdout);
    const int status = server.run();
    if (recordLog)
        std::fclose(recordLog);
    return status;
}
