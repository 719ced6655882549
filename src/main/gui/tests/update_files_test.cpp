// The self-update's files on a real file system: which download directories are used, and that
// nothing is written, followed or checked outside the very files the commands made.

#include "commands/update_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "test_support/print_row.hpp"
#include "test_support/temp_dir.hpp"

namespace vandik {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Named after the test in its directory's name.
class TempDir : public test_support::TempDir {
 public:
  TempDir() : test_support::TempDir("update-files") {}
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Keeps the umask at `mask` for one test: the modes asked for must not depend on it.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(umask(mask)) {}
  ~UmaskGuard() { umask(saved_); }

 private:
  mode_t saved_;
};

struct DirectoryCase {
  const char* name;
  // Prepares `base` (which exists, mode 0700, ours) and gives the base to open.
  std::function<fs::path(const fs::path& base)> setup;
  const char* fault;  // nullptr: accepted; else the text after "is not safe: " (base path as {base})
};
using test_support::PrintTo;

std::string expand(std::string text, const fs::path& base) {
  for (std::size_t at; (at = text.find("{base}")) != std::string::npos;) text.replace(at, 6, base.string());
  for (std::size_t at; (at = text.find("{parent}")) != std::string::npos;) text.replace(at, 8, base.parent_path().string());
  return text;
}

class OpenDownloadDirectory : public testing::TestWithParam<DirectoryCase> {};

TEST_P(OpenDownloadDirectory, UsesOnlyADirectoryNoOtherUserCanChange) {
  const DirectoryCase& row = GetParam();
  UmaskGuard no_mask(0);
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all);
  const fs::path base = row.setup(dir.path());
  const fs::path expected = fs::weakly_canonical(base) / "vandik-update";
  const auto opened = open_download_directory(base.string());
  if (row.fault == nullptr) {
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened.value().path, expected.string());
    ASSERT_TRUE(opened.value().fd && *opened.value().fd);
    struct stat by_fd {}, by_path {};
    ASSERT_EQ(fstat(opened.value().fd->get(), &by_fd), 0);
    ASSERT_EQ(lstat(expected.c_str(), &by_path), 0);
    EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
    EXPECT_EQ(by_fd.st_mode & 022, 0u);
  } else {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "update directory " + expected.string() + " is not safe: " + expand(row.fault, base));
  }
}

fs::path make_dir(const fs::path& path, fs::perms perms, uid_t owner = geteuid()) {
  fs::create_directories(path);
  fs::permissions(path, perms);
  EXPECT_EQ(lchown(path.c_str(), owner, owner), 0);
  return path;
}

const fs::perms k0700 = fs::perms::owner_all;
const fs::perms k0755 = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
const fs::perms k0777 = fs::perms::all;
const fs::perms k1777 = fs::perms::all | fs::perms::sticky_bit;

// The test runs as root, so "another user" is nobody.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenDownloadDirectory,
    testing::Values(
        DirectoryCase{"missing_is_created_0700_whatever_the_umask", [](const fs::path& b) { return b; }, nullptr},
        DirectoryCase{"ours_0700", [](const fs::path& b) { make_dir(b / "vandik-update", k0700); return b; }, nullptr},
        DirectoryCase{"ours_0755_others_only_read", [](const fs::path& b) { make_dir(b / "vandik-update", k0755); return b; },
                      nullptr},
        DirectoryCase{"sticky_shared_base_like_tmp", [](const fs::path& b) { return make_dir(b / "t", k1777); }, nullptr},
        DirectoryCase{"base_through_a_link_resolves",
                      [](const fs::path& b) {
                        make_dir(b / "real", k0700);
                        fs::create_directory_symlink(b / "real", b / "link");
                        return b / "link";
                      },
                      nullptr},
        DirectoryCase{"base_with_a_trailing_slash", [](const fs::path& b) { return fs::path(b.string() + "/"); }, nullptr},
        DirectoryCase{"pre_created_by_another_user",
                      [](const fs::path& b) { make_dir(b / "vandik-update", k0700, kNobody); return b; },
                      "it belongs to another user (uid 65534)"},
        DirectoryCase{"a_link_to_another_directory",
                      [](const fs::path& b) {
                        make_dir(b / "other", k0700);
                        fs::create_directory_symlink(b / "other", b / "vandik-update");
                        return b;
                      },
                      "it is a symbolic link"},
        DirectoryCase{"a_dangling_link",
                      [](const fs::path& b) {
                        fs::create_directory_symlink(b / "nowhere", b / "vandik-update");
                        return b;
                      },
                      "it is a symbolic link"},
        DirectoryCase{"mode_0777", [](const fs::path& b) { make_dir(b / "vandik-update", k0777); return b; },
                      "it is writable by its group or others (mode 0777)"},
        DirectoryCase{"group_writable",
                      [](const fs::path& b) {
                        make_dir(b / "vandik-update", k0700 | fs::perms::group_write);
                        return b;
                      },
                      "it is writable by its group or others (mode 0720)"},
        DirectoryCase{"a_plain_file",
                      [](const fs::path& b) {
                        std::ofstream(b / "vandik-update") << "x";
                        return b;
                      },
                      "it is not a directory"},
        DirectoryCase{"base_missing", [](const fs::path& b) { return b / "gone"; },
                      "{base} cannot be opened: No such file or directory"},
        DirectoryCase{"base_writable_by_others_not_sticky", [](const fs::path& b) { return make_dir(b / "t", k0777); },
                      "{base} is writable by others (mode 0777)"},
        DirectoryCase{"base_of_another_user", [](const fs::path& b) { return make_dir(b / "t", k0700 | fs::perms::others_exec, kNobody); },
                      "{base} belongs to another user (uid 65534)"},
        DirectoryCase{"an_ancestor_writable_by_others",
                      [](const fs::path& b) {
                        make_dir(b / "open", k0777);
                        return make_dir(b / "open" / "t", k0700);
                      },
                      "{parent} is writable by others (mode 0777)"}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

// Refusals leave everything as it was: nothing is made inside what was refused.
TEST(OpenDownloadDirectory, ARefusedDirectoryGetsNothing) {
  TempDir dir;
  const fs::path other = make_dir(dir.path() / "other", k0700);
  fs::create_directory_symlink(other, dir.path() / "vandik-update");
  ASSERT_FALSE(open_download_directory(dir.path().string()));
  EXPECT_TRUE(fs::is_empty(other));
  ASSERT_FALSE(open_download_directory((dir.path() / "missing").string()));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(UpdateBaseDirectory, TmpdirElseTmp) {
  const char* saved = std::getenv("TMPDIR");
  const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(update_base_directory(), "/var/tmp/x");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(update_base_directory(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(update_base_directory(), "/tmp");
  if (keep) setenv("TMPDIR", keep->c_str(), 1);
}

// A download directory opened for real, with its file helpers.
class DownloadFiles : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_download_directory(dir_.path().string());
    ASSERT_TRUE(opened) << opened.error();
    directory_ = std::move(opened).value();
  }
  fs::path in_dir(const std::string& name) const { return fs::path(directory_.path) / name; }
  shell::Result<shell::Done, std::string> append(const std::string& name, const std::string& data) {
    return append_download(*directory_.fd, name, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  // The download of `name` as begin left it, its file created now.
  UpdateDownload begin(const std::string& name) {
    auto created = create_download_file(*directory_.fd, name);
    EXPECT_TRUE(created) << created.error();
    return UpdateDownload{in_dir(name).string(), 0, 0, directory_.fd, name,
                          created ? created.value().device : 0, created ? created.value().inode : 0};
  }

  TempDir dir_;
  DownloadDirectory directory_;
};

TEST_F(DownloadFiles, CreateMakesAnOwnerOnlyFileAndEmptiesAnOldOne) {
  UmaskGuard no_mask(0);
  ASSERT_TRUE(create_download_file(*directory_.fd, "a.deb"));
  EXPECT_EQ(mode_of(in_dir("a.deb")), 0600u);
  ASSERT_TRUE(append("a.deb", "ABC"));
  ASSERT_TRUE(append("a.deb", "DE"));
  EXPECT_EQ(read_file(in_dir("a.deb")), "ABCDE");
  ASSERT_TRUE(create_download_file(*directory_.fd, "a.deb"));
  EXPECT_EQ(read_file(in_dir("a.deb")), "");
}

TEST_F(DownloadFiles, NeverThroughALink) {
  const fs::path theirs = dir_.path() / "theirs";
  std::ofstream(theirs) << "keep";
  fs::create_symlink(theirs, in_dir("a.deb"));
  auto created = create_download_file(*directory_.fd, "a.deb");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Too many levels of symbolic links");
  auto appended = append("a.deb", "x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "Too many levels of symbolic links");
  EXPECT_EQ(read_file(theirs), "keep");
  UpdateDownload download{in_dir("a.deb").string(), 0, 4, directory_.fd, "a.deb"};
  EXPECT_FALSE(open_checked_installer(download));
}

TEST_F(DownloadFiles, OddEntriesAreErrorsNotHangs) {
  ASSERT_EQ(mkfifo(in_dir("fifo.deb").c_str(), 0600), 0);
  auto created = create_download_file(*directory_.fd, "fifo.deb");  // no reader: would block without O_NONBLOCK
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "No such device or address");
  fs::create_directory(in_dir("dir.deb"));
  created = create_download_file(*directory_.fd, "dir.deb");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Is a directory");
  auto appended = append("missing.deb", "x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(in_dir("missing.deb")));
}

struct InstallerCase {
  const char* name;
  std::string content;  // written to "i.AppImage"
  std::uint64_t received;
  std::uint64_t total;
  std::optional<InstallerFault> fault;
};

class OpenCheckedInstaller : public DownloadFiles, public testing::WithParamInterface<InstallerCase> {};

TEST_P(OpenCheckedInstaller, ChecksTheFileItOpened) {
  const InstallerCase& row = GetParam();
  UpdateDownload download = begin("i.AppImage");
  ASSERT_TRUE(append("i.AppImage", row.content));
  download.received = row.received;
  download.total = row.total;
  const auto checked = open_checked_installer(download);
  if (!row.fault) {
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked.value());
  } else {
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), *row.fault);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenCheckedInstaller,
    testing::Values(InstallerCase{"complete_with_total", "abc", 3, 3, std::nullopt},
                    InstallerCase{"complete_total_unknown", "abc", 3, 0, std::nullopt},
                    InstallerCase{"empty", "", 0, 0, InstallerFault::kIncomplete},
                    InstallerCase{"longer_than_received", "abcd", 3, 0, InstallerFault::kIncomplete},
                    InstallerCase{"shorter_than_received", "ab", 3, 3, InstallerFault::kIncomplete},
                    InstallerCase{"total_not_reached", "abc", 3, 10, InstallerFault::kSizeMismatch},
                    InstallerCase{"more_than_total", "abc", 3, 2, InstallerFault::kSizeMismatch}),
    [](const testing::TestParamInfo<InstallerCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadFiles, AFileReplacedAtItsPathIsNotTheDownload) {
  UpdateDownload download = begin("i.AppImage");
  ASSERT_TRUE(append("i.AppImage", "abc"));
  download.received = 3;
  ASSERT_TRUE(open_checked_installer(download));
  // Same size, same name, another file: it is not what was written.
  fs::rename(in_dir("i.AppImage"), in_dir("old"));
  std::ofstream(in_dir("i.AppImage")) << "xyz";
  auto checked = open_checked_installer(download);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), InstallerFault::kIncomplete);
  // The very file, but no longer at the path the installer is started by.
  download.name = "old";
  checked = open_checked_installer(download);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), InstallerFault::kIncomplete);
  download.path = in_dir("old").string();
  EXPECT_TRUE(open_checked_installer(download));
}

TEST(InstallerFault, Texts) {
  EXPECT_STREQ(error_text(InstallerFault::kIncomplete), "incomplete download");
  EXPECT_STREQ(error_text(InstallerFault::kSizeMismatch), "size mismatch");
}

}  // namespace
}  // namespace vandik
