// A channel for tests and benchmarks: keeps every message, lets a test wait
// for what it expects, and can play a page that reads slowly.
#pragma once

#include "shell/shell.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qf::test {

class TestChannel final : public Channel {
  public:
    struct Message {
        bool bytes;
        std::string data;
    };

    bool send_bytes(std::span<const std::uint8_t> bytes) override;
    bool send_text(std::string_view text) override;
    std::size_t pending_bytes() const override;

    std::vector<Message> messages() const;
    std::size_t count() const;
    // Every byte message joined: the body as the page rebuilds it.
    std::string body() const;
    // Waits until the messages satisfy the condition; false after timeout.
    bool wait_for(const std::function<bool(const std::vector<Message>&)>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits for a text message (the end or an error).
    bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // From now on every send fails, as when the page has gone.
    void close();
    // While slow, byte messages stay pending (counted by pending_bytes) until
    // take() hands them to the "page".
    void set_slow(bool slow);
    void take();

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Message> messages_;
    bool closed_ = false;
    bool slow_ = false;
    std::size_t pending_ = 0;
};

} // namespace qf::test
