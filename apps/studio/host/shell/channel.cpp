/*
 * Parses a channel reference: the prefix followed by one or more ASCII digits that fit in a
 * uint32_t; any other text, or overflow, returns false.
 */
#include "shell/shell.h"

#include <charconv>

namespace qf {

bool parse_channel_ref(std::string_view ref, std::uint32_t& id) {
    if (!ref.starts_with(channel_prefix)) return false;
    auto digits = ref.substr(channel_prefix.size());
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return ec == std::errc{} && end == digits.data() + digits.size();
}

} // namespace qf
