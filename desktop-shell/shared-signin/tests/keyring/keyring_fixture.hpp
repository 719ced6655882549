#pragma once
// Looks at and seeds the real Secret Service of the test's private session bus, through secret-tool (an
// independent client) and plain libsecret calls, never through the code under test.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace signin_test {

using Attributes = std::map<std::string, std::string>;

// One item as the Secret Service holds it.
struct SeenItem {
  std::string path;
  std::string label;
  Attributes attributes;
  std::string secret;
  std::string content_type;
};

// Stores `secret` (any bytes) with secret-tool under these attributes; true on success.
bool secret_tool_store(const Attributes& attributes, const std::string& secret);

// secret-tool's lookup of these attributes; nothing when it finds none.
std::optional<std::string> secret_tool_lookup(const Attributes& attributes);

// Every item whose attributes include these, with its secret.
std::vector<SeenItem> items_matching(const Attributes& attributes);

// Deletes every item whose attributes include these.
void delete_items_matching(const Attributes& attributes);

// The object path of the collection behind the "default" alias.
std::string default_collection_path();

// Locks the default collection through the Secret Service API.
bool lock_default_collection();

// Puts an unlocked keyring back (after a test locked it): a new daemon replaces the running one.
bool restart_keyring_unlocked();

}  // namespace signin_test
