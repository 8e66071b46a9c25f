#include "tools/demohost/telnet_bytes.h"

namespace demohost::telnetbytes {

namespace {

constexpr char Iac = static_cast<char>(255), Sb = static_cast<char>(250), Se = static_cast<char>(240);

} // namespace

std::string command(unsigned char verb, unsigned char option) {
    return std::string{Iac, static_cast<char>(verb), static_cast<char>(option)};
}

std::string doubledIac(std::string_view data) {
    std::string out;
    out.reserve(data.size() + 8);
    for (const char ch : data) {
        out += ch;
        if (ch == Iac)
            out += ch;
    }
    return out;
}

std::string subnegotiation(unsigned char option, std::string_view body) {
    return std::string{Iac, Sb, static_cast<char>(option)} + doubledIac(body) + std::string{Iac, Se};
}

} // namespace demohost::telnetbytes
