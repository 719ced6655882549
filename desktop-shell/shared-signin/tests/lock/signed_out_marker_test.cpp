/*
 * Exercises the signed-out-at marker, a file with one signed 64-bit decimal number in
 * milliseconds. Reading yields 0 for whatever is not such a number; writing stores the current
 * clock, or the old value plus one when that is ahead of the clock. Two tables plant file contents
 * and check what a read returns and what a write leaves behind. Later tests let helper processes
 * write under the device lock while this process reads without it, and try links and directories
 * of another owner.
 */
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lock_fixture.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signin_dir.hpp"

namespace {

using lock_test::Helper;
using lock_test::TempDir;
namespace fs = std::filesystem;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ---- reading ----

struct ReadCase {
  const char* name;
  // An absent file and an empty one are different cases, so "no value" and an empty string are
  // kept apart.
  std::optional<std::string> content;  // none: no marker file
  std::int64_t expected;
};

class ReadSignedOutAtTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadSignedOutAtTest, Reads) {
  TempDir tmp;
  if (GetParam().content) lock_test::write_file(tmp.path() / "signed-out-at", *GetParam().content);
  EXPECT_EQ(signin::read_signed_out_at(tmp.path()), GetParam().expected);
}

// A marker may have at most 64 bytes: 61 spaces, two digits and a line feed make 64 and read as
// 17, while one more space makes 65 and reads as 0. The split literals keep the digits of 17 out
// of the hex escape before them, and the explicit length of 3 keeps the NUL in the string.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadSignedOutAtTest,
    testing::Values(ReadCase{"spaces_and_line_feed", "  17\n", 17}, ReadCase{"plus_sign", "+5", 5},
                    ReadCase{"minus_sign", "-3", -3}, ReadCase{"written_form", "1700000000123\n", 1700000000123},
                    ReadCase{"tabs_and_crlf", "\t\r\n42\r\n", 42}, ReadCase{"leading_zeros", "007", 7},
                    ReadCase{"unicode_white_space", "\xc2\xa0" "17\xe3\x80\x80", 17},
                    ReadCase{"largest", "9223372036854775807", kMax}, ReadCase{"smallest", "-9223372036854775808", kMin},
                    ReadCase{"absent", std::nullopt, 0}, ReadCase{"empty_file", "", 0}, ReadCase{"letters", "abc", 0},
                    ReadCase{"above_range", "9223372036854775808", 0}, ReadCase{"below_range", "-9223372036854775809", 0},
                    ReadCase{"sign_alone", "+", 0}, ReadCase{"minus_alone", "-", 0}, ReadCase{"two_signs", "+-5", 0},
                    ReadCase{"inner_space", "1 2", 0}, ReadCase{"trailing_letters", "12abc", 0},
                    ReadCase{"hex", "0x10", 0}, ReadCase{"fraction", "1.5", 0}, ReadCase{"not_utf8", "\xff" "17", 0},
                    ReadCase{"nul_after_number", std::string("17\0", 3), 0}, ReadCase{"white_space_only", " \n", 0},
                    ReadCase{"longest_marker_64_bytes", std::string(61, ' ') + "17\n", 17},
                    ReadCase{"longer_than_a_marker_65_bytes", std::string(62, ' ') + "17\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadSignedOutAt, WhatCannotBeReadIsZero) {
  TempDir tmp;
  EXPECT_EQ(signin::read_signed_out_at(tmp.path() / "missing"), 0);

  const fs::path as_dir = tmp.path() / "a";
  fs::create_directories(as_dir / "signed-out-at");
  EXPECT_EQ(signin::read_signed_out_at(as_dir), 0);

  const fs::path fifo_dir = tmp.path() / "b";
  fs::create_directory(fifo_dir);
  // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so a
  // reader that opened it that way would hang the test.
  ASSERT_EQ(mkfifo((fifo_dir / "signed-out-at").c_str(), 0600), 0);
  EXPECT_EQ(signin::read_signed_out_at(fifo_dir), 0);  // and does not block
}

TEST(ReadSignedOutAt, ALinkInPlaceOfTheMarkerIsNotFollowed) {
  TempDir tmp;
  // The target holds a valid number, so a result of 0 can only mean that the link was not
  // followed.
  lock_test::write_file(tmp.path() / "planted", "42\n");
  fs::create_directory(tmp.path() / "d");
  fs::create_symlink(tmp.path() / "planted", tmp.path() / "d" / "signed-out-at");
  EXPECT_EQ(signin::read_signed_out_at(tmp.path() / "d"), 0);
}

// The peak resident size of this process, in KiB on Linux. It does not fall when memory is freed,
// so even a short-lived large buffer shows in the difference.
long max_rss_kib() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A marker of 4 GiB (sparse: it costs no disk) is no marker: it is neither read whole nor kept.
TEST(SignedOutMarker, AHugeMarkerIsNotReadWholeAndIsReplaced) {
  TempDir tmp;
  const fs::path marker = tmp.path() / "signed-out-at";
  lock_test::write_file(marker, "17\n");
  // The file grows by a hole that reads as NUL bytes and still begins with "17", so a reader that
  // looked at the start alone would wrongly return 17. The LL suffix matters: 4 << 30 does not fit
  // in an int.
  ASSERT_EQ(truncate(marker.c_str(), 4LL << 30), 0);
  const long rss_before = max_rss_kib();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(signin::read_signed_out_at(tmp.path()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_LT(max_rss_kib() - rss_before, 16 * 1024);

  const std::int64_t clock_before = signin::now_unix_ms();
  auto lock = signin::acquire_device_lock(tmp.path(), std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<signin::DeviceLock>(lock));
  // This call passes the held guard where other tests pass the directory path.
  EXPECT_TRUE(signin::write_signed_out_at(std::get<signin::DeviceLock>(lock)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_LT(max_rss_kib() - rss_before, 16 * 1024);
  // A millisecond time of today has 13 digits, 14 bytes with the line feed, so a small size shows
  // that the old content is gone.
  EXPECT_LT(fs::file_size(marker), 32u);
  EXPECT_GE(signin::read_signed_out_at(tmp.path()), clock_before);
}

// ---- writing ----

std::int64_t stored(const fs::path& dir) {
  // Reads the raw file instead of calling read_signed_out_at, so that a write is checked
  // independently of the reader.
  const std::string text = lock_test::read_file(dir / "signed-out-at");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  return std::stoll(text);
}

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // none: no marker yet
  std::optional<std::int64_t> expected;  // none: the wall clock at the write
};

class WriteSignedOutAtTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteSignedOutAtTest, RaisesTheMarker) {
  const WriteCase& c = GetParam();
  TempDir tmp;
  if (c.before) lock_test::write_file(tmp.path() / "signed-out-at", *c.before);
  // Clock readings before and after the write bracket the value it may store when no fixed one is
  // expected.
  const std::int64_t clock_before = signin::now_unix_ms();
  EXPECT_TRUE(signin::write_signed_out_at(tmp.path()));
  const std::int64_t clock_after = signin::now_unix_ms();
  const std::int64_t value = stored(tmp.path());
  // Pins the exact form: plain digits and one line feed, with nothing left of a longer old text.
  EXPECT_EQ(lock_test::read_file(tmp.path() / "signed-out-at"), std::to_string(value) + "\n");
  EXPECT_EQ(signin::read_signed_out_at(tmp.path()), value);
  if (c.expected) {
    EXPECT_EQ(value, *c.expected);
  } else {
    EXPECT_GE(value, clock_before);
    EXPECT_LE(value, clock_after);
  }
}

// One hour ahead (3,600,000 ms), fixed once at program start. The clock does not catch up during a
// normal run, so writes on top of it give exact values.
const std::int64_t kAhead = signin::now_unix_ms() + 3'600'000;

// The 101 bytes of the long old text exceed the 64-byte limit, so it counts as unreadable and the
// clock is stored. At the top of the range there is no larger number, so the value stays instead
// of overflowing.
INSTANTIATE_TEST_SUITE_P(
    Before, WriteSignedOutAtTest,
    testing::Values(WriteCase{"absent_gives_the_clock", std::nullopt, std::nullopt},
                    WriteCase{"past_value_gives_the_clock", "17\n", std::nullopt},
                    WriteCase{"unreadable_value_gives_the_clock", "abc", std::nullopt},
                    WriteCase{"ahead_of_the_clock_gives_one_more", std::to_string(kAhead) + "\n", kAhead + 1},
                    WriteCase{"ahead_in_white_space", "  " + std::to_string(kAhead) + " \n", kAhead + 1},
                    WriteCase{"longer_old_text_is_truncated", std::string(100, ' ') + "1", std::nullopt},
                    WriteCase{"at_the_top_of_the_range_stays", "9223372036854775807\n", kMax}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteSignedOutAt, EveryWriteRaisesTheMarker) {
  TempDir tmp;
  std::int64_t last = 0;
  // Many of these writes fall within the same millisecond. The clock alone would repeat a value,
  // so the rise depends on adding one to the old marker.
  for (int i = 0; i < 50; ++i) {
    signin::write_signed_out_at(tmp.path());
    const std::int64_t now = signin::read_signed_out_at(tmp.path());
    EXPECT_GT(now, last);
    last = now;
  }
}

TEST(WriteSignedOutAt, CreatesMissingDirectoriesAndLeavesTheModeAlone) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "x" / "y";
  signin::write_signed_out_at(dir);
  EXPECT_GT(signin::read_signed_out_at(dir), 0);

  const fs::path open_dir = tmp.path() / "open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open_dir.c_str(), 0755), 0);
  signin::write_signed_out_at(open_dir);
  EXPECT_EQ(lock_test::mode_of(open_dir), 0755u);
}

TEST(WriteSignedOutAt, FailuresAreReportedAndChangeNothing) {
  TempDir tmp;
  lock_test::write_file(tmp.path() / "f", "x");
  EXPECT_FALSE(signin::write_signed_out_at(tmp.path() / "f"));  // a file where the directory should be
  EXPECT_EQ(lock_test::read_file(tmp.path() / "f"), "x");
  fs::create_directories(tmp.path() / "d" / "signed-out-at");
  EXPECT_FALSE(signin::write_signed_out_at(tmp.path() / "d"));  // a directory where the marker should be
  EXPECT_TRUE(fs::is_directory(tmp.path() / "d" / "signed-out-at"));
  // No new file is left behind by the failed write.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path() / "d")) ++entries;
  // The one entry is the directory that stands in the marker's place.
  EXPECT_EQ(entries, 1u);
}

TEST(WriteSignedOutAt, ALinkInPlaceOfTheMarkerIsNotWrittenThrough) {
  TempDir tmp;
  lock_test::write_file(tmp.path() / "victim", "keep\n");
  fs::create_directory(tmp.path() / "d");
  fs::create_symlink(tmp.path() / "victim", tmp.path() / "d" / "signed-out-at");
  EXPECT_TRUE(signin::write_signed_out_at(tmp.path() / "d"));
  EXPECT_EQ(lock_test::read_file(tmp.path() / "victim"), "keep\n");
  // The new marker is renamed over the link, which is replaced, not followed.
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "d" / "signed-out-at"));
  EXPECT_GT(signin::read_signed_out_at(tmp.path() / "d"), 0);
}

// ---- a value from a concurrent writer ----

TEST(SignedOutMarker, AnotherProcessesWriteIsSeenAndRaised) {
  TempDir tmp;
  lock_test::write_file(tmp.path() / "signed-out-at", std::to_string(kAhead) + "\n");
  Helper writer({"mark", tmp.path().native(), "1"});
  // Waiting for the exit puts the helper's write first: it makes kAhead + 1, and our own write
  // then makes kAhead + 2.
  ASSERT_EQ(writer.wait_exit(), 0);
  EXPECT_EQ(signin::read_signed_out_at(tmp.path()), kAhead + 1);
  signin::write_signed_out_at(tmp.path());
  EXPECT_EQ(signin::read_signed_out_at(tmp.path()), kAhead + 2);
}

TEST(SignedOutMarker, WritersUnderTheLockNeverLoseARaise) {
  TempDir tmp;
  lock_test::write_file(tmp.path() / "signed-out-at", std::to_string(kAhead) + "\n");
  std::vector<std::unique_ptr<Helper>> writers;
  for (int i = 0; i < 8; ++i) {
    writers.push_back(std::make_unique<Helper>(std::vector<std::string>{"mark", tmp.path().native(), "25"}));
  }
  // The watchers read without the lock while the writers work: each new marker is renamed into place,
  // so a read never meets an empty or part-written file and nothing it sees goes backwards.
  std::int64_t seen = kAhead;
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t now = signin::read_signed_out_at(tmp.path());
    // Zero is what a read returns for a missing or malformed marker, so it would reveal a gap
    // during the replacement.
    ASSERT_NE(now, 0) << "read " << i;
    EXPECT_GE(now, seen);
    seen = now;
  }
  for (auto& w : writers) EXPECT_EQ(w->wait_exit(), 0);
  // The marker stays ahead of the clock, so each write adds exactly one: 8 writers * 25 writes =
  // 200. A raise lost between two writers would leave a smaller number.
  EXPECT_EQ(signin::read_signed_out_at(tmp.path()), kAhead + 200);
  EXPECT_FALSE(fs::exists(tmp.path() / "device.lock"));
}

// ---- directories that are not ours ----

TEST(SignedOutMarker, ASymlinkedDirectoryReadsZeroAndIsNotWritten) {
  TempDir tmp;
  const fs::path real = tmp.path() / "real";
  fs::create_directory(real);
  lock_test::write_file(real / "signed-out-at", "42\n");
  const fs::path link = tmp.path() / "vandik-signin-link";
  fs::create_directory_symlink(real, link);
  EXPECT_EQ(signin::read_signed_out_at(link), 0);
  EXPECT_EQ(signin::read_signed_out_at(fs::path(link.native() + "/")), 0);
  // The result is not looked at here; what counts is that the file behind the link keeps its text.
  signin::write_signed_out_at(link);
  EXPECT_EQ(lock_test::read_file(real / "signed-out-at"), "42\n");
}

TEST(SignedOutMarker, ADirectoryOwnedByAnotherUserReadsZeroAndIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir tmp;
  const fs::path dir = tmp.path() / "vandik-signin-foreign";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  lock_test::write_file(dir / "signed-out-at", "42\n");
  ASSERT_EQ(chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir), 0);
  signin::write_signed_out_at(dir);
  EXPECT_EQ(lock_test::read_file(dir / "signed-out-at"), "42\n");

  // The first directory shows that an existing marker is not replaced; this empty one shows that
  // no new marker is created either.
  const fs::path fresh = tmp.path() / "vandik-signin-foreign-empty";
  ASSERT_EQ(mkdir(fresh.c_str(), 0777), 0);
  ASSERT_EQ(chown(fresh.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  signin::write_signed_out_at(fresh);
  EXPECT_FALSE(fs::exists(fresh / "signed-out-at"));
}

}  // namespace
