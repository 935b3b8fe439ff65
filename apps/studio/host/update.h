// The updater's host state: the update found and the package downloaded.
#pragma once

#include <mutex>

namespace qf {

class Updates {
  public:
    std::mutex lock;
};

} // namespace qf
