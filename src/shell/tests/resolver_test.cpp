/*
 * Checks that a command call gets exactly one answer, whichever way its resolver goes: resolved,
 * rejected, dropped, moved, assigned over or raced from several threads. A Sink hands out
 * resolvers whose callback appends the PageAnswer to its list, and a case then looks at the list's
 * size, the resolved flag and the JSON text. No page or main loop is involved, as the callback
 * runs within the answering call itself. A resolver that ends unanswered still delivers, so a Sink
 * has to outlive the ones it made.
 */
#include "shell/invoke.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace shell {
namespace {

struct Sink {
  std::vector<PageAnswer> answers;
  Resolver make(std::string command = "cmd") {
    // The callback holds `this`, so a Sink must stay where it is while its resolvers live.
    return Resolver(std::move(command), [this](PageAnswer a) { answers.push_back(std::move(a)); });
  }
};

TEST(Resolver, FirstAnswerWinsAndLaterOnesDoNothing) {
  Sink sink;
  Resolver resolver = sink.make();
  EXPECT_TRUE(resolver.pending());
  resolver.resolve(nlohmann::json{{"b", 1}, {"a", "x"}});
  resolver.reject("late");
  resolver.resolve(2);
  EXPECT_FALSE(resolver.pending());
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_TRUE(sink.answers[0].resolved);
  // nlohmann::json keeps object keys sorted, so "a" comes before "b" although it was given second.
  EXPECT_EQ(sink.answers[0].json, R"({"a":"x","b":1})");
}

TEST(Resolver, RejectionTextTravelsAsAJsonString) {
  Sink sink;
  sink.make().reject("say \"no\"\n");
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_FALSE(sink.answers[0].resolved);
  EXPECT_EQ(sink.answers[0].json, R"("say \"no\"\n")");
}

TEST(Resolver, ArgumentFaultRejectsWithItsMessage) {
  Sink sink;
  CallArguments arguments("tts_speak", nlohmann::json{{"text", 5}});
  auto text = arguments.required_string("text");
  ASSERT_FALSE(text);
  sink.make("tts_speak").reject(text.error());
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_EQ(sink.answers[0].json, R"("command tts_speak: invalid argument text: expected a string")");
}

TEST(Resolver, DroppedUnansweredRejectsWithNoAnswer) {
  Sink sink;
  { Resolver resolver = sink.make("vandik_window_ctl"); }
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_FALSE(sink.answers[0].resolved);
  EXPECT_EQ(sink.answers[0].json, R"("command vandik_window_ctl: no answer")");
}

TEST(Resolver, MovedFromIsNoLongerPendingAndTheMoveAnswersOnce) {
  Sink sink;
  Resolver first = sink.make();
  Resolver second = std::move(first);
  EXPECT_FALSE(first.pending());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  first.resolve(1);
  EXPECT_TRUE(sink.answers.empty());
  second.resolve(2);
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_EQ(sink.answers[0].json, "2");
}

TEST(Resolver, AssigningOverAPendingResolverRejectsItsCall) {
  Sink held, other;
  Resolver resolver = held.make("first");
  // The old call is answered by the assignment itself; `resolver` then carries the second call,
  // still pending.
  resolver = other.make("second");
  ASSERT_EQ(held.answers.size(), 1u);
  EXPECT_EQ(held.answers[0].json, R"("command first: no answer")");
  resolver.resolve(nullptr);
  ASSERT_EQ(other.answers.size(), 1u);
  EXPECT_EQ(other.answers[0].json, "null");
}

TEST(Resolver, ResultThatIsNotUtf8IsStillAnswered) {
  Sink sink;
  // 0xFF cannot occur in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD. The literal is
  // split because the b would otherwise be read as another hex digit of the escape.
  sink.make().resolve(std::string("a\xff" "b"));
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_EQ(sink.answers[0].json, "\"a\xEF\xBF\xBD" "b\"");
}

TEST(Resolver, RacingAnswersFromThreadsDeliverExactlyOne) {
  std::atomic<int> delivered{0};
  Resolver resolver("cmd", [&](PageAnswer) { ++delivered; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&resolver, i] { resolver.resolve(i); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(delivered.load(), 1);
}

}  // namespace
}  // namespace shell
