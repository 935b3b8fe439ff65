// What the host's threads need of the system: a name the system's tools
// show. One backend file per OS (threads_posix.cpp here).
#pragma once

#include <thread>

namespace qf::platform {

// Names thread (at most 15 characters, as Linux allows) in debuggers and
// the system's process lists. A name that cannot be set is no failure.
void name_thread(std::thread& thread, const char* name);

} // namespace qf::platform
