#pragma once
// What a page may ask of the window beyond its own document: modal dialogs and printing. Pure
// decisions; the signals that ask are in page_guards.cpp.

#include <chrono>
#include <optional>
#include <string_view>

#include "shell_appcontext/capability.hpp"

namespace shell {

// Dialogs a page asks for in quick succession, as a loop would: the first is shown, and every
// one asked within kWindow of the one before is dismissed at once (as a browser's "prevent this
// page from creating additional dialogs", without asking). Main thread.
class DialogRepeatLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{3000};

  // True when a dialog asked for at `now` may be shown. Every ask, shown or not, restarts the window.
  bool admit(Clock::time_point now);
  // A shown dialog ended at `now`: the window runs from there.
  void ended(Clock::time_point now) { last_ = now; }

 private:
  std::optional<Clock::time_point> last_;
};

// True when the window `label` showing `document_uri` shows one of the application's own
// documents: the local asset origin, or an origin the capability grants commands to in that
// window. Pure: any thread.
bool is_own_document(const Capability& capability, std::string_view label, std::optional<std::string_view> document_uri,
                     std::string_view local_origin);

}  // namespace shell
