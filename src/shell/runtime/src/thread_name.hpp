#pragma once
// Names the calling thread, so that the pools' threads can be told apart in /proc and debuggers.

namespace shell {

inline constexpr const char* kWorkerThreadName = "vandik-worker";
inline constexpr const char* kBlockingThreadName = "vandik-blocking";

// Best effort; a name longer than 15 bytes is not set. The calling thread.
void name_this_thread(const char* name) noexcept;

}  // namespace shell
