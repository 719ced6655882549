#include "vandik_core/window_rules.hpp"

#include <cmath>

#include "weburl/url.hpp"

namespace vandik {
namespace {

constexpr InnerSize kDefaultSize{1280, 800};
constexpr InnerSize kMaxSize{7680, 4320};
constexpr InnerSize kCtlMinSize{320, 240};
constexpr InnerSize kNewWindowMinSize{480, 360};
constexpr std::size_t kLabelLimit = 48;

bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::vector<WindowStep> steps_of(std::string_view op) {
  using enum WindowOp;
  if (op == "size") {
    return {{kLeaveFullscreen, false}, {kUnmaximize, false}, {kSetInnerSize, true}, {kCenter, false}};
  }
  if (op == "close") return {{kClose, true}};
  if (op == "front") return {{kShow, false}, {kFocus, true}};
  if (op == "framed") return {{kFrameOn, true}};
  if (op == "frameless") return {{kFrameOff, true}};
  if (op == "maximize") return {{kMaximize, true}};
  if (op == "fullscreen") return {{kEnterFullscreen, true}};
  return {};
}

}  // namespace

int clamp_dimension(std::optional<double> value, int fallback, int low, int high) {
  // JSON carries no NaN; one that got here anyway has no size to give, so the default stands.
  double v = value && !std::isnan(*value) ? *value : fallback;
  if (v < low) v = low;
  if (v > high) v = high;
  return static_cast<int>(std::lround(v));
}

std::optional<WindowCtlPlan> window_ctl_plan(std::string_view op, std::optional<double> width,
                                             std::optional<double> height) {
  std::vector<WindowStep> steps = steps_of(op);
  if (steps.empty()) return std::nullopt;
  const InnerSize size{clamp_dimension(width, kDefaultSize.width, kCtlMinSize.width, kMaxSize.width),
                       clamp_dimension(height, kDefaultSize.height, kCtlMinSize.height, kMaxSize.height)};
  return WindowCtlPlan{std::move(steps), size};
}

std::string_view error_text(OpenWindowError error) {
  std::string_view text;
  switch (error) {
    case OpenWindowError::kNoPanelAddress:
      text = "vandik_open_window: no panel address";
      break;
    case OpenWindowError::kBadAddress:
      text = "vandik_open_window: bad address";
      break;
    case OpenWindowError::kForeignHost:
      text = "vandik_open_window: foreign host refused";
      break;
  }
  return text;
}

shell::Result<std::string, OpenWindowError> open_window_address(std::string_view url, const PanelHost& panel) {
  using R = shell::Result<std::string, OpenWindowError>;
  if (!panel.known()) return R::fail(OpenWindowError::kNoPanelAddress);
  const auto target = weburl::parse(url);
  if (!target) return R::fail(OpenWindowError::kBadAddress);
  if (!panel.matches(*target)) return R::fail(OpenWindowError::kForeignHost);
  // The window opens what was judged here, not the page's spelling of it.
  return R::ok(target->href());
}

std::string open_window_label(const std::optional<std::string>& label) {
  std::string kept;
  if (label) {
    for (char c : *label) {
      if (kept.size() == kLabelLimit) break;
      if (is_label_character(c)) kept += c;
    }
  }
  return kept.empty() ? std::string(kDefaultWindowLabel) : kept;
}

InnerSize open_window_size(std::optional<double> width, std::optional<double> height) {
  return InnerSize{clamp_dimension(width, kDefaultSize.width, kNewWindowMinSize.width, kMaxSize.width),
                   clamp_dimension(height, kDefaultSize.height, kNewWindowMinSize.height, kMaxSize.height)};
}

}  // namespace vandik
