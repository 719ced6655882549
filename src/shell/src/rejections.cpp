// The window layer's own rejection texts. src/shell/README.md lists them; pages may match on them.

#include <string>

#include "shell/events.hpp"
#include "shell/invoke.hpp"

namespace shell {

namespace {

std::string_view reason(Rejection rejection) {
  switch (rejection) {
    case Rejection::kNotAllowed:
      return "not allowed";
    case Rejection::kUnknownCommand:
      return "unknown command";
    case Rejection::kNoAnswer:
      return "no answer";
    case Rejection::kMalformedCall:
      return "malformed call";
    case Rejection::kCallTooLarge:
      return "call too large";
  }
  return "not allowed";
}

}  // namespace

std::string rejection_text(Rejection rejection, std::string_view command) {
  // Refusals decided before the command name is read name no command.
  if (command.empty()) return std::string(reason(rejection));
  std::string text = "command ";
  text += command;
  text += ": ";
  text += reason(rejection);
  return text;
}

std::string missing_context_text(std::string_view command, std::string_view what) {
  std::string text = "command ";
  text += command;
  text += ": missing context: ";
  text += what;
  return text;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace shell
