// --vandik-signin-state and --vandik-signout: one line, one exit status, no window.
#include "vandik_signin/cli_modes.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>

#include "shared_signin/context.hpp"

namespace vandik::signin {

namespace {

// The modes print their one line and nothing else; a library's diagnostic must not add another.
GLogWriterOutput drop_log(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

void quiet_libraries() { g_log_set_writer_func(drop_log, nullptr, nullptr); }

[[noreturn]] void finish(std::FILE* stream, const std::string& line, int status) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
  // At once: the keyring client's threads have nothing left to do, and nothing else of the shell exists.
  _exit(status);
}

}  // namespace

void cli_signin_state() {
  quiet_libraries();
  bool signed_in = false;
  {
    ::signin::SigninContext context = ::signin::signin_context();
    auto loaded = ::signin::load_shared_record(context);
    // A keyring failure reads as signed out; its text is not shown.
    if (auto* record = std::get_if<std::optional<::signin::SharedRecord>>(&loaded)) signed_in = record->has_value();
  }
  finish(stdout, signed_in ? "shared sign-in: signed in\n" : "shared sign-in: signed out\n", 0);
}

void cli_signout() {
  quiet_libraries();
  std::variant<bool, ::signin::SigninStatus> result = ::signin::SigninStatus::busy();
  {
    ::signin::SigninContext context = ::signin::signin_context();
    result = ::signin::sign_out_everywhere(context);
  }
  if (auto* status = std::get_if<::signin::SigninStatus>(&result)) {
    finish(stderr, "shared sign-in: sign-out failed (" + std::string(status->word()) + ")\n", 2);
  }
  finish(stdout, std::get<bool>(result) ? "shared sign-in: signed out (record removed)\n"
                                        : "shared sign-in: signed out (no record)\n",
         0);
}

}  // namespace vandik::signin
