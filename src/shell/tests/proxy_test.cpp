// The main-loop proxy against a real GLib main loop on the test's main thread.

#include "shell/proxy.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "loop_queue.hpp"

namespace shell {
namespace {

// Gives a case its own GMainContext, a loop over it and a queue, with the test thread standing in
// for the main thread. Nothing is dispatched until the loop is run, so a case decides whether its
// queued tasks run at all.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    queue_ = std::make_shared<LoopQueue>(context_);
  }
  void TearDown() override {
    // Closed while the context still exists, since the queue was built on it. Cases that closed
    // the queue themselves close it a second time here.
    queue_->close();
    g_main_loop_unref(loop_);
    // The pop has to match the push in SetUp() on the same thread, and comes before the fixture
    // gives up its own reference.
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // Runs the loop until `quit` is posted or iterates out.
  void run_until_quit() { g_main_loop_run(loop_); }
  // Quits through the queue rather than directly, so the loop ends behind whatever the case posted
  // first; those tasks have run by the time run_until_quit() returns.
  void post_quit() {
    ASSERT_TRUE(Proxy(queue_).post([this] { g_main_loop_quit(loop_); }));
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::shared_ptr<LoopQueue> queue_;
};

TEST_F(ProxyTest, PostNeverRunsInlineEvenOnTheMainThread) {
  Proxy proxy(queue_);
  bool ran = false;
  ASSERT_TRUE(proxy.post([&] { ran = true; }));
  EXPECT_FALSE(ran);
  post_quit();
  run_until_quit();
  EXPECT_TRUE(ran);
}

TEST_F(ProxyTest, TasksRunOnTheMainThreadInPostingOrder) {
  Proxy proxy(queue_);
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      // `i` is copied because the loop has moved on by the time the task runs. The vectors need no
      // lock: the main thread fills them, and reads them after its loop has ended.
      ASSERT_TRUE(proxy.post([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      }));
    }
    ASSERT_TRUE(proxy.post([this] { g_main_loop_quit(loop_); }));
  });
  run_until_quit();
  poster.join();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ProxyTest, WaitOnTheMainThreadRunsAtOnce) {
  Proxy proxy(queue_);
  EXPECT_TRUE(proxy.on_main_thread());
  // No loop runs in this case, so a queued task would leave this call waiting for good; the 42 can
  // come only from running the task in place.
  auto answer = proxy.post_and_wait([] { return 42; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value(), 42);
}

TEST_F(ProxyTest, WaitFromAWorkerGetsTheMainThreadsValue) {
  Proxy proxy(queue_);
  const auto main_id = std::this_thread::get_id();
  std::optional<LayerResult<bool>> answer;
  std::thread worker([&] {
    EXPECT_FALSE(proxy.on_main_thread());
    answer.emplace(proxy.post_and_wait([&] { return std::this_thread::get_id() == main_id; }));
    ASSERT_TRUE(proxy.post([this] { g_main_loop_quit(loop_); }));
  });
  run_until_quit();
  worker.join();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(*answer);
  EXPECT_TRUE(answer->value());
}

TEST_F(ProxyTest, WaitOfAVoidTaskGivesDone) {
  Proxy proxy(queue_);
  int calls = 0;
  std::thread worker([&] {
    auto answer = proxy.post_and_wait([&] { ++calls; });
    EXPECT_TRUE(answer);
    ASSERT_TRUE(proxy.post([this] { g_main_loop_quit(loop_); }));
  });
  run_until_quit();
  worker.join();
  EXPECT_EQ(calls, 1);
}

TEST_F(ProxyTest, ATaskThatThrowsFailsTheWaitAndTheLoopGoesOn) {
  Proxy proxy(queue_);
  std::optional<LayerResult<int>> answer;
  bool later_ran = false;
  std::thread worker([&] {
    // The waiter gets kTaskFailed in place of an int, and the two posts that follow show that the
    // exception did not stop the loop.
    answer.emplace(proxy.post_and_wait([]() -> int { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(proxy.post([&] { later_ran = true; }));
    ASSERT_TRUE(proxy.post([this] { g_main_loop_quit(loop_); }));
  });
  run_until_quit();
  worker.join();
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error().code, ErrorCode::kTaskFailed);
  EXPECT_TRUE(later_ran);
}

TEST_F(ProxyTest, AWaitingWorkerIsReleasedWhenTheLoopCloses) {
  Proxy proxy(queue_);
  std::atomic<bool> queued{false};
  std::optional<LayerResult<int>> answer;
  std::thread worker([&] {
    // The loop is never run: only close() can release this wait.
    answer.emplace(proxy.post_and_wait([&] {
      return 7;
    }));
  });
  // Close once the task is in the queue; the queue state is observed through post().
  while (!queued) {
    std::this_thread::yield();
    // g_main_context_pending() reports a ready source without dispatching it, so the task is known
    // to be queued and still not run.
    queued = g_main_context_pending(context_);
  }
  queue_->close();
  worker.join();
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error().code, ErrorCode::kLoopClosed);
}

TEST_F(ProxyTest, PostAfterCloseIsRefused) {
  Proxy proxy(queue_);
  queue_->close();
  Status status = proxy.post([] {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::kLoopClosed);
  std::thread worker([&] {
    // Nobody runs the loop here, so the wait has to be refused at once or the join below would
    // hang.
    auto answer = proxy.post_and_wait([] { return 1; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, ErrorCode::kLoopClosed);
  });
  worker.join();
}

}  // namespace
}  // namespace shell
