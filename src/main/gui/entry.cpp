// The windowed shell: builds the application context on a thread of its own, then hands the
// main thread to the window layer's main loop.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "gui_entry.h"
#include "setup_app.hpp"
#include "shell/app.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/settings.hpp"

namespace vandik {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

struct ContextJob {
  std::optional<shell::EmbeddedAssets> assets;
  std::optional<shell::AppContext> context;
};

void* context_thread_body(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context.emplace(config::build_app_context(std::move(*job->assets)));
  } catch (...) {
    // Left without a context: the caller reports it and ends the process.
  }
  return nullptr;
}

// The context is built on a thread with a large stack: its tables are built by value.
shell::AppContext build_context() {
  ContextJob job;
  job.assets.emplace(config::embedded_assets());
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &context_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
  pthread_setname_np(thread, "shell-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

int run(const VandikGuiStart& start) {
  SetupCapture capture{start.display_name, start.start_address, PanelHost(config::panel_address())};
  // Built by setup, which runs before any page can call; declared first, it outlives both closures.
  std::optional<Dispatcher> commands;
  shell::Builder builder;
  builder.setup([capture = std::move(capture), &commands](shell::App& app) {
    return setup_app(app, capture, commands);
  });
  builder.invoke_handler([&commands](shell::PageCall&& call) {
    return commands && commands->dispatch(std::move(call));
  });
  const shell::AppContext context = build_context();
  shell::LayerResult<int> status = builder.run(context);
  if (!status) fatal("error while running vandik desktop shell: " + status.error().message);
  return status.value();
}

}  // namespace
}  // namespace vandik

extern "C" __attribute__((visibility("default"))) int vandik_gui_run(const VandikGuiStart* start) {
  if (start == nullptr || start->abi != VANDIK_GUI_ABI) {
    std::fputs("vandik-teralune: the windowed shell library does not match the program\n", stderr);
    return 1;
  }
  try {
    return vandik::run(*start);
  } catch (...) {
    std::fputs("vandik-teralune: the windowed shell failed\n", stderr);
    return 1;
  }
}
