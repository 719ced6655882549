// The window layer with a real display, run inside tests/harness/sandbox --display (one process
// per case: a process runs the layer once). Pages report back to the platform double, whose log
// the tests read.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell_appcontext/app_context.hpp"

namespace shell {
namespace {

// Every init script below reports with this, from whatever frame it runs in.
constexpr const char* kReport =
    "function vdReport(o) { fetch('https://app.vandik.io/__report', "
    "{method: 'POST', mode: 'no-cors', body: JSON.stringify(o)}); }\n";

// The marker text is searched for in the log, and the iframe gives the init-script case a second
// frame to look at.
constexpr const char* kIndexPage =
    "<!doctype html><html><head><meta charset=utf-8></head><body><p id=m>asset-index-marker</p>"
    "<iframe src=\"/frame.html\"></iframe></body></html>";
// Reports with a fetch of its own instead of vdReport, so its text in the log proves that the
// frame ran whether or not init scripts got into it.
constexpr const char* kFramePage =
    "<!doctype html><html><body><p>asset-frame-marker</p><script>"
    "fetch('https://app.vandik.io/__report', {method: 'POST', mode: 'no-cors', body: 'frame-own-script'});"
    "</script></body></html>";

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                        out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

AppContext test_context() {
  // Static because the asset table refers to these bytes without owning them; they have to outlast
  // the context that is returned.
  static const std::vector<std::uint8_t> frame = brotli(kFramePage);
  static const std::vector<std::uint8_t> index = brotli(kIndexPage);
  AppContext context;
  context.assets = std::make_unique<EmbeddedAssets>(
      std::vector<EmbeddedAsset>{{"/frame.html", frame}, {"/index.html", index}});
  return context;
}

// Reads the log afresh at each call, since pages add to it while a case polls. Without DOUBLE_LOG
// the text is empty, so searches find nothing and the cases that need a report fail.
std::string double_log() {
  const char* path = std::getenv("DOUBLE_LOG");
  if (path == nullptr) return {};
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Polls `done` for up to 20 s from a worker; true when it held.
bool eventually(const std::function<bool()>& done) {
  // 400 rounds with 50 ms of sleep make the 20 s; the time `done` itself takes comes on top.
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool logged(const std::string& text) { return double_log().find(text) != std::string::npos; }

// Runs the layer with `step` as setup; gives run's result.
LayerResult<int> run_with(SetupFn step) {
  // Static, so the context is built once and is still there for whatever outlives this call.
  static const AppContext context = test_context();
  Builder builder;
  builder.setup(std::move(step));
  return builder.run(context);
}

// Work off the main thread while the loop runs; it ends the loop with its verdict.
void on_worker(App& app, std::function<bool(App&)> body) {
  // Detached with its own copies of `app` and `body`, because setup returns while it is still at
  // work. What `body` captures by reference is the case's own concern.
  std::thread([app, body]() mutable {
    const bool passed = body(app);
    // 3 stands for a failed body, so a case that expects 0 can tell it from a regular end.
    app.request_exit(passed ? 0 : 3);
  }).detach();
}

// The main window's current address, or "(none)". Any thread but the main one.
std::string current_address(App& app) {
  auto window = app.window("main");
  if (!window) return "(none)";
  // Two levels again: the query itself can fail, and a successful one can still hold no address.
  auto url = window->current_url();
  return url && url.value() ? *url.value() : "(none)";
}

WindowConfig asset_window(std::string label, std::string path, std::vector<std::string> scripts = {}) {
  WindowConfig config;
  config.label = std::move(label);
  config.address = WindowAddress::asset(std::move(path));
  config.title = "test";
  config.init_scripts = std::move(scripts);
  return config;
}

TEST(WindowLayer, SetupRunsOnceOnTheMainThreadBeforeAnyWindow) {
  int calls = 0;
  auto status = run_with([&](App& app) {
    ++calls;
    EXPECT_TRUE(app.proxy().on_main_thread());
    EXPECT_FALSE(app.window("main").has_value());
    // The exit is requested from inside setup, with no window built and no worker started, and
    // run() must still come back with its status.
    app.request_exit(0);
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0);
  EXPECT_EQ(calls, 1);
}

TEST(WindowLayer, SetupErrorComesBackFromRun) {
  // Code and message are both compared below, so run() has to pass the setup's error on unchanged.
  auto status = run_with([](App&) { return fail_status(ErrorCode::kInvalidAddress, "invalid start address"); });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::kInvalidAddress);
  EXPECT_EQ(status.error().message, "invalid start address");
}

TEST(WindowLayer, ExitRequestedFromAWorkerGivesItsStatus) {
  auto status = run_with([](App& app) {
    // 7 is neither a success nor the 3 of on_worker(), so it can only have come from this request.
    std::thread([app] { app.request_exit(7); }).detach();
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 7);
}

TEST(WindowLayer, WindowsAreRegisteredByLabel) {
  auto status = run_with([](App& app) {
    EXPECT_TRUE(app.build_window(asset_window("main", "index.html")));
    struct Row {
      const char* name;
      const char* label;
      ErrorCode code;
    };
    // "main" is refused because the window above holds it, "main 2" because of its blank, and the
    // empty label as no label at all. The name column serves the failure messages.
    for (const Row& row : {Row{"taken", "main", ErrorCode::kDuplicateLabel},
                           Row{"space", "main 2", ErrorCode::kInvalidLabel},
                           Row{"empty", "", ErrorCode::kInvalidLabel}}) {
      auto refused = app.build_window(asset_window(row.label, "index.html"));
      EXPECT_FALSE(refused) << row.name;
      if (!refused) {
        EXPECT_EQ(refused.error().code, row.code) << row.name;
      }
    }
    on_worker(app, [](App& app) {
      // The label is valid and free, so the thread is the sole reason to refuse. The attempt must
      // not take the label either, as the same one is built successfully through the proxy below.
      auto off_main = app.build_window(asset_window("second", "index.html"));
      bool passed = !off_main && off_main.error().code == ErrorCode::kWrongThread;
      passed = passed && app.window("main").has_value() && !app.window("second").has_value();
      // A window built through the proxy is found afterwards.
      auto built = app.proxy().post_and_wait([&app] { return app.build_window(asset_window("second", "index.html")); });
      // `built` tells whether the task was run, and built.value() whether the window was made;
      // both are needed.
      passed = passed && built && built.value() && app.window("second").has_value();
      return passed;
    });
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0);
}

TEST(WindowLayer, AssetPageIsServedDecompressedOnTheAssetScheme) {
  const std::string script = std::string(kReport) +
                             "addEventListener('DOMContentLoaded', function () {"
                             " vdReport({where: location.href, text: document.getElementById('m').textContent}); });";
  auto status = run_with([&](App& app) {
    auto window = app.build_window(asset_window("main", "index.html", {script}));
    EXPECT_TRUE(window);
    on_worker(app, [](App& app) {
      const bool seen = eventually([] { return logged("asset-index-marker"); });
      EXPECT_TRUE(seen) << double_log();
      // The page's report travels apart from WebKit's word that its document arrived.
      const bool addressed = eventually([&] { return current_address(app) == "vandik-app://localhost/index.html"; });
      EXPECT_TRUE(addressed) << current_address(app);
      return seen && addressed;
    });
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0);
  // This is location.href as the page saw it, beside the address the layer gave above.
  EXPECT_TRUE(logged("vandik-app://localhost/index.html"));
}

// A same-document navigation moves the document's address with it.
TEST(WindowLayer, CurrentAddressFollowsTheDocumentWithinItsOrigin) {
  const std::string script = std::string(kReport) +
                             "addEventListener('DOMContentLoaded', function () {"
                             " history.pushState(null, '', '/moved.html?step=2#here');"
                             " vdReport({moved: location.href}); });";
  // pushState loads nothing, so /moved.html needs no entry among the assets. The query and the
  // fragment must show in the layer's address too.
  auto status = run_with([&](App& app) {
    EXPECT_TRUE(app.build_window(asset_window("main", "index.html", {script})));
    on_worker(app, [](App& app) {
      const bool seen = eventually([] { return logged("moved.html"); });
      EXPECT_TRUE(seen) << double_log();
      const bool moved =
          eventually([&] { return current_address(app) == "vandik-app://localhost/moved.html?step=2#here"; });
      EXPECT_TRUE(moved) << current_address(app);
      return seen && moved;
    });
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0);
}

TEST(WindowLayer, UnknownAssetIsNotFound) {
  const std::string script = std::string(kReport) +
                             "addEventListener('DOMContentLoaded', function () {"
                             " vdReport({missing: document.body.textContent}); });";
  auto status = run_with([&](App& app) {
    EXPECT_TRUE(app.build_window(asset_window("main", "missing.html", {script})));
    // The body is JSON that the log holds inside a quoted string, so its quotes appear there with
    // a backslash before them, and the search text has to spell that out.
    on_worker(app, [](App&) { return eventually([] { return logged("\\\"missing\\\":\\\"not found\\\""); }); });
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0) << double_log();
}

TEST(WindowLayer, InitScriptsRunInOrderInTheTopFrameOnly) {
  // The second script pushes onto the array that the first one creates. Run the other way round,
  // or without the first, it would throw before reporting, so a "first,second" in the log proves
  // the order.
  const std::vector<std::string> scripts{
      "window.vdOrder = ['first'];",
      std::string(kReport) + "window.vdOrder.push('second');"
                             "vdReport({init: window === window.top ? 'top' : 'frame', order: window.vdOrder.join(',')});"};
  auto status = run_with([&](App& app) {
    EXPECT_TRUE(app.build_window(asset_window("main", "index.html", scripts)));
    on_worker(app, [](App&) {
      // The frame's own script proves the frame ran; give a stray init script time to report too.
      const bool frame_ran = eventually([] { return logged("frame-own-script"); });
      // That something does not happen cannot be polled for, hence the fixed pause before the log
      // is searched for a report from the frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return frame_ran;
    });
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0) << double_log();
  const std::string log = double_log();
  EXPECT_NE(log.find("\\\"init\\\":\\\"top\\\",\\\"order\\\":\\\"first,second\\\""), std::string::npos) << log;
  // In the iframe, window and window.top differ, so a script that strayed into it would have
  // logged "frame".
  EXPECT_EQ(log.find("\\\"init\\\":\\\"frame\\\""), std::string::npos) << log;
}

// Every window operation of a window that has gone answers kWindowNotFound, from any thread, and
// the others' windows live on: closing one window does not end the application.
TEST(WindowLayer, OperationsOnAClosedWindowFailAndTheLastWindowEndsTheRun) {
  auto status = run_with([](App& app) {
    EXPECT_TRUE(app.build_window(asset_window("main", "index.html")));
    EXPECT_TRUE(app.build_window(asset_window("second", "index.html")));
    on_worker(app, [](App& app) {
      auto second = app.window("second");
      if (!second) return false;
      // A copy taken while the window is open. It remains usable as a value after the window has
      // gone, and its calls must then fail with an error.
      const WindowHandle gone = *second;
      bool passed = static_cast<bool>(gone.close());
      // The label may disappear some time after close() has returned, so the calls below wait
      // until the registry has let it go.
      passed = passed && eventually([&] { return !app.window("second").has_value(); });
      // The operations run while this table is being filled, one after the other on this worker,
      // and the loop below judges their results. A second close() counts as an operation on a
      // missing window as well.
      const std::vector<std::pair<const char*, Status>> calls{
          {"show", gone.show()},
          {"fullscreen", gone.set_fullscreen(true)},
          {"maximize", gone.maximize()},
          {"unmaximize", gone.unmaximize()},
          {"size", gone.set_inner_size({640, 480})},
          {"center", gone.center()},
          {"focus", gone.focus()},
          {"close", gone.close()},
          {"frame", gone.set_decorated(false)},
          {"media", gone.enable_media_streams()}};
      for (const auto& [name, result] : calls) {
        EXPECT_FALSE(result) << name;
        if (!result) {
          EXPECT_EQ(result.error().code, ErrorCode::kWindowNotFound) << name;
          EXPECT_EQ(result.error().message, "no window labelled \"second\"") << name;
        }
        passed = passed && !result;
      }
      // The main window is still there and still takes requests.
      auto main = app.window("main");
      // The same kinds of request succeed on the other window, so the failures above are due to
      // the closed one and not to the thread or the loop.
      passed = passed && main && main->set_inner_size({700, 500}) && main->center() && main->focus();
      if (!passed) return false;
      // Closing the last window ends the run with 0 (the verdict below is not needed then).
      (void)main->close();
      // Returning now would make on_worker() request exit status 3 in competition with the regular
      // end. The sleep holds that back; if closing the last window did not end the run, the 3
      // arrives after 20 s and the case fails.
      std::this_thread::sleep_for(std::chrono::seconds(20));
      return false;
    });
    return ok_status();
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0);
}

}  // namespace
}  // namespace shell
