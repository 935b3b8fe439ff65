/*
 * Checks that the typed text is an http or https address with a non-empty host, and hands the
 * parsed form to the system's URL handler.
 */
#include "files/open_link.h"

#include "platform/opener.h"
#include "link/url.h"

namespace qf {

std::expected<std::string, std::string> web_address(std::string_view typed) {
    auto url = url::parse(trim_white_space(typed));
    if (!url) return std::unexpected(std::string("that is not a web address"));
    if ((url->scheme != "http" && url->scheme != "https") || !url->host ||
        url->host->kind == url::Host::Kind::empty)
        return std::unexpected(std::string("only http and https addresses are opened"));
    // The serialized parse is what gets opened, not the text as typed.
    return url->href();
}

Answer open_link(Call& call) {
    auto address = web_address(call.text("url"));
    if (!address) return std::unexpected(address.error());
    auto started = start_url_handler(*address);
    if (!started) return std::unexpected("no browser could be opened: " + started.error());
    // Success answers JSON null.
    return nullptr;
}

} // namespace qf
