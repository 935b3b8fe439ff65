#include "shell/headless.h"

#include <chrono>

namespace qf {

HeadlessShell::HeadlessShell() : thread_([this] { loop(); }) {}

HeadlessShell::~HeadlessShell() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HeadlessShell::post(std::function<void()> work) {
    {
        std::lock_guard g(lock_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void HeadlessShell::set_title(const std::string& title) {
    std::lock_guard g(lock_);
    titles_.push_back(title);
}

std::string HeadlessShell::title() const {
    std::lock_guard g(lock_);
    return titles_.empty() ? std::string() : titles_.back();
}

std::vector<std::string> HeadlessShell::titles() const {
    std::lock_guard g(lock_);
    return titles_;
}

void HeadlessShell::settle() {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        std::lock_guard g(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock g(m);
    cv.wait(g, [&] { return done; });
}

void HeadlessShell::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (...) {
        }
    }
}

bool RecordingChannel::send_bytes(std::span<const std::uint8_t> bytes) {
    std::lock_guard g(lock_);
    if (closed_) return false;
    messages_.push_back({true, std::string(bytes.begin(), bytes.end())});
    changed_.notify_all();
    return true;
}

bool RecordingChannel::send_text(std::string_view text) {
    std::lock_guard g(lock_);
    if (closed_) return false;
    messages_.push_back({false, std::string(text)});
    changed_.notify_all();
    return true;
}

std::vector<RecordingChannel::Message> RecordingChannel::messages() const {
    std::lock_guard g(lock_);
    return messages_;
}

bool RecordingChannel::wait_closed(int timeout_ms) const {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] {
        for (const auto& m : messages_)
            if (!m.bytes) return true;
        return false;
    });
}

void RecordingChannel::close() {
    std::lock_guard g(lock_);
    closed_ = true;
}

} // namespace qf
