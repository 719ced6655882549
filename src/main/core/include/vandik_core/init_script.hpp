#pragma once
// The page globals written in front of the initialization script of every shell window.

#include <string>
#include <string_view>

namespace vandik {

// A double-quoted script string literal that reads back as exactly `utf8`. Control, format,
// separator, private-use, unassigned and combining characters become \u{hex}; malformed UTF-8
// becomes \u{fffd}. Pure: any thread.
std::string quote_script_string(std::string_view utf8);

// window.__VD_PANEL_URL and window.__VD_BOOT_LANG, each on its own line. Pure: any thread.
std::string main_window_script_prefix(std::string_view start_address, std::string_view boot_language);

// window.__VD_PANEL_URL only, for windows opened by the page. Pure: any thread.
std::string child_window_script_prefix(std::string_view panel_address);

// The whole initialization script of a window opened by the page: its prefix, then the script.
// Pure: any thread.
std::string child_window_init_script(std::string_view panel_address);

}  // namespace vandik
