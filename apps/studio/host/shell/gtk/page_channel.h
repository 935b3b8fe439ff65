#pragma once

#include "shell/shell.h"

#include <cstdint>

namespace qf {

class GtkShell;

// A channel to the page that was in the window at `generation`. It dies when
// the window moves to another page or the page no longer knows the channel.
ChannelPtr make_page_channel(GtkShell& shell, unsigned generation, std::uint32_t id);

// The script that hands one message to the page's channel `id`.
std::string channel_script(std::uint32_t id, bool bytes, std::string_view data);

} // namespace qf
