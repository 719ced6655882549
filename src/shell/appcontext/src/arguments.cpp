/*
 * Holds the arguments of one command call, as a JSON value or as raw bytes, and decodes them one
 * key at a time into typed results. The getters share one lookup, which refuses a byte payload or
 * a non-object and reports an absent key and a JSON null alike as a null pointer. Each getter then
 * decides whether that is an error, an empty optional or a fallback. Failures are returned as
 * values that carry a fault code and a message naming the command and the key.
 */
#include "shell_appcontext/arguments.hpp"

#include <cmath>
#include <limits>

namespace shell {

CallArguments::CallArguments(std::string command, nlohmann::json value)
    : command_(std::move(command)), payload_(std::move(value)) {}

// Selects the byte alternative of payload_, which makes find() refuse each lookup with
// kBytePayload.
CallArguments::CallArguments(std::string command, std::vector<std::uint8_t> bytes)
    : command_(std::move(command)), payload_(std::move(bytes)) {}

// The views point at string literals, so they stay valid for the whole run.
std::string_view fault_text(ArgumentFault fault) {
  std::string_view text;
  switch (fault) {
    case ArgumentFault::kNotAnObject:
      text = "arguments are not a JSON object";
      break;
    case ArgumentFault::kBytePayload:
      text = "arguments are raw bytes, not a JSON object";
      break;
    case ArgumentFault::kMissing:
      text = "missing";
      break;
    case ArgumentFault::kNotString:
      text = "expected a string";
      break;
    case ArgumentFault::kNotUnsigned:
      text = "expected an integer from 0 to 18446744073709551615";
      break;
    case ArgumentFault::kNotNumber:
      text = "expected a number";
      break;
  }
  return text;
}

// For command "tts_speak", key "text" and kMissing the message is "command tts_speak: invalid
// argument text: missing".
InvalidArgument CallArguments::fail(std::string_view key, ArgumentFault fault) const {
  std::string message = "command " + command_ + ": invalid argument " + std::string(key) + ": ";
  message += fault_text(fault);
  return InvalidArgument{fault, std::move(message)};
}

// The pointer on success leads into payload_, so it must not outlive this object.
Result<const nlohmann::json*, InvalidArgument> CallArguments::find(std::string_view key) const {
  using R = Result<const nlohmann::json*, InvalidArgument>;
  // This has to come before std::get, which throws when the variant holds the bytes.
  if (std::holds_alternative<std::vector<std::uint8_t>>(payload_)) return R::fail(fail(key, ArgumentFault::kBytePayload));
  const nlohmann::json& value = std::get<nlohmann::json>(payload_);
  // On an array or a scalar, find would simply return end(), and the mistake would pass for a
  // missing key.
  if (!value.is_object()) return R::fail(fail(key, ArgumentFault::kNotAnObject));
  const auto it = value.find(key);
  if (it == value.end() || it->is_null()) return R::ok(nullptr);
  return R::ok(&*it);
}

// An empty string counts as present; only an absent key or null gives kMissing.
Result<std::string, InvalidArgument> CallArguments::required_string(std::string_view key) const {
  using R = Result<std::string, InvalidArgument>;
  const auto found = find(key);
  if (!found) return R::fail(found.error());
  const nlohmann::json* value = found.value();
  if (value == nullptr) return R::fail(fail(key, ArgumentFault::kMissing));
  if (!value->is_string()) return R::fail(fail(key, ArgumentFault::kNotString));
  return R::ok(value->get<std::string>());
}

Result<std::optional<nlohmann::json>, InvalidArgument> CallArguments::optional_value(std::string_view key) const {
  using R = Result<std::optional<nlohmann::json>, InvalidArgument>;
  const auto found = find(key);
  if (!found) return R::fail(found.error());
  if (found.value() == nullptr) return R::ok(std::nullopt);
  // Copies the value out of payload_, so the result does not depend on this object's lifetime.
  return R::ok(*found.value());
}

Result<std::optional<std::string>, InvalidArgument> CallArguments::optional_string(std::string_view key) const {
  using R = Result<std::optional<std::string>, InvalidArgument>;
  const auto found = find(key);
  if (!found) return R::fail(found.error());
  const nlohmann::json* value = found.value();
  if (value == nullptr) return R::ok(std::nullopt);
  if (!value->is_string()) return R::fail(fail(key, ArgumentFault::kNotString));
  return R::ok(value->get<std::string>());
}

Result<std::optional<std::uint64_t>, InvalidArgument> CallArguments::optional_unsigned(std::string_view key) const {
  using R = Result<std::optional<std::uint64_t>, InvalidArgument>;
  const auto found = find(key);
  if (!found) return R::fail(found.error());
  const nlohmann::json* value = found.value();
  if (value == nullptr) return R::ok(std::nullopt);
  // The parser keeps the written form apart: a fraction, an exponent or a magnitude beyond
  // 64 bits makes a float, which is refused even when its value is whole (10.0, 1e3).
  if (value->is_number_unsigned()) return R::ok(value->get<std::uint64_t>());
  // Parsed text gets here when it has a minus sign: -0 is stored as signed 0 and yields 0, while
  // -1 falls through to the fault.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return R::ok(static_cast<std::uint64_t>(value->get<std::int64_t>()));
  }
  return R::fail(fail(key, ArgumentFault::kNotUnsigned));
}

// The fallback covers only an absent key or null; a value of another type, such as "1.5" in
// quotes, is a fault.
Result<float, InvalidArgument> CallArguments::number_or(std::string_view key, float fallback) const {
  using R = Result<float, InvalidArgument>;
  const auto found = find(key);
  if (!found) return R::fail(found.error());
  const nlohmann::json* value = found.value();
  if (value == nullptr) return R::ok(fallback);
  if (!value->is_number()) return R::fail(fail(key, ArgumentFault::kNotNumber));
  const double number = value->get<double>();
  // Converting a double outside float's range is undefined behaviour, so round by hand as IEEE
  // does: from halfway between the largest float and 2^128 on, the result is infinite.
  constexpr float kLargest = std::numeric_limits<float>::max();
  // The comparison runs in double, where the largest float is exact. 3.4028235e38 lies below the
  // halfway point and becomes the largest float; 1e39 becomes infinity and -1e39 negative
  // infinity.
  if (std::fabs(number) > kLargest) {
    constexpr double kHalfway = 0x1.ffffffp127;
    const float magnitude = std::fabs(number) >= kHalfway ? std::numeric_limits<float>::infinity() : kLargest;
    return R::ok(number > 0 ? magnitude : -magnitude);
  }
  return R::ok(static_cast<float>(number));
}

// Keeps double precision, so 1e300 survives here where number_or would return infinity.
Result<std::optional<double>, InvalidArgument> CallArguments::optional_number(std::string_view key) const {
  using R = Result<std::optional<double>, InvalidArgument>;
  const auto found = find(key);
  if (!found) return R::fail(found.error());
  const nlohmann::json* value = found.value();
  if (value == nullptr) return R::ok(std::nullopt);
  if (!value->is_number()) return R::fail(fail(key, ArgumentFault::kNotNumber));
  return R::ok(value->get<double>());
}

}  // namespace shell
