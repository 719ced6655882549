#include "open_window.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vandik_core/init_script.hpp"
#include "vandik_core/window_rules.hpp"
#include "weburl/url.hpp"

namespace vandik {
namespace {

// A second window has none of the main window's extras: no media settings, no permission
// handler (WebKit's default denies), no boot language, no sign-in watch.
shell::WindowConfig second_window(std::string label, const weburl::Url& address, std::string title, InnerSize size,
                                  const PanelHost& panel_host) {
  shell::WindowConfig config;
  config.label = std::move(label);
  config.address = shell::WindowAddress::remote(address);
  config.title = std::move(title);
  config.inner_size = shell::LogicalSize{size.width, size.height};
  config.focused = true;
  config.init_scripts.push_back(child_window_init_script(panel_host.panel_address()));
  return config;
}

shell::Task<> open_window(CommandServices services, shell::PageCall call) {
  const auto url = call.arguments.required_string("url");
  if (!url) co_return call.resolver.reject(url.error());
  const auto width = call.arguments.optional_number("width");
  if (!width) co_return call.resolver.reject(width.error());
  const auto height = call.arguments.optional_number("height");
  if (!height) co_return call.resolver.reject(height.error());
  const auto label_given = call.arguments.optional_string("label");
  if (!label_given) co_return call.resolver.reject(label_given.error());
  const auto title = call.arguments.optional_string("title");
  if (!title) co_return call.resolver.reject(title.error());

  // The address is judged first, so a foreign one is refused even under the label of an open window.
  const auto address = open_window_address(url.value(), services.panel_host);
  if (!address) co_return call.resolver.reject(error_text(address.error()));
  const std::optional<weburl::Url> parsed = weburl::parse(address.value());
  if (!parsed) co_return call.resolver.reject(error_text(OpenWindowError::kBadAddress));
  const std::string label = open_window_label(label_given.value());

  // The closures are named, not temporaries of the co_await: GCC 12 destroys a capturing
  // temporary there twice.
  const shell::App app = call.app;
  auto look_up = [app, label] { return app.window(label); };
  auto existing = co_await services.runtime.on_main(std::move(look_up));
  if (!existing) co_return call.resolver.reject(existing.error().message);
  if (const std::optional<shell::WindowHandle>& window = existing.value()) {
    // Brought to the front as it is: not navigated, resized or retitled.
    (void)window->show();
    (void)window->focus();
    co_return call.resolver.resolve(nullptr);
  }

  // Looked up and built in two hops: of two calls racing with one new label, the window layer
  // refuses the second window, and its error is the answer.
  shell::WindowConfig config = second_window(label, *parsed, title.value().value_or(std::string(kDefaultWindowTitle)),
                                             open_window_size(width.value(), height.value()), services.panel_host);
  auto build = [app, config = std::move(config)] { return app.build_window(config); };
  auto built = co_await services.runtime.on_main(std::move(build));
  if (!built) co_return call.resolver.reject(built.error().message);
  if (!built.value()) co_return call.resolver.reject(built.value().error().message);
  (void)built.value().value().focus();
  call.resolver.resolve(nullptr);
}

constexpr CommandArm kArms[] = {
    runtime_arm("vandik_open_window", &open_window),
};

}  // namespace

std::span<const CommandArm> open_window_arms() { return kArms; }

}  // namespace vandik
