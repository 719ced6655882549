// vandik-teralune: the standalone desktop shell of the teralune panel. Start reading here.
//
// The program is small on purpose: the one-shot sign-in modes run before anything of the
// windowed shell is loaded; the windowed shell lives in a library opened only afterwards.

#include <string>
#include <vector>

#include "gui_loader.hpp"
#include "vandik_config/settings.hpp"
#include "vandik_core/locale.hpp"
#include "vandik_core/startup.hpp"
#include "vandik_signin/cli_modes.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  switch (vandik::scan_flags(args)) {
    case vandik::StartMode::kSigninState:
      vandik::shell_signin::cli_signin_state();
    case vandik::StartMode::kSignout:
      vandik::shell_signin::cli_signout();
    case vandik::StartMode::kWindow:
      break;
  }
  vandik::apply_webview_env_defaults();
  // The start address must outlive everything that refers to it, threads still running at exit
  // included: it is never freed (a static would be destroyed by exit()).
  const std::string& start_address =
      *new std::string(vandik::choose_start_address(args, vandik::PanelHost(vandik::config::panel_address())));
  args.clear();
  return vandik::run_windowed_shell(vandik::display_name(), start_address);
}
