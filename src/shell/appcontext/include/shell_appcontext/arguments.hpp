#pragma once
// Decoding of a page call's arguments by key. A failure names the command, the key and the fault;
// the caller rejects the call with that text and does not run the command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_appcontext/result.hpp"

namespace shell {

enum class ArgumentFault {
  kNotAnObject,   // the arguments are JSON, but not an object
  kBytePayload,   // the call carried raw bytes instead of a JSON object
  kMissing,       // a required key is absent or null
  kNotString,
  kNotUnsigned,   // negative, fractional, written with an exponent, too large, or not a number
  kNotNumber,
};

struct InvalidArgument {
  ArgumentFault fault;
  std::string message;  // "command C: invalid argument K: <fault>"
};

// The arguments of one call: a JSON value as the page sent it, or a raw byte payload.
class CallArguments {
 public:
  CallArguments(std::string command, nlohmann::json value);
  CallArguments(std::string command, std::vector<std::uint8_t> bytes);

  const std::string& command() const { return command_; }

  // Each lookup is pure and may run on any thread. Missing and null are treated alike.
  // A string; missing or null fails.
  Result<std::string, InvalidArgument> required_string(std::string_view key) const;
  // A string or nothing (missing or null).
  Result<std::optional<std::string>, InvalidArgument> optional_string(std::string_view key) const;
  // A JSON integer from 0 to 2^64 - 1, or nothing (missing or null).
  Result<std::optional<std::uint64_t>, InvalidArgument> optional_unsigned(std::string_view key) const;
  // Any JSON value as the page sent it, or nothing (missing or null).
  Result<std::optional<nlohmann::json>, InvalidArgument> optional_value(std::string_view key) const;
  // Any JSON number in single precision (beyond its range: infinite), or `fallback` (missing or null).
  Result<float, InvalidArgument> number_or(std::string_view key, float fallback) const;
  // Any JSON number as a double (beyond its range: infinite), or nothing (missing or null).
  Result<std::optional<double>, InvalidArgument> optional_number(std::string_view key) const;

 private:
  // The value under `key` (nullptr: missing or null), or the fault of the payload itself.
  Result<const nlohmann::json*, InvalidArgument> find(std::string_view key) const;
  InvalidArgument fail(std::string_view key, ArgumentFault fault) const;

  std::string command_;
  std::variant<nlohmann::json, std::vector<std::uint8_t>> payload_;
};

// The fixed wording of each fault, as it appears at the end of the message.
std::string_view fault_text(ArgumentFault fault);

}  // namespace shell
