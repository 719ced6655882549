#include "open_app_window.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "detached_process.hpp"
#include "vandik_core/own_page.hpp"

namespace vandik {
namespace {

void open_app_window(const CommandServices& services, shell::PageCall&& call) {
  const auto url = call.arguments.required_string("url");
  if (!url) return call.resolver.reject(url.error());
  const auto address = open_app_window_address(url.value(), services.panel_host);
  if (!address) return call.resolver.reject(error_text(address.error()));
  const auto program = own_executable();
  if (!program) return call.resolver.reject(program.error());
  // The copy takes its only argument as its start address through the same host rule; it gets
  // the parser's form so that it opens what was judged here.
  const auto started = start_detached(program.value(), {address.value()});
  if (!started) return call.resolver.reject(started.error());
  call.resolver.resolve(nullptr);
}

constexpr CommandArm kArms[] = {
    main_thread_arm("vandik_open_app_window", &open_app_window),
};

}  // namespace

std::span<const CommandArm> open_app_window_arms() { return kArms; }

}  // namespace vandik
