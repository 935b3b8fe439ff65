#include "commands/runtime.h"

namespace qf {

Runtime::Runtime(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

Runtime::~Runtime() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void Runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard g(lock_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void Runtime::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task reports its own failures; one that throws is dropped
            // rather than taking the program down.
        }
    }
}

} // namespace qf
