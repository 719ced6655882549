// libFuzzer target: reading a call's JSON with strings lifted out gives exactly what the plain
// reader gives, value or refusal, for any bytes. The first byte picks the shortest lifted string.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "call_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr int kDepth = 1000;
  const std::size_t lift_at = data[0] % 8;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool too_deep = false;
  nlohmann::json plain = nlohmann::json::parse(
      text,
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        return !(too_deep |= opens && depth >= kDepth);
      },
      false);
  const bool plain_ok = !plain.is_discarded() && !too_deep;
  const std::optional<nlohmann::json> got = shell::parse_call_json(text, kDepth, lift_at);
  if (got.has_value() != plain_ok) std::abort();
  if (got && *got != plain) std::abort();
  return 0;
}
