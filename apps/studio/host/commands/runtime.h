// The asynchronous runtime: a small pool of worker threads that run the
// asynchronous host commands. No worker waits on the network: a command
// starts its request on the HTTP client's loop and returns, and the
// request's completion answers (or hands the rest, when it touches files or
// the shelf, back to a worker). A worker is busy only while a command decides
// or works on the shelf or the disk.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

class Runtime {
  public:
    explicit Runtime(unsigned workers = 8);
    ~Runtime(); // finishes the queued tasks, then joins
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);

  private:
    void work();
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace qf
