/*
 * Ties each page command's enum value to the name a page calls it by, and lists all the values for
 * code that has to walk through them. The list is what the access list is built from: it turns
 * each entry into a name and makes an allow and a deny permission of it. Everything here is
 * constexpr, so it can be used at compile time, and a static check compares the list with the
 * enum.
 */
#pragma once
// The shell's own page commands: the ones its dispatcher serves and the ones only granted.

#include <array>
#include <string_view>

namespace vandik::config {

// In the sorted order of their names.
enum class PageCommand {
  // Values are left implicit, so they run from 0 without gaps; the check at the end of the file
  // relies on this.
  kMivoDevtools,
  kMivoPrivateWindow,
  kMivoSetOptions,
  kVandikAppReady,
  kVandikGateOpen,
  kVandikGateShow,
  kVandikOpenAppWindow,
  kVandikOpenWindow,
  kVandikSigninForget,
  kVandikSigninForgetHere,
  kVandikSigninMint,
  kVandikSigninShare,
  kVandikSigninState,
  kVandikUpdateBegin,
  kVandikUpdateChunk,
  kVandikUpdateInstall,
  kVandikWindowCtl,
  kTtsAvailable,
  kTtsSpeak,
  kTtsStop,
};

// The name a page calls the command by. Any thread.
constexpr std::string_view page_command_name(PageCommand command) {
  // No default: a new command does not build until it has a name.
  switch (command) {
    case PageCommand::kMivoDevtools: return "mivo_devtools";
    case PageCommand::kMivoPrivateWindow: return "mivo_private_window";
    case PageCommand::kMivoSetOptions: return "mivo_set_options";
    case PageCommand::kVandikAppReady: return "vandik_app_ready";
    case PageCommand::kVandikGateOpen: return "vandik_gate_open";
    case PageCommand::kVandikGateShow: return "vandik_gate_show";
    case PageCommand::kVandikOpenAppWindow: return "vandik_open_app_window";
    case PageCommand::kVandikOpenWindow: return "vandik_open_window";
    case PageCommand::kVandikSigninForget: return "vandik_signin_forget";
    case PageCommand::kVandikSigninForgetHere: return "vandik_signin_forget_here";
    case PageCommand::kVandikSigninMint: return "vandik_signin_mint";
    case PageCommand::kVandikSigninShare: return "vandik_signin_share";
    case PageCommand::kVandikSigninState: return "vandik_signin_state";
    case PageCommand::kVandikUpdateBegin: return "vandik_update_begin";
    case PageCommand::kVandikUpdateChunk: return "vandik_update_chunk";
    case PageCommand::kVandikUpdateInstall: return "vandik_update_install";
    case PageCommand::kVandikWindowCtl: return "vandik_window_ctl";
    case PageCommand::kTtsAvailable: return "tts_available";
    case PageCommand::kTtsSpeak: return "tts_speak";
    case PageCommand::kTtsStop: return "tts_stop";
  }
  // Reached only by a value cast from outside the enumerators; the caller then gets an empty name.
  return {};
}

// A new command must be added here as well as to the enum and the switch, at the same position as
// in the enum. Without an entry here it would get no permissions in the access list.
inline constexpr std::array kPageCommands = {
    PageCommand::kMivoDevtools,       PageCommand::kMivoPrivateWindow,  PageCommand::kMivoSetOptions,
    PageCommand::kVandikAppReady,     PageCommand::kVandikGateOpen,     PageCommand::kVandikGateShow,
    PageCommand::kVandikOpenAppWindow, PageCommand::kVandikOpenWindow,  PageCommand::kVandikSigninForget,
    PageCommand::kVandikSigninForgetHere, PageCommand::kVandikSigninMint, PageCommand::kVandikSigninShare,
    PageCommand::kVandikSigninState,  PageCommand::kVandikUpdateBegin,  PageCommand::kVandikUpdateChunk,
    PageCommand::kVandikUpdateInstall, PageCommand::kVandikWindowCtl,   PageCommand::kTtsAvailable,
    PageCommand::kTtsSpeak,           PageCommand::kTtsStop,
};
// kTtsStop has the value 19, so the list must hold 19 + 1 = 20 entries. Leaving one out of the
// middle, or listing one twice, changes the size and stops the build.
static_assert(static_cast<std::size_t>(kPageCommands.back()) + 1 == kPageCommands.size(),
              "every page command is listed once, in enum order");

}  // namespace vandik::config
