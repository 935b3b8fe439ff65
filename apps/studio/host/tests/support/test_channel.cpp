/*
 * Records every message under one mutex and wakes all waiters on each accepted send. After
 * close(), sends fail and record nothing. While slow, byte sends add to a pending count that
 * take() or set_slow(false) resets to zero; text sends never add to it.
 */
#include "support/test_channel.h"

namespace qf::test {

bool TestChannel::send_bytes(std::span<const std::uint8_t> bytes) {
    std::lock_guard g(lock_);
    if (closed_) return false;
    messages_.push_back({true, std::string(bytes.begin(), bytes.end())});
    // Bytes sent before set_slow(true) never count as pending, because only sends made while slow
    // add here.
    if (slow_) pending_ += bytes.size();
    changed_.notify_all();
    return true;
}

bool TestChannel::send_text(std::string_view text) {
    std::lock_guard g(lock_);
    if (closed_) return false;
    messages_.push_back({false, std::string(text)});
    changed_.notify_all();
    return true;
}

std::size_t TestChannel::pending_bytes() const {
    std::lock_guard g(lock_);
    return pending_;
}

std::vector<TestChannel::Message> TestChannel::messages() const {
    std::lock_guard g(lock_);
    return messages_;
}

std::size_t TestChannel::count() const {
    std::lock_guard g(lock_);
    return messages_.size();
}

std::string TestChannel::body() const {
    std::lock_guard g(lock_);
    std::string out;
    // Text messages are left out, so only byte payloads make up the body.
    for (const auto& m : messages_)
        if (m.bytes) out += m.data;
    return out;
}

bool TestChannel::wait_for(const std::function<bool(const std::vector<Message>&)>& condition,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock g(lock_);
    // The predicate is checked before the first wait, so a condition that already holds returns
    // true at once.
    return changed_.wait_for(g, timeout, [&] { return condition(messages_); });
}

bool TestChannel::wait_closed(std::chrono::milliseconds timeout) const {
    return wait_for(
        [](const auto& messages) {
            for (const auto& m : messages)
                if (!m.bytes) return true;
            return false;
        },
        timeout);
}

void TestChannel::close() {
    std::lock_guard g(lock_);
    closed_ = true;
}

void TestChannel::set_slow(bool slow) {
    std::lock_guard g(lock_);
    slow_ = slow;
    if (!slow) pending_ = 0;
}

void TestChannel::take() {
    std::lock_guard g(lock_);
    pending_ = 0;
}

} // namespace qf::test
