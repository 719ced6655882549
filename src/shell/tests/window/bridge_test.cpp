// The page bridge with a real web view, run inside tests/harness/sandbox --display, one process
// per case. Pages report what they saw through the bridge itself (command "report"); a case
// whose bridge is broken gets no report and fails.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/invoke.hpp"
#include "shell_appcontext/app_context.hpp"
#include "test_support/print_row.hpp"

namespace shell {
namespace {

using test_support::PrintTo;

// Compresses a page the way the asset table expects it. The buffer starts at the encoder's
// worst-case bound and is cut to the real length afterwards.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // In and out parameter: the encoder reads the buffer's capacity from it and writes back the
  // number of bytes produced.
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                        out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// Every command of these tests: granted to the local assets and the platform origin, in the
// windows "main" and "second". "remote_only" is granted to the platform origin alone.
Capability test_capability() {
  const std::vector<std::string> windows{"main", "second"};
  const ResolvedCommand local{ExecutionContext::local(), windows, {}, std::nullopt};
  const ResolvedCommand remote{ExecutionContext::remote(*parse_url_pattern("https://app.vandik.io")), windows, {},
                               std::nullopt};
  Capability capability;
  for (const char* name : {"report", "echo", "unserved", "dropper", "thrower", "later", "worker", "bytes",
                           "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                           "plugin:event|emit_to"}) {
    capability[name] = {local, remote};
  }
  // Known to the layer but not granted to local pages, so the asset page's call is refused
  // although the name is in the table.
  capability["remote_only"] = {remote};
  return capability;
}

// An application context whose asset "/index.html" runs `page_script` once the bridge is there.
AppContext bridge_context(const std::string& page_script) {
  // The page's helpers come before the case's script. outcome() folds both endings of a promise
  // into one value, {ok: v} or {err: e}, so a case can report and compare either with the same
  // code; a promise that never settles gives no report and runs into the timeout.
  const std::string page = "<!doctype html><html><head><meta charset=utf-8></head><body><script>\n"

                           "const shell = window.__VANDIK_SHELL__;\n"
                           "function report(o) { return shell.invoke('report', o); }\n"
                           "function outcome(p) { return p.then(v => ({ok: v}), e => ({err: e})); }\n" +
                           page_script + "\n</script></body></html>";
  // The assets table only points at its bytes; one page per process, so they stay for good.
  static const std::vector<std::uint8_t> blank = brotli("<p>blank</p>");
  // Filled anew on each call while the table keeps pointing at it, so a second context in the same
  // process would change the bytes under the first one.
  static std::vector<std::uint8_t> index;
  index = brotli(page);
  AppContext context;
  context.assets = std::make_unique<EmbeddedAssets>(std::vector<EmbeddedAsset>{{"/blank.html", blank},
                                                                                 {"/index.html", index}});
  context.capability = test_capability();
  context.global_scripts = {GlobalScript::kInvokeInterface};
  return context;
}

// What the handler saw, shared with the worker that waits for it.
struct Seen {
  // Guards the fields below: the handler writes them while the case's worker waits or reads. Cases
  // that read without it do so after run() has returned.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<nlohmann::json> reports;
  std::vector<PageCall> held;  // calls a case answers later
  std::vector<std::string> labels;
  std::vector<std::optional<std::string>> origins;
  std::vector<CallerKind> kinds;

  // Waits up to 20 s for `count` reports.
  bool wait_reports(std::size_t count) {
    std::unique_lock lock(mutex);
    // The predicate is tested before the first sleep too, so reports that came in before the wait
    // are counted. On a timeout this gives false, which fails the case.
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return reports.size() >= count; });
  }
  // Hands out a copy so that the caller can compare at leisure without holding the lock.
  std::vector<nlohmann::json> copy_reports() {
    std::lock_guard lock(mutex);
    return reports;
  }
};

// A handler for the commands above.
InvokeHandler test_handler(Seen& seen) {
  // Returning true means the call was taken, and its resolver now owes the answer; returning false
  // makes the page's promise reject with "unknown command". The handler keeps a reference to
  // `seen`, which must outlive the run.
  return [&seen](PageCall&& call) -> bool {
    {
      // Recorded before the command is looked at, so calls that are declined or throw leave a
      // trace as well, and empty lists prove that the handler was not reached. The block ends the
      // lock early because the branches below take the same non-recursive mutex again.
      std::lock_guard lock(seen.mutex);
      seen.labels.push_back(call.window.label());
      seen.origins.push_back(call.caller.origin);
      seen.kinds.push_back(call.caller.kind);
    }
    if (call.command == "report") {
      auto value = call.arguments.optional_value("r");
      {
        std::lock_guard lock(seen.mutex);
        // Two levels are checked: the lookup may have failed, or it may have succeeded with no "r"
        // present. Either way a JSON null is stored, so the report still counts.
        seen.reports.push_back(value && value.value() ? *value.value() : nlohmann::json());
      }
      seen.changed.notify_all();
      call.resolver.resolve(nullptr);
      return true;
    }
    if (call.command == "echo") {
      auto text = call.arguments.required_string("text");
      if (!text) {
        call.resolver.reject(text.error());
      } else {
        call.resolver.resolve(nlohmann::json{{"echo", text.value()}, {"label", call.window.label()}});
      }
      return true;
    }
    if (call.command == "dropper") return true;  // takes the call and lets its resolver go
    // For the page this ends like a declined call: its promise rejects with "command thrower:
    // unknown command".
    if (call.command == "thrower") throw std::runtime_error("handler fault");
    if (call.command == "worker") {
      // The resolver moves into the thread, so the call stays pending after the handler returns
      // and is answered from off the main thread.
      std::thread([resolver = std::move(call.resolver)]() mutable { resolver.resolve("from a worker"); }).detach();
      return true;
    }
    if (call.command == "later") {
      std::lock_guard lock(seen.mutex);
      // The whole call is moved, resolver included. Keeping the resolver alive is what keeps the
      // promise open; letting it go would reject with "no answer", as "dropper" does.
      seen.held.push_back(std::move(call));
      seen.changed.notify_all();
      return true;
    }
    // "unserved" ends here: the grant let it through, but no branch takes it.
    return false;
  };
}

WindowConfig window_config(std::string label, std::string path = "index.html") {
  WindowConfig config;
  config.label = std::move(label);
  config.address = WindowAddress::asset(std::move(path));
  // Cases find a GTK window by this exact title, for instance "bridge test second". It is built
  // from config.label because `label` has been moved from by now.
  config.title = "bridge test " + config.label;
  return config;
}

// Runs the layer with one window "main" on the test page; `check` runs on a worker and ends
// the run with its verdict. Gives run's exit status (0 when `check` passed).
int run_page(const std::string& page_script, Seen& seen, std::function<bool(App&)> check,
             std::vector<std::string> init_scripts = {}) {
  // Lives on this frame for the whole run, as does the builder that is given it.
  const AppContext context = bridge_context(page_script);
  Builder builder;
  builder.invoke_handler(test_handler(seen));
  builder.setup([&](App& app) {
    WindowConfig config = window_config("main");
    config.init_scripts = init_scripts;
    auto window = app.build_window(config);
    if (!window) return Status::fail(window.error());
    // `check` blocks for up to 20 s at a time, and the page's calls are served by the main loop,
    // so waiting on the main thread would keep the awaited report from arriving. The thread holds
    // its own copies of `app` and `check`, as setup returns before it is done.
    std::thread([app, check]() mutable {
      const bool passed = check(app);
      // A failed check gives 3, which tells it apart from a run that failed by itself and gives
      // -1.
      app.request_exit(passed ? 0 : 3);
    }).detach();
    return ok_status();
  });
  auto status = builder.run(context);
  EXPECT_TRUE(status);
  return status ? status.value() : -1;
}

TEST(Bridge, LocalPageIsTheLocalCallerOfItsWindow) {
  Seen seen;
  const int code = run_page("report({r: 'hello'});", seen, [&](App&) { return seen.wait_reports(1); });
  ASSERT_EQ(code, 0);
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.reports.at(0), "hello");
  EXPECT_EQ(seen.labels.at(0), "main");
  EXPECT_EQ(seen.kinds.at(0), CallerKind::kLocal);
  // An asset page has an origin of its own, made of the asset scheme and a fixed host.
  EXPECT_EQ(seen.origins.at(0), std::optional<std::string>("vandik-app://localhost"));
}

// Each row: the page's call, and what its promise ends with.
struct AnswerCase {
  // Becomes the end of the generated test's name, so it must be unique in the table and keep to
  // letters, digits and underscores.
  const char* name;
  std::string call;
  nlohmann::json outcome;
};

class PageAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(PageAnswers, EachCallIsAnsweredOnce) {
  Seen seen;
  // For the "worker" row this gives outcome(shell.invoke('worker')).then(o => report({r: o})); and
  // the report carries {"ok": "from a worker"}.
  const std::string script = "outcome(" + GetParam().call + ").then(o => report({r: o}));";
  const int code = run_page(script, seen, [&](App&) { return seen.wait_reports(1); });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(seen.copy_reports().at(0), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageAnswers,
    testing::Values(
        AnswerCase{"resolved_with_json", "shell.invoke('echo', {text: 'hi'})",
                   {{"ok", {{"echo", "hi"}, {"label", "main"}}}}},
        AnswerCase{"argument_fault_names_key_and_command", "shell.invoke('echo', {text: 5})",
                   {{"err", "command echo: invalid argument text: expected a string"}}},
        AnswerCase{"raw_bytes_are_no_json_object", "shell.invoke('echo', new Uint8Array([1, 2, 3]))",
                   {{"err", "command echo: invalid argument text: arguments are raw bytes, not a JSON object"}}},
        AnswerCase{"granted_but_unserved_is_unknown", "shell.invoke('unserved', {})",
                   {{"err", "command unserved: unknown command"}}},
        AnswerCase{"not_granted_is_not_allowed", "shell.invoke('nowhere', {})",
                   {{"err", "command nowhere: not allowed"}}},
        AnswerCase{"granted_to_other_origins_is_not_allowed", "shell.invoke('remote_only', {})",
                   {{"err", "command remote_only: not allowed"}}},
        AnswerCase{"dropped_resolver_rejects", "shell.invoke('dropper', {})", {{"err", "command dropper: no answer"}}},
        AnswerCase{"throwing_handler_is_unknown", "shell.invoke('thrower', {})",
                   {{"err", "command thrower: unknown command"}}},
        AnswerCase{"answer_from_a_worker", "shell.invoke('worker')", {{"ok", "from a worker"}}},
        AnswerCase{"command_name_is_matched_whole", "shell.invoke('echo ', {text: 'x'})",
                   {{"err", "command echo : not allowed"}}},
        AnswerCase{"unsendable_name_rejects_with_a_string",
                   "shell.invoke('\\ud800', {}).catch(e => Promise.reject(typeof e))", {{"err", "string"}}},
        AnswerCase{"listen_without_handler_id", "shell.invoke('plugin:event|listen', {event: 'a'})",
                   {{"err", "command plugin:event|listen: invalid argument handler: missing"}}},
        AnswerCase{"listen_to_a_bad_event_name", "shell.invoke('plugin:event|listen', {event: 'a b', handler: 1})",
                   {{"err", "command plugin:event|listen: invalid argument event: not an event name"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bridge, HeldCallIsAnsweredLaterAndOnlyOnce) {
  Seen seen;
  const std::string script =
      "outcome(shell.invoke('later', {})).then(o => report({r: o}));";
  const int code = run_page(script, seen, [&](App&) {
    {
      std::unique_lock lock(seen.mutex);
      // Waiting gives up the mutex, which lets the handler store the call. After the wait the lock
      // is held again, so the reference taken below stays valid.
      if (!seen.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !seen.held.empty(); })) return false;
      Resolver& resolver = seen.held.front().resolver;
      resolver.resolve(42);
      // This answer and the rejection after it must do nothing: the page reports {"ok": 42}, and
      // pending() is false from the first answer on.
      resolver.resolve(43);
      resolver.reject("too late");
      if (resolver.pending()) return false;
    }
    // Stands outside the block above because wait_reports() locks the same mutex, and so does the
    // handler that stores the awaited report.
    return seen.wait_reports(1);
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(seen.copy_reports().at(0), (nlohmann::json{{"ok", 42}}));
}

TEST(Bridge, AnswerAfterTheDocumentWentIsHarmless) {
  // GLib normally just logs a critical and goes on. Made fatal, a critical caused by answering a
  // document that has gone aborts the process, and the case fails.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  Seen seen;
  // The first document holds a call and leaves; the next one (same page, new document) reports.
  const std::string script =
      "if (!sessionStorage.getItem('left')) {"
      "  sessionStorage.setItem('left', '1');"
      "  shell.invoke('later', {}); setTimeout(() => location.reload(), 300);"
      "} else { report({r: 'second document'}); }";
  // sessionStorage outlives the reload, so the second document takes the else branch. Its report
  // is the sign that the first document has gone, while the call that one made is still in `held`.
  const int code = run_page(script, seen, [&](App&) {
    if (!seen.wait_reports(1)) return false;
    std::lock_guard lock(seen.mutex);
    if (seen.held.empty()) return false;
    seen.held.front().resolver.resolve("to nobody");
    return true;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(seen.copy_reports().at(0), "second document");
}

TEST(Bridge, AnswerAfterTheWindowClosedIsHarmless) {
  // As in the case before, a critical raised by the late answer must end the process and not pass
  // as a log line.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  Seen seen;
  const AppContext context = bridge_context("shell.invoke('later', {});");
  Builder builder;
  builder.invoke_handler(test_handler(seen));
  builder.setup([&](App& app) {
    // This window stays open on a page that makes no calls. It keeps the application running when
    // the other one closes, and makes the held call certain to be the second window's.
    auto main = app.build_window(window_config("main", "blank.html"));
    auto second = app.build_window(window_config("second"));
    if (!main || !second) return fail_status(ErrorCode::kSetup, "no windows");
    std::thread([app, &seen] {
      bool passed = false;
      {
        std::unique_lock lock(seen.mutex);
        passed = seen.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !seen.held.empty(); });
      }
      if (passed) {
        // Close the calling window, then answer its call.
        (void)app.proxy().post_and_wait([] {
          for (GList* l = gtk_window_list_toplevels(); l != nullptr; l = l->next) {
            if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "bridge test second") == 0) {
              gtk_widget_destroy(GTK_WIDGET(l->data));
            }
          }
        });
        // The label must be gone from the layer's registry as soon as the widget is destroyed,
        // with no polling in between.
        passed = !app.window("second").has_value();
        std::lock_guard lock(seen.mutex);
        seen.held.front().resolver.resolve("to nobody");
      }
      // The answer was posted before this check; the loop must still be serving.
      auto alive = app.proxy().post_and_wait([] { return true; });
      app.request_exit(passed && alive ? 0 : 3);
    }).detach();
    return ok_status();
  });
  auto status = builder.run(context);
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value(), 0);
  EXPECT_EQ(seen.labels.at(0), "second");
}

// The label is the layer's own record of the calling web view: a window that no pattern names is
// refused even where its page and command are granted. The page can only tell through its title.
TEST(Bridge, WindowThatNoPatternNamesIsRefused) {
  Seen seen;
  const AppContext context = bridge_context(
      "outcome(shell.invoke('echo', {text: 'x'})).then(o => { document.title = JSON.stringify(o); });");
  Builder builder;
  builder.invoke_handler(test_handler(seen));
  std::string title;
  builder.setup([&](App& app) {
    auto main = app.build_window(window_config("main", "blank.html"));
    // "third" appears in no grant, whereas the page's origin and the command "echo" do. "report"
    // would be refused here for the same reason, hence the title as the way out.
    auto third = app.build_window(window_config("third"));
    if (!main || !third) return fail_status(ErrorCode::kSetup, "no windows");
    // `title` belongs to the test's frame. The worker stops writing it before it requests the
    // exit, and the test reads it after run() has returned.
    std::thread([app, &title] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (title.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto got = app.proxy().post_and_wait([] {
          // Copied into a string on the main thread, because the pointer WebKit gives belongs to
          // the view. An empty string means that there is no title yet and the worker polls again.
          std::string text;
          for (GList* l = gtk_window_list_toplevels(); l != nullptr; l = l->next) {
            if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "bridge test third") != 0) continue;
            // Relies on the web view being the direct child of its window.
            GtkWidget* view = gtk_bin_get_child(GTK_BIN(l->data));
            const char* page_title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
            if (page_title != nullptr) text = page_title;
          }
          return text;
        });
        if (!got) break;
        title = got.value();
      }
      // The status carries no verdict here; the title does. After a timeout it is still empty and
      // fails the comparison below.
      app.request_exit(0);
    }).detach();
    return ok_status();
  });
  auto status = builder.run(context);
  ASSERT_TRUE(status);
  // With exceptions turned off, text that is no JSON parses to a discarded value, which is unequal
  // to the expected object, so an empty title fails cleanly.
  EXPECT_EQ(nlohmann::json::parse(title, nullptr, false), (nlohmann::json{{"err", "command echo: not allowed"}}));
  // The refusal has to come before the handler. The message calls front() only when the check
  // fails, which is when the list has an entry.
  EXPECT_TRUE(seen.labels.empty()) << "the handler saw a call from " << seen.labels.front();
}

TEST(Bridge, NativeEventReachesThePageUntilItUnlistens) {
  Seen seen;
  const std::string script =
      "let got = [], un;"
      "shell.listen('test://done', () => report({r: got}))"
      " .then(() => shell.listen('test://ping', e => {"
      "   got.push(e.payload);"
      "   if (got.length === 1) un().then(() => report({r: 'unlistened'}));"
      " }))"
      " .then(u => { un = u; report({r: 'listening'}); });";
  const int code = run_page(script, seen, [&](App& app) {
    if (!seen.wait_reports(1) || !app.emit("test://ping", {{"n", 1}})) return false;
    if (!seen.wait_reports(2) || !app.emit("test://ping", {{"n", 2}})) return false;
    return app.emit("test://done", nullptr) && seen.wait_reports(3);
  });
  ASSERT_EQ(code, 0);
  const auto reports = seen.copy_reports();
  EXPECT_EQ(reports.at(0), "listening");
  EXPECT_EQ(reports.at(1), "unlistened");
  // One element, {"n": 1}. If the second ping had still been delivered, {"n": 2} would follow it.
  EXPECT_EQ(reports.at(2), nlohmann::json::array({{{"n", 1}}}));
}

TEST(Bridge, PageEmitReachesPagesThenNativeListeners) {
  Seen seen;
  std::mutex mutex;
  std::vector<nlohmann::json> native;
  const std::string script =
      "shell.listen('test://from-page', e => report({r: e.payload}))"
      " .then(() => shell.invoke('plugin:event|emit', {event: 'test://from-page', payload: {a: 1}}));";
  const int code = run_page(script, seen, [&](App& app) {
    auto id = app.listen("test://from-page", [&](const Event& event) {
      std::lock_guard lock(mutex);
      native.push_back(event.payload);
    });
    if (!id) return false;
    const bool page_got_it = seen.wait_reports(1);
    (void)app.proxy().post_and_wait([] {});  // the native listeners ran in the same task
    // The listener refers to `mutex` and `native` on the test's frame, so it is taken off again
    // before the check ends.
    app.unlisten(id.value());
    return page_got_it;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(seen.copy_reports().at(0), (nlohmann::json{{"a", 1}}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(native, std::vector<nlohmann::json>{(nlohmann::json{{"a", 1}})});
}

TEST(Bridge, OrderedEmitKeepsTheMembersOrderForPages) {
  Seen seen;
  std::mutex mutex;
  std::vector<nlohmann::json> native;
  const std::string script =
      "shell.listen('test://ordered', e => report({r: JSON.stringify(e.payload)}))"
      " .then(() => report({r: 'listening'}));";
  const int code = run_page(script, seen, [&](App& app) {
    auto id = app.listen("test://ordered", [&](const Event& event) {
      std::lock_guard lock(mutex);
      native.push_back(event.payload);
    });
    // Emitting before the page listens would lose the event, so its first report is awaited; the
    // payload then comes as the second one.
    if (!id || !seen.wait_reports(1)) return false;
    // ordered_json keeps the order of insertion, and these keys are put in deliberately out of
    // alphabetical order so that sorting would show.
    nlohmann::ordered_json payload;
    payload["zeta"] = 1;
    // U+2028 is legal inside a JSON string but was a line terminator in older JavaScript string
    // literals, so it shows whether the payload gets to the page intact.
    payload["alpha"] = "\u2028";
    payload["mid"] = -1;
    if (!app.emit_ordered("test://ordered", payload)) return false;
    const bool page_got_it = seen.wait_reports(2);
    (void)app.proxy().post_and_wait([] {});
    app.unlisten(id.value());
    // The blanks make this no event name, so the ordered variant must refuse it.
    return page_got_it && !app.emit_ordered("not an event", payload);
  });
  ASSERT_EQ(code, 0);
  // The page stringifies what it received, and JavaScript keeps the insertion order of such keys:
  // zeta, alpha, mid.
  EXPECT_EQ(seen.copy_reports().at(1), "{\"zeta\":1,\"alpha\":\"\u2028\",\"mid\":-1}");
  std::lock_guard lock(mutex);
  // Native listeners get a plain nlohmann::json with sorted keys, so content is compared here and
  // not order.
  EXPECT_EQ(native, std::vector<nlohmann::json>{(nlohmann::json{{"alpha", "\u2028"}, {"mid", -1}, {"zeta", 1}})});
}

TEST(Bridge, GlobalComesBeforeTheWindowsOwnScriptsAndStaysTheLayers) {
  Seen seen;
  // Notes whether invoke was already there when the window's own script ran, then tries to replace
  // the whole global and its invoke. Each attempt has its own try, so one that throws does not
  // keep the other from being made.
  const std::string init = "window.vdAtInit = typeof window.__VANDIK_SHELL__.invoke;"
                           "try { window.__VANDIK_SHELL__ = {invoke: () => Promise.resolve('forged')}; } catch (e) {}"
                           "try { window.__VANDIK_SHELL__.invoke = () => Promise.resolve('forged'); } catch (e) {}";
  // "unserved" is used because its rejection comes from the native side. A successful replacement
  // would have reported {"ok": "forged"} instead.
  const std::string script = "outcome(shell.invoke('unserved', {})).then(o => report({r: [window.vdAtInit, o]}));";
  const int code = run_page(script, seen, [&](App&) { return seen.wait_reports(1); }, {init});
  ASSERT_EQ(code, 0);
  EXPECT_EQ(seen.copy_reports().at(0),
            nlohmann::json::array({"function", {{"err", "command unserved: unknown command"}}}));
}

TEST(Bridge, EventNamesOutsideTheCharactersAreRefused) {
  Seen seen;
  const int code = run_page("", seen, [&](App& app) {
    auto emitted = app.emit("no spaces", nullptr);
    auto listened = app.listen("", [](const Event&) {});
    // The last name has a colon, slashes and a hyphen and must be accepted, so the refusals above
    // are not down to events failing altogether.
    return !emitted && emitted.error().code == ErrorCode::kInvalidEvent && !listened &&
           app.emit("vandik://update-progress", nullptr);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace shell
