// The POSIX threads form.
#include "platform/threads.h"

#include <pthread.h>

namespace qf::platform {

void name_thread(std::thread& thread, const char* name) { pthread_setname_np(thread.native_handle(), name); }

} // namespace qf::platform
