#include "shell/headless.h"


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

} // namespace qf
