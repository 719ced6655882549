#pragma once
// The one-shot command-line modes. They run before anything of the windowed shell exists,
// print one line and end the process; they never initialise GTK or WebKit. Neither leaves a core dump,
// and neither reports success when its line could not be written (exit status 1).

namespace vandik::shell_signin {

// Prints whether a shared record is stored; exits 0.
[[noreturn]] void cli_signin_state();

// Signs the shared session out everywhere; exits 0, or 2 on "busy" / "no-vault".
[[noreturn]] void cli_signout();

}  // namespace vandik::shell_signin
