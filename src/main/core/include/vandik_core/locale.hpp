#pragma once
// The display name and the boot language, both taken from the locale variables.

#include <string>

namespace vandik {

// "ترالون" when the locale is Persian, else "Teralune". Reads the environment at each call; any thread
// that does not race a writer of the environment.
std::string display_name();

// The two-letter language of LC_ALL, LC_MESSAGES or LANG (first that has one), or "".
// Reads the environment at each call; same thread rule as display_name().
std::string boot_language();

}  // namespace vandik
