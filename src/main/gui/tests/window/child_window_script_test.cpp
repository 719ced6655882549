// The script of windows opened by the page, in real web views with the real capability and
// dispatcher, run inside tests/harness/sandbox --display: the second prefix reads back, and the
// speech bridge stays silent in a window whose label the capability does not admit. Pages
// report to the platform double (its request log), since a refused window cannot call us.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "shell/app.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/settings.hpp"
#include "vandik_core/init_script.hpp"

namespace vandik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Pings, then asks to speak its own label, then calls tts_available itself, and reports.
constexpr const char* kPage = R"(<!doctype html><html><head><meta charset=utf-8><script>
let pongs = 0;
window.addEventListener('message', e => { if (e.data && e.data.type === 'vandik.tts.pong') pongs++; });
window.postMessage({type: 'vandik.tts.ping'}, '*');
setTimeout(async () => {
  const label = location.pathname.split('/').pop().replace('.html', '');
  window.postMessage({type: 'vandik.tts.speak', text: 'from ' + label}, '*');
  let available;
  try { available = {ok: await window.__VANDIK_SHELL__.invoke('tts_available', {})}; }
  catch (e) { available = {err: String(e)}; }
  await new Promise(r => setTimeout(r, 1000));
  await fetch('/__report', {method: 'POST', body: JSON.stringify({
    label, pongs, available, panel_url: window.__VD_PANEL_URL, has_boot_lang: '__VD_BOOT_LANG' in window,
    desktop: window.__VANDIK_DESKTOP__ === true})});
}, 2000);
</script></head><body>child</body></html>)";

// The reports that reached the double so far, by label.
std::map<std::string, nlohmann::json> reports() {
  std::map<std::string, nlohmann::json> out;
  std::ifstream log(env_or_empty("DOUBLE_LOG"));
  for (std::string line; std::getline(log, line);) {
    const auto request = nlohmann::json::parse(line, nullptr, false);
    if (request.is_discarded() || request.value("path", "") != "/__report") continue;
    const auto body = nlohmann::json::parse(request.value("body", ""), nullptr, false);
    if (body.is_object() && body.contains("label")) out[body["label"].get<std::string>()] = body;
  }
  return out;
}

std::vector<std::vector<std::string>> spoken(const fs::path& log_path) {
  std::vector<std::vector<std::string>> out;
  std::ifstream log(log_path);
  for (std::string line; std::getline(log, line);) out.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  return out;
}

TEST(ChildWindowScript, PrefixReadsBackAndARefusedLabelGetsNoSpeech) {
  const fs::path pages = env_or_empty("DOUBLE_PAGES");
  ASSERT_FALSE(pages.empty()) << "run inside tests/harness/sandbox";
  fs::create_directories(pages / "child");
  for (const char* label : {"vandik-game", "vandik-battle-1"}) {
    std::ofstream(pages / "child" / (std::string(label) + ".html")) << kPage;
  }
  // The recording speech tool, first on PATH.
  const fs::path bin = fs::path(env_or_empty("SANDBOX_DIR")) / "child-bin";
  fs::create_directories(bin);
  const fs::path speech_log = bin / "speech.log";
  std::ofstream(bin / "spd-say") << "#!/usr/bin/python3\nimport json, sys\nopen(" << nlohmann::json(speech_log.string())
                                  << ", 'a').write(json.dumps(sys.argv[1:]) + '\\n')\n";
  fs::permissions(bin / "spd-say", fs::perms::owner_all);
  setenv("PATH", (bin.string() + ":" + env_or_empty("PATH")).c_str(), 1);

  const shell::AppContext context = config::build_app_context(config::embedded_assets());
  // Served as setup serves them: the shared runtime, a registered slot, the build's panel host.
  std::optional<Dispatcher> commands;
  shell::Builder builder;
  builder.invoke_handler([&commands](shell::PageCall&& call) {
    return commands && commands->dispatch(std::move(call));
  });
  builder.setup([&commands](shell::App& app) {
    app.state().manage<UpdateSlot>();
    commands.emplace(command_arms(), CommandServices{shared_runtime(app), *app.state().lookup<UpdateSlot>(),
                                                     PanelHost(config::panel_address())});
    for (const char* label : {"vandik-game", "vandik-battle-1"}) {
      shell::WindowConfig config;
      config.label = label;
      config.address = shell::WindowAddress::remote(
          *weburl::parse("https://app.vandik.io/child/" + std::string(label) + ".html"));
      // Upper case and the default port: the page learns the parser's form.
      config.init_scripts.push_back(child_window_init_script("HTTPS://APP.VANDIK.IO:443/app/teralune?standalone=1&sv=1.0.0.2"));
      auto window = app.build_window(config);
      if (!window) return shell::Status::fail(window.error());
    }
    std::thread([app]() mutable {
      const auto end = std::chrono::steady_clock::now() + 40s;
      while (reports().size() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
      app.request_exit(reports().size() == 2 ? 0 : 3);
    }).detach();
    return shell::ok_status();
  });
  const auto status = builder.run(context);
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_EQ(status.value(), 0) << "not every page reported";

  auto seen = reports();
  const nlohmann::json& refused = seen.at("vandik-game");
  const nlohmann::json& admitted = seen.at("vandik-battle-1");
  for (const nlohmann::json* page : {&refused, &admitted}) {
    EXPECT_EQ((*page)["panel_url"], "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2");
    EXPECT_EQ((*page)["has_boot_lang"], false);
    EXPECT_EQ((*page)["desktop"], true);
  }
  EXPECT_EQ(refused["pongs"], 0);
  EXPECT_EQ(refused["available"], nlohmann::json({{"err", "command tts_available: not allowed"}}));
  EXPECT_EQ(admitted["pongs"], 1);
  EXPECT_EQ(admitted["available"], nlohmann::json({{"ok", true}}));
  // Only the admitted window's speech reached the tool: its cancel, then its text.
  EXPECT_EQ(spoken(speech_log),
            (std::vector<std::vector<std::string>>{{"-C"}, {"-r", "0", "-l", "fa", "--", "from vandik-battle-1"}}));
}

}  // namespace
}  // namespace vandik
