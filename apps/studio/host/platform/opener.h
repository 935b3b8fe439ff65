// The system's handler for web addresses: one backend per operating system.
//
// Linux (opener_xdg.cpp): the program xdg-open with the address as its one
// argument, found on PATH and started directly, never through a shell.
//
// Windows (not built here): the program rundll32 with the two arguments
// "url.dll,FileProtocolHandler" and the address, started with CreateProcessW
// (the command line quoted by the CommandLineToArgvW rules, no shell), its
// standard handles on NUL and no handles inherited; a thread waits on the
// process handle and closes it.
#pragma once

#include <expected>
#include <string>

namespace qf {

// Starts the handler on url, which the caller has already checked and
// serialised, with standard input, output and error on nothing. Returns as
// soon as it has started; a background thread waits for it to end so that it
// is reaped. The failure is the system's own error text.
std::expected<void, std::string> start_url_handler(const std::string& url);

} // namespace qf
