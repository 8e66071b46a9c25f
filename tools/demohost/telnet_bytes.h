#pragma once

#include <string>
#include <string_view>

// The bytes of telnet commands (RFC 854, RFC 855) as both of the demo host's modes send them. The
// demo host writes these itself instead of using the terminal's transport/ code, so that a fault
// in the terminal's telnet is not hidden by the same fault in the host it is tested against.
namespace demohost::telnetbytes {

// IAC VERB OPTION: a WILL, WONT, DO or DONT.
std::string command(unsigned char verb, unsigned char option);

// DATA with every IAC byte doubled, as data and subnegotiation bodies go on the wire.
std::string doubledIac(std::string_view data);

// IAC SB OPTION BODY IAC SE, the IAC bytes of BODY doubled.
std::string subnegotiation(unsigned char option, std::string_view body);

} // namespace demohost::telnetbytes
