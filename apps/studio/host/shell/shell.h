// shell/ owns the desktop shell: the window, the embedded interface
// (assets.h), the bridge for host commands and the channels to the page. The
// GTK backend is shell/gtk/; headless.h is a shell without a window.
//
// What the host needs of the desktop shell, apart from drawing the window:
// handing work to the main thread, the window title, and channels to the page.
// The GTK backend lives in shell/gtk/; tests use shell/headless.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qf {

// An ordered stream of messages from the host to one page. Messages arrive in
// the page in the order they were sent. Safe to use from any thread.
class Channel {
  public:
    virtual ~Channel() = default;
    // Each returns false once the page or its channel is gone; nothing sent
    // after that arrives.
    virtual bool send_bytes(std::span<const std::uint8_t> bytes) = 0;
    virtual bool send_text(std::string_view text) = 0;
    // Bytes sent but not yet taken by the page, for back-pressure.
    virtual std::size_t pending_bytes() const { return 0; }
};
using ChannelPtr = std::shared_ptr<Channel>;

inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// Reads a page's channel reference ("__CHANNEL__:" and the number).
bool parse_channel_ref(std::string_view ref, std::uint32_t& id);

class Shell {
  public:
    virtual ~Shell() = default;
    // Runs work on the main thread, in the order posted. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Main thread only.
    virtual void set_title(const std::string& title) = 0;
};

} // namespace qf
