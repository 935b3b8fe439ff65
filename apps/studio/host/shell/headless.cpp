/*
 * A windowless shell: posted work goes to a one-worker Runtime, and titles are kept under a lock.
 * settle posts a marker job and blocks until the worker has run it.
 */
#include "shell/headless.h"

#include <condition_variable>

namespace qf {

HeadlessShell::HeadlessShell() = default;

HeadlessShell::~HeadlessShell() = default;

void HeadlessShell::post(std::function<void()> work) { loop_.spawn(std::move(work)); }

void HeadlessShell::set_title(const std::string& title) {
    std::lock_guard g(lock_);
    titles_.push_back(title);
}

std::string HeadlessShell::title() const {
    std::lock_guard g(lock_);
    // Empty until a title is set.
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
        // Notified while holding the lock, so the waiter cannot return and destroy cv while the
        // worker still uses it.
        cv.notify_all();
    });
    std::unique_lock g(m);
    cv.wait(g, [&] { return done; });
}

} // namespace qf
