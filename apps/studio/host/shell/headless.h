// A shell without a window, for tests and tools: posted work runs in order on
// one thread of its own, and the title is remembered. (Tests record channel
// messages with tests/support/test_channel.h.)
#pragma once

#include "commands/runtime.h"
#include "shell/shell.h"

#include <mutex>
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
    mutable std::mutex lock_; // the titles
    std::vector<std::string> titles_;
    // The posted work: a runtime of one worker runs it in order. Last, so it
    // finishes what is queued before the titles go.
    Runtime loop_{1};
};


} // namespace qf
