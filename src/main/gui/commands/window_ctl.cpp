#include "window_ctl.hpp"

#include <nlohmann/json.hpp>

#include "vandik_core/window_rules.hpp"

namespace vandik {
namespace {

shell::Status apply(const shell::WindowHandle& window, WindowOp op, InnerSize size) {
  switch (op) {
    case WindowOp::kLeaveFullscreen:
      return window.set_fullscreen(false);
    case WindowOp::kEnterFullscreen:
      return window.set_fullscreen(true);
    case WindowOp::kMaximize:
      return window.maximize();
    case WindowOp::kUnmaximize:
      return window.unmaximize();
    case WindowOp::kSetInnerSize:
      return window.set_inner_size(shell::LogicalSize{size.width, size.height});
    case WindowOp::kCenter:
      return window.center();
    case WindowOp::kShow:
      return window.show();
    case WindowOp::kFocus:
      return window.focus();
    case WindowOp::kClose:
      return window.close();
    case WindowOp::kFrameOn:
      return window.set_decorated(true);
    case WindowOp::kFrameOff:
      return window.set_decorated(false);
  }
  return shell::ok_status();
}

// Acts on the calling window, whatever its label: the capability has judged the caller already.
// Every argument is decoded before the op is looked at, so a bad width fails even "close".
shell::Task<> window_ctl(CommandServices, shell::PageCall call) {
  const auto op = call.arguments.required_string("op");
  if (!op) co_return call.resolver.reject(op.error());
  const auto width = call.arguments.optional_number("width");
  if (!width) co_return call.resolver.reject(width.error());
  const auto height = call.arguments.optional_number("height");
  if (!height) co_return call.resolver.reject(height.error());

  const std::optional<WindowCtlPlan> plan = window_ctl_plan(op.value(), width.value(), height.value());
  if (!plan) co_return call.resolver.reject(kUnknownWindowOp);
  // Each request is posted in turn; the window changes later, on the main thread.
  for (const WindowStep& step : plan->steps) {
    const shell::Status done = apply(call.window, step.op, plan->size);
    if (!done && step.reported) co_return call.resolver.reject(done.error().message);
  }
  call.resolver.resolve(nullptr);
}

constexpr CommandArm kArms[] = {
    runtime_arm("vandik_window_ctl", &window_ctl),
};

}  // namespace

std::span<const CommandArm> window_ctl_arms() { return kArms; }

}  // namespace vandik
