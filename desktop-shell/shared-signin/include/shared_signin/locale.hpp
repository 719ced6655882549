#pragma once
// The Persian-locale test shared by every shell that names itself by locale.

#include <string_view>

namespace signin {

// True when the language part of `locale` (trimmed, before the first '-', '.', '@' or '_',
// ASCII letters folded) is fa, fas, per, pes or prs. Pure: any thread.
bool is_persian_locale(std::string_view locale);

}  // namespace signin
