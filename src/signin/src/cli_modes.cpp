// --vandik-signin-state and --vandik-signout: one line, one exit status, no window.
#include "vandik_signin/cli_modes.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "shared_signin/context.hpp"

namespace vandik::shell_signin {

namespace {

// The modes print their one line and nothing else; a library's diagnostic must not add another.
GLogWriterOutput drop_log(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

// The status when the mode's one line could not be written (a closed, full or broken stream): the
// caller must not take a lost answer for success.
constexpr int kLineLost = 1;

// Which of the standard streams were closed when the mode began.
struct Streams {
  bool out_closed = false;
  bool err_closed = false;
};

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A closed standard descriptor would be reused by the next file opened (the bus socket, the lock file),
// and the line would be written into it. /dev/null holds the place; the mode still fails at its line.
bool hold_place(int fd, int flags) {
  if (is_open(fd)) return false;
  const int null = open("/dev/null", flags | O_CLOEXEC);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  return true;
}

// Secrets stay in the process: no core dump of the modes, no TLS key log. Then the standard streams.
Streams prepare() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  unsetenv("SSLKEYLOGFILE");  // still single-threaded here
  // A dead pipe is reported by the exit status, not by a signal in the middle of the sign-out.
  signal(SIGPIPE, SIG_IGN);
  hold_place(0, O_RDONLY);
  Streams streams;
  streams.out_closed = hold_place(1, O_WRONLY);
  streams.err_closed = hold_place(2, O_WRONLY);
  g_log_set_writer_func(drop_log, nullptr, nullptr);
  return streams;
}

bool write_line(int fd, std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = write(fd, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

[[noreturn]] void finish(bool closed, int fd, std::string_view line, int status) {
  const bool written = !closed && write_line(fd, line);
  // At once: the keyring client's threads have nothing left to do, and nothing else of the shell exists.
  _exit(written || status != 0 ? status : kLineLost);
}

}  // namespace

void cli_signin_state() {
  const Streams streams = prepare();
  bool signed_in = false;
  {
    ::signin::SigninContext context = ::signin::signin_context();
    auto loaded = ::signin::load_shared_record(context);
    // A keyring failure reads as signed out; its text is not shown.
    if (auto* record = std::get_if<std::optional<::signin::SharedRecord>>(&loaded)) signed_in = record->has_value();
  }
  finish(streams.out_closed, 1, signed_in ? "shared sign-in: signed in\n" : "shared sign-in: signed out\n", 0);
}

void cli_signout() {
  const Streams streams = prepare();
  std::variant<bool, ::signin::SigninStatus> result = ::signin::SigninStatus::busy();
  {
    ::signin::SigninContext context = ::signin::signin_context();
    result = ::signin::sign_out_everywhere(context);
  }
  if (auto* status = std::get_if<::signin::SigninStatus>(&result)) {
    finish(streams.err_closed, 2, "shared sign-in: sign-out failed (" + std::string(status->word()) + ")\n", 2);
  }
  finish(streams.out_closed, 1,
         std::get<bool>(result) ? "shared sign-in: signed out (record removed)\n" : "shared sign-in: signed out (no record)\n",
         0);
}

}  // namespace vandik::shell_signin
