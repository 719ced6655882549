#pragma once
// Window labels. Pure; any thread.

#include <string_view>

namespace shell {

// A label is one or more ASCII letters, digits, '-', '/', ':' or '_'.
bool is_valid_label(std::string_view label);

}  // namespace shell
