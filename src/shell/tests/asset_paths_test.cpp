/*
 * Table tests for three functions over text: one turns a request address into an asset key, one
 * turns a path into an address, and one picks a MIME type for a key. Each row of a table reaches
 * its TEST_P body through GetParam(), and the row's name becomes the test's suffix, so names must
 * be unique within a table and hold only letters, digits and underscores. An empty optional in a
 * row means that the input has to be refused. The rows are independent and share no state.
 */
#include "asset_paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"

namespace shell {
namespace {

// The using-declaration after this struct puts PrintTo into the namespace of the rows, where
// GoogleTest's argument-dependent lookup finds it when it prints a parameter.
struct KeyCase {
  const char* name;
  const char* uri;
  std::optional<std::string> key;
};
using test_support::PrintTo;

class AssetKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AssetKeyTest, KeyForUri) { EXPECT_EQ(asset_key_for_uri(GetParam().uri), GetParam().key); }

// A missing path and a bare "/" both give "/index.html", and "/a/../index.html" is resolved to the
// same key. The host alone does not decide: a port or a user name before "localhost" is enough to
// get no key.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetKeyTest,
    ::testing::Values(KeyCase{"index", "vandik-app://localhost/index.html", "/index.html"},
                      KeyCase{"root", "vandik-app://localhost/", "/index.html"},
                      KeyCase{"no_path", "vandik-app://localhost", "/index.html"},
                      KeyCase{"query_and_fragment_ignored", "vandik-app://localhost/index.html?x=1#y", "/index.html"},
                      KeyCase{"dot_segments_resolved", "vandik-app://localhost/a/../index.html", "/index.html"},
                      KeyCase{"other_host", "vandik-app://evil.test/index.html", std::nullopt},
                      KeyCase{"with_port", "vandik-app://localhost:8080/index.html", std::nullopt},
                      KeyCase{"with_user", "vandik-app://u@localhost/index.html", std::nullopt},
                      KeyCase{"other_scheme", "https://localhost/index.html", std::nullopt},
                      KeyCase{"not_a_url", "index.html", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
  const char* name;
  const char* path;
  std::optional<std::string> address;
};

class AssetAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AssetAddressTest, Address) { EXPECT_EQ(asset_address(GetParam().path), GetParam().address); }

// One leading slash makes no difference to the address. "//" has nothing left besides slashes, so
// it is refused just like the empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetAddressTest,
    ::testing::Values(AddressCase{"bare", "index.html", "vandik-app://localhost/index.html"},
                      AddressCase{"leading_slash", "/index.html", "vandik-app://localhost/index.html"},
                      AddressCase{"empty", "", std::nullopt}, AddressCase{"only_slashes", "//", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct MimeCase {
  const char* name;
  const char* key;
  const char* type;
};

class AssetMimeTest : public ::testing::TestWithParam<MimeCase> {};

TEST_P(AssetMimeTest, Type) { EXPECT_EQ(asset_mime_type(GetParam().key), GetParam().type); }

// In "/v1.2/file" the only dot stands before the last slash, so it does not start an extension and
// the key gets the fallback type, as "/README" does.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetMimeTest,
    ::testing::Values(MimeCase{"html", "/index.html", "text/html"}, MimeCase{"script", "/a/b.js", "text/javascript"},
                      MimeCase{"style", "/s.css", "text/css"}, MimeCase{"unknown", "/data.bin", "application/octet-stream"},
                      MimeCase{"no_extension", "/README", "application/octet-stream"},
                      MimeCase{"dot_in_directory_only", "/v1.2/file", "application/octet-stream"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
