// A shell without a window, for tests and tools: posted work runs in order on
// one thread of its own, the title is remembered, and channels record what
// they were sent.
#pragma once

#include "shell/shell.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

class HeadlessShell final : public Shell {
  public:
    HeadlessShell();
    ~HeadlessShell() override;

    void post(std::function<void()> work) override;
    void set_title(const std::string& title) override;

    std::string title() const;
    std::vector<std::string> titles() const; // every title set, in order
    // Waits until everything posted so far has run.
    void settle();

  private:
    void loop();
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::string> titles_;
    bool stopping_ = false;
    std::thread thread_;
};

// A channel that keeps every message; byte messages and text messages apart.
class RecordingChannel final : public Channel {
  public:
    struct Message {
        bool bytes;
        std::string data;
    };
    bool send_bytes(std::span<const std::uint8_t> bytes) override;
    bool send_text(std::string_view text) override;

    std::vector<Message> messages() const;
    // Waits until a text message (end or error) has arrived or timeout_ms passed.
    bool wait_closed(int timeout_ms) const;
    // From now on every send fails, as when the page has gone.
    void close();

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Message> messages_;
    bool closed_ = false;
};

} // namespace qf
