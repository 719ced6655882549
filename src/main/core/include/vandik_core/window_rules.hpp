#pragma once
// The rules of the window commands: what vandik_window_ctl does for an op, and what window
// vandik_open_window asks for. Pure: any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_appcontext/result.hpp"
#include "vandik_core/panel_host.hpp"

namespace vandik {

// Sizes in logical pixels.
struct InnerSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const InnerSize&, const InnerSize&) = default;
};

// A window operation of the window layer.
enum class WindowOp {
  kLeaveFullscreen,
  kEnterFullscreen,
  kMaximize,
  kUnmaximize,
  kSetInnerSize,
  kCenter,
  kShow,
  kFocus,
  kClose,
  kFrameOn,
  kFrameOff,
};

struct WindowStep {
  WindowOp op;
  // A reported step's failure is the command's answer and ends the plan; any other is dropped.
  bool reported;
  friend bool operator==(const WindowStep&, const WindowStep&) = default;
};

struct WindowCtlPlan {
  std::vector<WindowStep> steps;
  InnerSize size;  // for kSetInnerSize
};

inline constexpr std::string_view kUnknownWindowOp = "vandik_window_ctl: unknown op";

// The steps of `op` (matched byte for byte), with "size" clamped to 320..7680 × 240..4320 around
// the 1280 × 800 default. Nothing for an unknown op.
std::optional<WindowCtlPlan> window_ctl_plan(std::string_view op, std::optional<double> width,
                                             std::optional<double> height);

// A dimension: `value` or `fallback` when absent (or not a number), raised to `low`, then lowered
// to `high`, rounded to whole pixels.
int clamp_dimension(std::optional<double> value, int fallback, int low, int high);

enum class OpenWindowError {
  kNoPanelAddress,  // the panel address does not parse: a broken build
  kBadAddress,      // `url` does not parse
  kForeignHost,     // not https, no host, or another host than the panel's
};

// The exact error text the page receives.
std::string_view error_text(OpenWindowError error);

// `url` as the URL parser writes it, when it is https on the panel host (port, user information,
// path, query and fragment not compared).
shell::Result<std::string, OpenWindowError> open_window_address(std::string_view url, const PanelHost& panel);

inline constexpr std::string_view kDefaultWindowLabel = "vandik-game";
inline constexpr std::string_view kDefaultWindowTitle = "\u0648\u0646\u062f\u06cc\u06a9";

// The label of a new window: the ASCII letters, digits, '_' and '-' of `label`, at most 48 of
// them; "vandik-game" when it is absent or nothing is kept.
std::string open_window_label(const std::optional<std::string>& label);

// The inner size of a new window: 480..7680 × 360..4320 around the 1280 × 800 default.
InnerSize open_window_size(std::optional<double> width, std::optional<double> height);

}  // namespace vandik
