/*
 * Delivers host messages to the page by posting, to the main thread, a script that hands each
 * message to the page's channel id. Bytes travel as base64 and text as it is, both inside a JSON
 * string literal. A shared State holds the shell, the page generation, the id, whether the channel
 * lives, and the bytes not yet taken. Each send adds its size to that count, and either the posted
 * work or the completion takes it off again. The channel dies when the page answers false, the
 * call fails, or the window's generation moves on.
 */
#include "shell/gtk/page_channel.h"

#include "platform/glib_ptr.h"
#include "shell/gtk/gtk_shell.h"

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <atomic>

namespace qf {

namespace {

// Shared by the channel, its posted work and each call in flight; the counters are atomic because
// senders may be on any thread while the main thread updates them.
struct State {
    GtkShell* shell;
    unsigned generation;
    std::uint32_t id;
    std::atomic<bool> alive{true};
    std::atomic<std::size_t> pending{0};
};

// One per evaluated message: it keeps State alive until completion and remembers what to take off
// pending.
struct Sent {
    std::shared_ptr<State> state;
    std::size_t size;
};

// Runs when the page has taken one message; owns the message's record.
void delivered(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
    // Taken off before the result is read, so a failed delivery releases its back-pressure too.
    sent->state->pending -= sent->size;
    GError* raw = nullptr;
    glib::Object<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
    glib::Error error(raw);
    // The page answers false when it no longer has the channel.
    if (error || !value || !jsc_value_to_boolean(value.get())) sent->state->alive = false;
}

class PageChannel final : public Channel {
  public:
    explicit PageChannel(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool send_bytes(std::span<const std::uint8_t> bytes) override {
        if (!state_->alive) return false;
        // pending counts the raw size, not the longer base64 text.
        glib::Chars b64(g_base64_encode(bytes.data(), bytes.size()));
        return send(channel_script(state_->id, true, b64.get()), bytes.size());
    }

    bool send_text(std::string_view text) override {
        if (!state_->alive) return false;
        return send(channel_script(state_->id, false, text), text.size());
    }

    std::size_t pending_bytes() const override { return state_->pending; }

  private:
    // True once queued; a message lost later shows up only as false from later sends.
    bool send(std::string script, std::size_t size) {
        state_->pending += size;
        state_->shell->post([state = state_, script = std::move(script), size] {
            WebKitWebView* view = state->shell->view();
            // Checked when the work runs, not when it was sent: if the window has committed
            // another page since, the message is dropped and the channel dies.
            if (!state->alive || !view || state->shell->page_generation() != state->generation) {
                state->alive = false;
                state->pending -= size;
                return;
            }
            // Ownership passes through GLib's user data; delivered takes it back.
            auto sent = std::make_unique<Sent>(Sent{state, size});
            webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, delivered, sent.release());
        });
        return true;
    }

    std::shared_ptr<State> state_;
};

} // namespace

// For id 7 and text a"b the result is window.__quillfern_deliver(7,0,"a\"b"); invalid UTF-8
// becomes U+FFFD instead of throwing.
std::string channel_script(std::uint32_t id, bool bytes, std::string_view data) {
    std::string literal = nlohmann::json(std::string(data)).dump(-1, ' ', false,
                                                                 nlohmann::json::error_handler_t::replace);
    return "window.__quillfern_deliver(" + std::to_string(id) + "," + (bytes ? "1," : "0,") + literal + ")";
}

ChannelPtr make_page_channel(GtkShell& shell, unsigned generation, std::uint32_t id) {
    auto state = std::make_shared<State>();
    state->shell = &shell;
    state->generation = generation;
    state->id = id;
    return std::make_shared<PageChannel>(std::move(state));
}

} // namespace qf
