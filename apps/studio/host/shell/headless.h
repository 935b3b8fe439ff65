// A shell without a window, for tests and tools: posted work runs in order on
// one thread of its own, and the title is remembered. (Tests record channel
// messages with tests/support/test_channel.h.)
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


} // namespace qf
