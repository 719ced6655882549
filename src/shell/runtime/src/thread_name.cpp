/*
 * Sets the calling thread's name through pthreads and discards the error code.
 */
#include "thread_name.hpp"

#include <pthread.h>

namespace shell {

void name_this_thread(const char* name) noexcept { (void)pthread_setname_np(pthread_self(), name); }

}  // namespace shell
