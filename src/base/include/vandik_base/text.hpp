#pragma once
// Small text helpers shared by the readers of environment values and files. Pure; any thread.

#include <string_view>

namespace base {

// The text without Unicode White_Space at either end. Bytes that are not valid UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace base
