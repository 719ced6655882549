#pragma once
// The sign-in record shared by every desktop shell of the maker on one user account.
// Its stored text is a contract with the other shells: keep it byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared_signin/secret.hpp"

namespace signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  Secret refresh_token;
  std::int64_t updated_at = 0;
  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

// True when every byte is in the token set A-Z a-z 0-9 + - . / = _ ~ (true for "").
bool is_token_charset(std::string_view text);

// Wall clock in ms since the epoch; 0 before the epoch. Any thread.
std::int64_t now_unix_ms();

// Validates both texts and stamps v = 1 and updated_at = now; nothing when invalid.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// The stored form: compact JSON, members v, user_id, refresh_token, updated_at. Does not validate.
Secret shared_record_to_json(const SharedRecord& record);

// The strict reader: nothing for any text it cannot accept (never an error).
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace signin
