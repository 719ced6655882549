#pragma once
// Events: named JSON messages from native code or pages to the pages' `listen` handlers and to
// native listeners.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

struct Event {
  std::string name;       // e.g. "vandik://update-progress"
  nlohmann::json payload;
};

using EventId = std::uint64_t;

// A native listener; runs on the main thread. A throw is swallowed.
using EventHandler = std::function<void(const Event& event)>;

// True for a usable event name: not empty, ASCII letters, digits, '-', '/', ':', '_' only.
// Pure: any thread.
bool is_valid_event_name(std::string_view name);

}  // namespace shell
