// Whatever a page sends, a new window's label is one the window layer takes, its size stays in
// bounds, and an accepted address is https on the panel host as the parser writes it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "vandik_core/window_rules.hpp"
#include "weburl/url.hpp"

namespace {

// Takes the value off the front of the caller's view. When too few bytes remain it gives 0 and
// leaves them in place: with 8-byte doubles, a 10-byte input gives a width, a height of 0 and two
// bytes of text.
double take_double(std::string_view& data) {
  double value = 0;
  if (data.size() < sizeof value) return value;
  std::memcpy(&value, data.data(), sizeof value);
  data.remove_prefix(sizeof value);
  return value;
}

// Its host must stay equal to the hostname literal that the address check below compares with.
const vandik::PanelHost kPanel("https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2");

bool in(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const double width = take_double(data);
  const double height = take_double(data);
  const std::string text(data);

  const std::string label = vandik::open_window_label(text);
  // The text is passed as a present label even when empty, so the fallback label is exercised as
  // well.
  if (label.empty() || label.size() > 48) std::abort();
  for (char c : label) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) std::abort();
  }

  const vandik::InnerSize opened = vandik::open_window_size(width, height);
  if (!in(opened.width, 480, 7680) || !in(opened.height, 360, 4320)) std::abort();
  // Resizing has lower floors than opening: 320 × 240 here against 480 × 360 above.
  const auto plan = vandik::window_ctl_plan("size", width, height);
  if (!plan || !in(plan->size.width, 320, 7680) || !in(plan->size.height, 240, 4320)) std::abort();
  // The op must match one of these seven words exactly; a prefix, another letter case or a
  // trailing byte must give no plan.
  if (vandik::window_ctl_plan(text, width, height).has_value() != (text == "size" || text == "close" || text == "front" ||
                                                                  text == "framed" || text == "frameless" ||
                                                                  text == "maximize" || text == "fullscreen")) {
    std::abort();
  }

  const auto address = vandik::open_window_address(text, kPanel);
  if (address) {
    // Parsing the accepted address again must reproduce it byte for byte, which shows it is
    // already in the parser's own form.
    const auto again = weburl::parse(address.value());
    if (!again || again->scheme() != "https" || again->hostname() != "app.vandik.io" || again->href() != address.value()) {
      std::abort();
    }
  }
  return 0;
}
