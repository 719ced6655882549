#pragma once
// The JSON text of a page call's arguments, read. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

// String values at least this long are lifted out before the parse (see parse_call_json).
inline constexpr std::size_t kLiftedStringBytes = 4096;

// The value of `text`, or nothing when it is not JSON or is nested more than `max_depth` levels
// deep (the parse stops there).
// The same as nlohmann's reader gives, only faster for big calls: a long string value of plain
// printable ASCII without escapes (a base64 chunk, say) is taken out of the text before the
// parse, which reads it a character at a time, and put back into the value the parser reports
// for it. `lift_at` is the shortest string so treated.
std::optional<nlohmann::json> parse_call_json(std::string_view text, int max_depth,
                                              std::size_t lift_at = kLiftedStringBytes);

}  // namespace shell
