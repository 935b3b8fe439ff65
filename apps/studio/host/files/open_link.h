// Opening web addresses in the user's browser: the page may ask for any text,
// so only what parses as an http or https address is handed over, and always
// in its serialised form.
#pragma once

#include "commands/commands.h"

#include <expected>
#include <string>
#include <string_view>

namespace qf {

// The address as the browser receives it: trimmed, parsed and serialised
// (scheme and host in lower case, characters outside the URL alphabet
// percent-encoded). The failure is the text the page receives.
std::expected<std::string, std::string> web_address(std::string_view typed);

// Command open_link (url): starts the system's browser on the address and
// answers null at once, without waiting for the browser.
Answer open_link(Call& call);

} // namespace qf
