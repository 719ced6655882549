// The dispatcher's name matching and the answers of its arms that need no live window.

#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_appcontext/gate.hpp"
#include "test_support/print_row.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/settings.hpp"

namespace vandik {
namespace {

using nlohmann::json;

struct NameCase {
  const char* name;
  // A std::string and not a C string, so that a row can hold a NUL inside the name.
  std::string command;
  bool served;
};
using test_support::PrintTo;

class FindArm : public testing::TestWithParam<NameCase> {};

TEST_P(FindArm, MatchesTheWholeNameOnly) {
  const NameCase& row = GetParam();
  const CommandArm* arm = find_arm(row.command);
  EXPECT_EQ(arm != nullptr, row.served);
  // Rows that expect no arm have no name to read. A found arm must carry the row's exact text, so
  // a match on a neighbouring name fails here even though served agrees.
  if (arm != nullptr) {
    EXPECT_EQ(arm->name, row.command);
  }
}

// The row with a NUL is built with length 17: the 16 characters of vandik_gate_open and the NUL,
// which a comparison of C strings would overlook. The row names become part of the test names,
// where GoogleTest accepts letters, digits and underscores, so they avoid spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Names, FindArm,
    testing::Values(NameCase{"gate_open", "vandik_gate_open", true}, NameCase{"gate_show", "vandik_gate_show", true},
                    NameCase{"app_ready", "vandik_app_ready", true},
                    NameCase{"open_app_window", "vandik_open_app_window", true},
                    NameCase{"tts_available", "tts_available", true}, NameCase{"tts_speak", "tts_speak", true},
                    NameCase{"tts_stop", "tts_stop", true},
                    NameCase{"window_ctl", "vandik_window_ctl", true},
                    NameCase{"open_window", "vandik_open_window", true},
                    NameCase{"window_ctl_in_capitals", "VANDIK_WINDOW_CTL", false},
                    NameCase{"update_begin", "vandik_update_begin", true},
                    NameCase{"update_chunk", "vandik_update_chunk", true},
                    NameCase{"update_install", "vandik_update_install", true},
                    NameCase{"update_prefix", "vandik_update", false},
                    NameCase{"upper_case", "VANDIK_APP_READY", false},
                    NameCase{"trailing_space", "vandik_app_ready ", false},
                    NameCase{"leading_space", " vandik_app_ready", false},
                    NameCase{"prefix_of_a_name", "vandik_app_read", false},
                    NameCase{"name_with_more_after_it", "vandik_app_ready_now", false},
                    NameCase{"name_with_a_nul_after_it", std::string("vandik_gate_open\0", 17), false},
                    NameCase{"tts_stop_in_capitals", "TTS_STOP", false},
                    NameCase{"tts_stop_with_trailing_space", "tts_stop ", false},
                    NameCase{"granted_but_served_by_no_arm", "mivo_devtools", false},
                    NameCase{"empty", "", false}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(CommandArms, NamesAreUnique) {
  std::set<std::string_view> seen;
  // insert() gives false in second when the name is already in the set. Two arms with one name
  // would make the look-up by name depend on the table's order.
  for (const CommandArm& arm : command_arms()) EXPECT_TRUE(seen.insert(arm.name).second) << arm.name;
}

// An arm whose command the capability does not grant could never be called.
TEST(CommandArms, EveryArmIsGrantedToTheMainWindowOnThePlatformHost) {
  // Read from the build's own configuration, so adding an arm without granting its command fails
  // here and not first in a running window.
  const shell::Capability capability = config::capability();
  // The same identity that deliver() gives its calls by default: a remote caller on the platform
  // origin, in the window labelled main.
  const shell::Caller platform{shell::CallerKind::kRemote, std::string(config::platform_origin())};
  for (const CommandArm& arm : command_arms()) {
    EXPECT_EQ(shell::judge_call(capability, "main", platform, arm.name), shell::GateDecision::kAllowed) << arm.name;
  }
}

// The services setup hands over, around a runtime and an update slot of the test's own.
CommandServices services_on(shell::Runtime& runtime, UpdateSlot& slot,
                            std::string_view panel_address = config::panel_address()) {
  // The panel address is a parameter so that a test can change the host rule and leave the other
  // services as they are.
  return CommandServices{runtime, slot, PanelHost(panel_address)};
}

// The shell's arms as setup serves them. The runtime outlives the dispatcher (built first).
const Dispatcher& shell_dispatcher() {
  // One set of statics serves the calls that name no dispatcher of their own, so what a command
  // leaves in this slot can be seen by a later test in the same process. Tests that depend on the
  // slot's state build their own.
  static shell::Runtime runtime(shell::Poster(), shell::RuntimeLimits{});
  static UpdateSlot slot;
  static const Dispatcher dispatcher(command_arms(), services_on(runtime, slot));
  return dispatcher;
}

// One call, delivered as the window layer delivers it, with its answer caught.
struct Delivered {
  // What dispatch returned: whether an arm took the call, not whether it succeeded.
  bool handled = false;
  // Noted right after dispatch returns; false means no answer yet, which is also what an arm run
  // as a task may show.
  bool answered_during_dispatch = false;
  std::optional<shell::PageAnswer> answer;
};

// Suits arms that answer before dispatch returns: the result is copied out straight away, without
// a lock or a wait. Commands that run as tasks are tested further down with resolvers that lock.
Delivered deliver(const std::string& command, shell::CallArguments arguments, const std::string& label = "main",
                  const Dispatcher& dispatcher = shell_dispatcher()) {
  // Shared with the resolver's closure, so a late answer would still have somewhere to go after
  // this function has returned.
  auto answer = std::make_shared<std::optional<shell::PageAnswer>>();
  // No running application: the window is gone, as after the main loop has ended.
  shell::PageCall call{command,
                       std::move(arguments),
                       shell::WindowHandle(std::weak_ptr<shell::AppCore>(), label),
                       shell::Caller{shell::CallerKind::kRemote, std::string(config::platform_origin())},
                       shell::App(nullptr),
                       shell::Resolver(command, [answer](shell::PageAnswer a) { *answer = std::move(a); })};
  Delivered out;
  out.handled = dispatcher.dispatch(std::move(call));
  out.answered_during_dispatch = answer->has_value();
  // Reading the call after std::move is deliberate. The move is just a cast until someone takes
  // the value, and a dispatcher that finds no arm must leave the call whole, with its resolver
  // still pending.
  if (!out.handled) {
    EXPECT_TRUE(call.resolver.pending()) << "an unknown call must be left to the window layer";
  }
  out.answer = *answer;
  return out;
}

// The command name goes in as well because decoding errors quote it, as in "command
// vandik_open_app_window: invalid argument url: missing".
shell::CallArguments object(const std::string& command, json value) {
  return shell::CallArguments(command, std::move(value));
}

TEST(Dispatch, AnUnknownNameIsLeftUnanswered) {
  // A wrong case, a trailing space and a name without an arm. Both results are checked, since
  // returning false after having answered would give the page two answers once the window layer
  // adds its own.
  for (const char* command : {"VANDIK_APP_READY", "vandik_app_ready ", "mivo_devtools"}) {
    const Delivered got = deliver(command, object(command, json::object()));
    EXPECT_FALSE(got.handled) << command;
    EXPECT_FALSE(got.answered_during_dispatch) << command;
  }
}

struct AnswerCase {
  const char* name;
  std::string command;
  json arguments;  // a JSON value, or bytes when `bytes` is set
  bool bytes;
  bool resolved;
  json value;  // the result, or the rejection text
};

// Runs one command per row against the shared dispatcher, with a window whose application is gone,
// so the rows cover answers that need no live window.
class ArmAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ArmAnswer, IsGivenOnceBeforeDispatchReturns) {
  const AnswerCase& row = GetParam();
  // For a byte row the content does not matter, just that the payload is not JSON; the row's
  // arguments field is ignored.
  shell::CallArguments arguments = row.bytes ? shell::CallArguments(row.command, std::vector<std::uint8_t>{1, 2, 3})
                                             : shell::CallArguments(row.command, row.arguments);
  const Delivered got = deliver(row.command, std::move(arguments));
  ASSERT_TRUE(got.handled);
  // An ASSERT, because the lines below dereference the optional answer, which is undefined when it
  // is empty.
  ASSERT_TRUE(got.answered_during_dispatch);
  EXPECT_EQ(got.answer->resolved, row.resolved);
  // Both sides are compared as JSON values, so spacing and escaping play no part. A rejection text
  // is itself a JSON string and has to be parsed first.
  EXPECT_EQ(json::parse(got.answer->json), row.value);
}

// Expected by two rows: a url that is null counts as missing, the same as one that is absent.
const char* const kUrlMissing = "command vandik_open_app_window: invalid argument url: missing";
const char* const kUrlNotString = "command vandik_open_app_window: invalid argument url: expected a string";

// The rows follow the order of the checks: decoding the argument, parsing the address, then
// judging the host. "app.vandik.io/x" has no scheme and stops at the second step. The last three
// parse but fail the third: the right host over http, a sub-domain of it, and its parent domain,
// so the match is on https and the exact host.
INSTANTIATE_TEST_SUITE_P(
    WithoutAWindow, ArmAnswer,
    testing::Values(
        AnswerCase{"ready_from_a_gone_window", "vandik_app_ready", json::object(), false, false,
                   "ready: not the application's own page"},
        AnswerCase{"gate_open_from_a_gone_window", "vandik_gate_open", json::object(), false, false,
                   "gate: not the application's own page"},
        AnswerCase{"gate_show_from_a_gone_window", "vandik_gate_show", json::object(), false, false,
                   "gate: not the application's own page"},
        AnswerCase{"signin_state_from_a_gone_window", "vandik_signin_state", json::object(), false, false, "no"},
        AnswerCase{"open_app_window_url_missing", "vandik_open_app_window", json::object(), false, false, kUrlMissing},
        AnswerCase{"open_app_window_url_null", "vandik_open_app_window", json{{"url", nullptr}}, false, false,
                   kUrlMissing},
        AnswerCase{"open_app_window_url_a_number", "vandik_open_app_window", json{{"url", 5}}, false, false,
                   kUrlNotString},
        AnswerCase{"open_app_window_url_an_array", "vandik_open_app_window",
                   json{{"url", json::array({"https://app.vandik.io/"})}}, false, false, kUrlNotString},
        AnswerCase{"open_app_window_arguments_not_an_object", "vandik_open_app_window",
                   json::array({"https://app.vandik.io/"}), false, false,
                   "command vandik_open_app_window: invalid argument url: arguments are not a JSON object"},
        AnswerCase{"open_app_window_byte_payload", "vandik_open_app_window", json(), true, false,
                   "command vandik_open_app_window: invalid argument url: arguments are raw bytes, not a JSON object"},
        AnswerCase{"open_app_window_not_an_address", "vandik_open_app_window", json{{"url", "app.vandik.io/x"}}, false,
                   false, "bad address"},
        AnswerCase{"open_app_window_https_without_host", "vandik_open_app_window", json{{"url", "https://"}}, false,
                   false, "bad address"},
        AnswerCase{"open_app_window_plain_http", "vandik_open_app_window", json{{"url", "http://app.vandik.io/x"}},
                   false, false, "foreign host refused"},
        AnswerCase{"open_app_window_sub_domain", "vandik_open_app_window",
                   json{{"url", "https://sub.app.vandik.io/x"}}, false, false, "foreign host refused"},
        AnswerCase{"open_app_window_second_host", "vandik_open_app_window", json{{"url", "https://vandik.io/x"}},
                   false, false, "foreign host refused"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The asynchronous path, with an arm of the test's own: no such command is served yet.
struct AsyncProbe {
  // Holds the task at its first line until a test counts down, so that the state before the answer
  // can be looked at without a race.
  std::latch start{1};
  // Guards the answer and the answering thread's id, which a worker writes while the test may be
  // reading.
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<shell::PageAnswer> answer;
  // Compared with the test's own thread id to tell an answer from a worker apart from one given
  // inside dispatch.
  std::thread::id answering_thread;
};

// An arm's function has a fixed signature with no room for test state, so the state is reached
// through this pointer. SetUp points it at the fixture's member, which must outlive the tasks that
// use it.
AsyncProbe* probe = nullptr;

shell::Task<> probe_task(CommandServices, shell::PageCall call) {
  // This blocks the worker thread itself; a latch is not a suspension point. Until the test counts
  // down, nothing after this line runs, including the decoding of the arguments.
  probe->start.wait();
  const auto text = call.arguments.required_string("text");
  if (!text) {
    call.resolver.reject(text.error());
    co_return;
  }
  call.resolver.resolve(json{{"echo", text.value()}});
}

// Stands in for command_arms() when a test builds its Dispatcher, so the probe is reachable from
// these tests and is not part of the served table.
constexpr CommandArm kAsyncArms[] = {runtime_arm("async_probe", &probe_task)};

shell::PageCall probe_call(const std::string& command, json arguments) {
  // Differs from the call in deliver() in its resolver: the answer arrives on another thread, so
  // it is stored under the mutex and announced.
  return shell::PageCall{command,
                         shell::CallArguments(command, std::move(arguments)),
                         shell::WindowHandle(std::weak_ptr<shell::AppCore>(), "main"),
                         shell::Caller{shell::CallerKind::kRemote, std::string(config::platform_origin())},
                         shell::App(nullptr),
                         shell::Resolver(command, [](shell::PageAnswer a) {
                           // The same mutex is held by the predicate in wait_for_answer, so the
                           // answer cannot slip in between its check and its sleep and leave the
                           // notification unheard.
                           std::lock_guard lock(probe->mutex);
                           probe->answer = std::move(a);
                           probe->answering_thread = std::this_thread::get_id();
                           probe->answered.notify_all();
                         })};
}

// Gives each test a fresh probe state, a slot and a real runtime. A test dispatches, opens the
// start latch when it wants the task to go on, and then waits for the answer.
class AsyncDispatch : public testing::Test {
 protected:
  void SetUp() override { probe = &state_; }
  // The runtime (declared last) drains before the probe state goes.
  void TearDown() override {
    // Lets go a task that a test left held, for instance after a failed ASSERT; the runtime's
    // drain would otherwise wait for it for ever. The latch is tested first because counting below
    // zero is undefined.
    if (!state_.start.try_wait()) state_.start.count_down();
  }

  bool wait_for_answer() {
    // The predicate is checked before the first sleep, so an answer that came before this call is
    // seen at once. After the time limit the result is false unless an answer is there.
    std::unique_lock lock(state_.mutex);
    // A hang guard only: the answer comes as soon as the task runs.
    return state_.answered.wait_for(lock, std::chrono::seconds(20), [&] { return state_.answer.has_value(); });
  }

  AsyncProbe state_;
  UpdateSlot slot_;
  shell::Runtime runtime_{shell::Poster(), shell::RuntimeLimits{}};
};

TEST_F(AsyncDispatch, ReturnsBeforeTheTaskRunsAndTheTaskAnswersFromAWorker) {
  shell::PageCall call = probe_call("async_probe", json{{"text", "hello"}});
  // The Dispatcher is a temporary and is gone when this statement ends, while the task is still
  // held at its latch. The task must therefore carry the call and its services itself and not
  // refer back to the dispatcher.
  ASSERT_TRUE(Dispatcher(kAsyncArms, services_on(runtime_, slot_)).dispatch(std::move(call)));
  EXPECT_FALSE(call.resolver.pending()) << "the task must own the call";
  {
    // The inner scope frees the mutex again before the task is released, since the resolver needs
    // it to store the answer.
    std::lock_guard lock(state_.mutex);
    EXPECT_FALSE(state_.answer.has_value()) << "the task is held at its start: nothing can have answered";
  }
  state_.start.count_down();
  ASSERT_TRUE(wait_for_answer());
  // Read without the lock from here on: the probe task answers once, and the wait above has
  // already seen that answer.
  EXPECT_TRUE(state_.answer->resolved);
  EXPECT_EQ(json::parse(state_.answer->json), (json{{"echo", "hello"}}));
  EXPECT_NE(state_.answering_thread, std::this_thread::get_id());
}

TEST_F(AsyncDispatch, ArgumentsAreDecodedInTheTask) {
  // Opened before the dispatch, as this test has no need to look at the state in between.
  state_.start.count_down();
  const Dispatcher dispatcher(kAsyncArms, services_on(runtime_, slot_));
  // Dispatch gives true although text is the number 7: it matches the name and starts the task,
  // and the type error arrives later through the resolver.
  ASSERT_TRUE(dispatcher.dispatch(probe_call("async_probe", json{{"text", 7}})));
  ASSERT_TRUE(wait_for_answer());
  EXPECT_FALSE(state_.answer->resolved);
  EXPECT_EQ(json::parse(state_.answer->json), "command async_probe: invalid argument text: expected a string");
}

TEST_F(AsyncDispatch, AnUnknownNameSpawnsNothing) {
  // Opened beforehand, so that a task spawned by mistake would run to its answer and be noticed,
  // instead of blocking the drain below.
  state_.start.count_down();
  shell::PageCall call = probe_call("async_probe ", json{{"text", "x"}});
  {
    // A runtime of the test's own, not the fixture's, because its destruction is the proof: once
    // it has drained, a wrongly spawned task would have left an answer, and no waiting time has to
    // be guessed.
    shell::Runtime runtime(shell::Poster(), shell::RuntimeLimits{});
    EXPECT_FALSE(Dispatcher(kAsyncArms, services_on(runtime, slot_)).dispatch(std::move(call)));
  }  // drained: every task it was given has ended
  // The trailing space made the name unknown, so the call was not moved from and can still be
  // answered by the caller.
  EXPECT_TRUE(call.resolver.pending());
  std::lock_guard lock(state_.mutex);
  EXPECT_FALSE(state_.answer.has_value());
}

// The asynchronous sign-in arms, on a runtime without a main loop: the calling window cannot be asked
// for its address, so it is never the own page. Arguments are decoded first.
struct SigninCase {
  const char* name;
  const char* command;
  json arguments;
  const char* error;
};

// Covers sign-in commands that run as tasks. Their answers come from a worker, so deliver(), which
// reads the answer as soon as dispatch returns, does not fit.
class SigninArmAnswer : public testing::TestWithParam<SigninCase> {};

TEST_P(SigninArmAnswer, RejectsBeforeAnyKeyringOrNetworkWork) {
  const SigninCase& row = GetParam();
  // The mutex and the answer sit in one shared allocation that the resolver also holds, so neither
  // side depends on the other finishing first. make_shared builds the pair in place, which matters
  // because a mutex cannot be moved.
  auto state = std::make_shared<std::pair<std::mutex, std::optional<shell::PageAnswer>>>();
  auto ready = std::make_shared<std::condition_variable>();
  shell::PageCall call{row.command,
                       shell::CallArguments(row.command, row.arguments),
                       shell::WindowHandle(std::weak_ptr<shell::AppCore>(), "main"),
                       shell::Caller{shell::CallerKind::kRemote, std::string(config::platform_origin())},
                       shell::App(nullptr),
                       shell::Resolver(row.command, [state, ready](shell::PageAnswer a) {
                         std::lock_guard lock(state->first);
                         state->second = std::move(a);
                         ready->notify_all();
                       })};
  UpdateSlot slot;
  {
    shell::Runtime runtime(shell::Poster(), shell::RuntimeLimits{});
    // True says that the command was found and its task started; the rejection itself comes from
    // the task.
    ASSERT_TRUE(Dispatcher(command_arms(), services_on(runtime, slot)).dispatch(std::move(call)));
  }  // drained: the task has answered
  std::lock_guard lock(state->first);
  ASSERT_TRUE(state->second.has_value());
  EXPECT_FALSE(state->second->resolved);
  EXPECT_EQ(json::parse(state->second->json), row.error);
}

// The first two rows fail in decoding, although the page check would refuse them as well. Given a
// valid access or ticket, the same two commands get as far as that check and answer "no".
INSTANTIATE_TEST_SUITE_P(
    WithoutAMainLoop, SigninArmAnswer,
    testing::Values(
        SigninCase{"mint_without_access", "vandik_signin_mint", json::object(),
                   "command vandik_signin_mint: invalid argument access: missing"},
        SigninCase{"share_with_a_number", "vandik_signin_share", json{{"ticket", 5}},
                   "command vandik_signin_share: invalid argument ticket: expected a string"},
        SigninCase{"mint_not_own_page", "vandik_signin_mint", json{{"access", "a"}}, "no"},
        SigninCase{"share_not_own_page", "vandik_signin_share", json{{"ticket", "t"}}, "no"},
        SigninCase{"forget_here_not_own_page", "vandik_signin_forget_here", json::object(), "no"}),
    [](const testing::TestParamInfo<SigninCase>& info) { return std::string(info.param.name); });

// A job that the blocking pool cannot take (its one thread busy, no room to wait) answers "worker";
// the forget command needs no window, so nothing else stands in its way.
shell::Task<> hold_blocking_thread(shell::Runtime& runtime, std::latch& holding, std::latch& release) {
  // Both latches are borrowed by reference and used on a pool thread, so they must outlive the
  // runtime; the test declares them ahead of it.
  auto job = runtime.blocking([&holding, &release] {
    // Counted down from inside the job, so the test learns that the thread is really taken and not
    // merely that the job was handed over.
    holding.count_down();
    release.wait();
  });
  (void)co_await job;
}

TEST(SigninArms, AJobThatCannotRunAnswersWorker) {
  // With the switch off the command would answer false without a job.
  ::setenv("VANDIK_SHARED_SIGNIN", "1", 1);
  std::latch holding{1};
  std::latch release{1};
  // Declared outside the runtime's scope because the resolver writes to these locals by reference
  // from a worker, which can go on until the runtime has drained.
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<shell::PageAnswer> answer;
  shell::RuntimeLimits limits;
  // One worker is enough: the holding task is suspended at its co_await while its job blocks the
  // other pool, which leaves the worker free to run the forget command.
  limits.workers = 1;
  limits.blocking_threads = 1;
  // No job may queue. With the single blocking thread held, the next job is refused at once; with
  // a limit of 1 it would wait for the release below and the answer would not come in time.
  limits.blocking_waiting = 0;
  UpdateSlot slot;
  {
    shell::Runtime runtime(shell::Poster(), limits);
    runtime.spawn(hold_blocking_thread(runtime, holding, release));
    // Without this wait the forget command's job could reach the free thread first and run, and
    // the refusal under test would not happen.
    holding.wait();
    shell::PageCall call{"vandik_signin_forget",
                         shell::CallArguments("vandik_signin_forget", json::object()),
                         shell::WindowHandle(std::weak_ptr<shell::AppCore>(), "main"),
                         shell::Caller{shell::CallerKind::kRemote, std::string(config::platform_origin())},
                         shell::App(nullptr),
                         shell::Resolver("vandik_signin_forget", [&](shell::PageAnswer a) {
                           std::lock_guard lock(mutex);
                           answer = std::move(a);
                           ready.notify_all();
                         })};
    ASSERT_TRUE(Dispatcher(command_arms(), services_on(runtime, slot)).dispatch(std::move(call)));
    {
      std::unique_lock lock(mutex);
      // A hang guard only: the refusal comes at once.
      EXPECT_TRUE(ready.wait_for(lock, std::chrono::seconds(20), [&] { return answer.has_value(); }));
    }
    // Has to come before the scope closes: the runtime drains there, and the held job ends once
    // this latch opens.
    release.count_down();
  }
  // No lock is needed here, as the runtime and its threads are gone.
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->resolved);
  EXPECT_EQ(json::parse(answer->json), "worker");
}

// The window commands' answers that come before any window is touched, or from a window that has
// gone: their tasks run on a runtime of the test's own, with no main loop behind it.
struct WindowAnswerCase {
  const char* name;
  std::string command;
  json arguments;
  json error;
};

// Covers vandik_window_ctl and vandik_open_window, which run as tasks, so the test lets the
// runtime drain before it looks at the answer.
class WindowCommandAnswer : public testing::TestWithParam<WindowAnswerCase> {};

TEST_P(WindowCommandAnswer, IsTheExactRejection) {
  const WindowAnswerCase& row = GetParam();
  // The resolver's closure copies these three pointers and not the objects, so both sides see one
  // answer, and it lives until the last of them lets go.
  auto answer = std::make_shared<std::optional<shell::PageAnswer>>();
  auto mutex = std::make_shared<std::mutex>();
  auto answered = std::make_shared<std::condition_variable>();
  UpdateSlot slot;
  {
    shell::Runtime runtime(shell::Poster(), shell::RuntimeLimits{});
    // The empty weak_ptr makes a handle whose application has ended. A window_ctl call that
    // reaches a window step fails with that text, so the error shows how far the command got.
    shell::PageCall call{row.command,
                         shell::CallArguments(row.command, row.arguments),
                         shell::WindowHandle(std::weak_ptr<shell::AppCore>(), "main"),
                         shell::Caller{shell::CallerKind::kRemote, std::string(config::platform_origin())},
                         shell::App(nullptr),
                         shell::Resolver(row.command, [=](shell::PageAnswer a) {
                           std::lock_guard lock(*mutex);
                           *answer = std::move(a);
                           answered->notify_all();
                         })};
    // A bad argument or an unknown op does not make this false: the command name is known, and
    // those faults are reported through the resolver.
    ASSERT_TRUE(Dispatcher(command_arms(), services_on(runtime, slot)).dispatch(std::move(call)));
  }  // drained: the task has ended
  std::lock_guard lock(*mutex);
  ASSERT_TRUE(answer->has_value());
  EXPECT_FALSE((*answer)->resolved);
  EXPECT_EQ(json::parse((*answer)->json), row.error);
}

// Ops match by exact text, so "SIZE", "Close", "" and " size" are unknown, while "size", "close"
// and "front" get as far as the window. For "front" the error also shows that a step of its plan
// has its failure reported; otherwise the call would resolve. The open rows follow one order:
// decoding, parsing the address, judging the host, then the look-up by label, so a foreign address
// is refused even under the label main.
INSTANTIATE_TEST_SUITE_P(
    BeforeAnyWindow, WindowCommandAnswer,
    testing::Values(
        WindowAnswerCase{"ctl_op_missing", "vandik_window_ctl", json::object(),
                         "command vandik_window_ctl: invalid argument op: missing"},
        WindowAnswerCase{"ctl_op_a_number", "vandik_window_ctl", json{{"op", 1}},
                         "command vandik_window_ctl: invalid argument op: expected a string"},
        // Decoded before the op is looked at, so even "close" fails on it.
        WindowAnswerCase{"ctl_width_a_string_fails_close", "vandik_window_ctl", json{{"op", "close"}, {"width", "800"}},
                         "command vandik_window_ctl: invalid argument width: expected a number"},
        WindowAnswerCase{"ctl_height_a_boolean", "vandik_window_ctl", json{{"op", "size"}, {"height", true}},
                         "command vandik_window_ctl: invalid argument height: expected a number"},
        WindowAnswerCase{"ctl_width_bad_and_op_unknown", "vandik_window_ctl", json{{"op", "SIZE"}, {"width", "x"}},
                         "command vandik_window_ctl: invalid argument width: expected a number"},
        WindowAnswerCase{"ctl_upper_case_op", "vandik_window_ctl", json{{"op", "SIZE"}}, "vandik_window_ctl: unknown op"},
        WindowAnswerCase{"ctl_capitalised_op", "vandik_window_ctl", json{{"op", "Close"}}, "vandik_window_ctl: unknown op"},
        WindowAnswerCase{"ctl_empty_op", "vandik_window_ctl", json{{"op", ""}}, "vandik_window_ctl: unknown op"},
        WindowAnswerCase{"ctl_leading_space", "vandik_window_ctl", json{{"op", " size"}}, "vandik_window_ctl: unknown op"},
        // A window that has gone answers with the window layer's text, and nothing crashes.
        WindowAnswerCase{"ctl_size_on_a_gone_window", "vandik_window_ctl", json{{"op", "size"}},
                         "the application has ended"},
        WindowAnswerCase{"ctl_close_on_a_gone_window", "vandik_window_ctl", json{{"op", "close"}},
                         "the application has ended"},
        WindowAnswerCase{"ctl_front_reports_focus", "vandik_window_ctl", json{{"op", "front"}},
                         "the application has ended"},
        WindowAnswerCase{"open_url_missing", "vandik_open_window", json::object(),
                         "command vandik_open_window: invalid argument url: missing"},
        WindowAnswerCase{"open_width_a_string", "vandik_open_window",
                         json{{"url", "https://app.vandik.io/"}, {"width", "700"}},
                         "command vandik_open_window: invalid argument width: expected a number"},
        WindowAnswerCase{"open_label_a_number", "vandik_open_window", json{{"url", "https://app.vandik.io/"}, {"label", 3}},
                         "command vandik_open_window: invalid argument label: expected a string"},
        WindowAnswerCase{"open_title_an_object", "vandik_open_window",
                         json{{"url", "https://app.vandik.io/"}, {"title", json::object()}},
                         "command vandik_open_window: invalid argument title: expected a string"},
        // Every argument is decoded before the address is judged.
        WindowAnswerCase{"open_bad_title_and_foreign_url", "vandik_open_window",
                         json{{"url", "https://evil.test/"}, {"title", 1}},
                         "command vandik_open_window: invalid argument title: expected a string"},
        WindowAnswerCase{"open_relative", "vandik_open_window", json{{"url", "/game"}}, "vandik_open_window: bad address"},
        WindowAnswerCase{"open_plain_http", "vandik_open_window", json{{"url", "http://app.vandik.io/"}},
                         "vandik_open_window: foreign host refused"},
        WindowAnswerCase{"open_foreign_under_the_main_label", "vandik_open_window",
                         json{{"url", "https://evil.test/"}, {"label", "main"}},
                         "vandik_open_window: foreign host refused"},
        // No main loop: the look-up by label cannot run, and that is the answer.
        WindowAnswerCase{"open_without_a_main_loop", "vandik_open_window", json{{"url", "https://app.vandik.io/"}},
                         "there is no main loop"}),
    [](const testing::TestParamInfo<WindowAnswerCase>& info) { return std::string(info.param.name); });

// The arms judge addresses by the panel host setup hands over, not by the build's settings.
TEST(CommandServices, TheArmsUseThePanelHostTheyAreGiven) {
  shell::Runtime runtime(shell::Poster(), shell::RuntimeLimits{});
  UpdateSlot slot;
  // The first panel has a valid host that differs from the one in the url below; the second has an
  // address that does not parse.
  const Dispatcher other_panel(command_arms(), services_on(runtime, slot, "https://panel.example/app"));
  const Dispatcher broken_panel(command_arms(), services_on(runtime, slot, "not a url"));
  // Under the default panel the table above gets past the host rule with this host, so a refusal
  // here must come from the panel handed in.
  const json ours{{"url", "https://app.vandik.io/x"}};
  // Past the host rule the copy would start: a foreign address is enough to tell the rule's answer.
  EXPECT_EQ(json::parse(deliver("vandik_open_app_window", object("vandik_open_app_window", ours), "main", other_panel)
                            .answer->json),
            "foreign host refused");
  // With no panel host to compare against, the arm refuses and gives its own reason; it does not
  // treat a missing host as a match for anything.
  EXPECT_EQ(json::parse(deliver("vandik_open_app_window", object("vandik_open_app_window", ours), "main", broken_panel)
                            .answer->json),
            "vandik_open_app_window: no panel address");
}

// Every update command works on the slot setup hands over; none looks one up.
TEST(CommandServices, TheUpdateArmsUseTheSlotTheyAreGiven) {
  shell::Runtime runtime(shell::Poster(), shell::RuntimeLimits{});
  UpdateSlot empty;
  UpdateSlot poisoned;
  poisoned.poisoned = true;
  // Two dispatchers over the same arms and runtime that differ just in their slot, so a difference
  // between their answers can come from nothing else.
  const Dispatcher with_empty(command_arms(), services_on(runtime, empty));
  const Dispatcher with_poisoned(command_arms(), services_on(runtime, poisoned));
  // Both commands continue a download that an earlier call must have begun, which is why a fresh
  // slot makes them refuse.
  for (const char* command : {"vandik_update_chunk", "vandik_update_install"}) {
    const json arguments{{"data", "AAAA"}};
    const Delivered from_empty = deliver(command, object(command, arguments), "main", with_empty);
    ASSERT_TRUE(from_empty.answered_during_dispatch) << command;
    EXPECT_EQ(json::parse(from_empty.answer->json), "no download in progress") << command;
    // This slot holds no download either, yet the answer differs: the poisoned mark is looked at
    // before the missing download.
    const Delivered from_poisoned = deliver(command, object(command, arguments), "main", with_poisoned);
    ASSERT_TRUE(from_poisoned.answered_during_dispatch) << command;
    EXPECT_EQ(json::parse(from_poisoned.answer->json), "state poisoned") << command;
  }
}

}  // namespace
}  // namespace vandik
