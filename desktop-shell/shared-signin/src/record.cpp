#include "shared_signin/record.hpp"

#include <time.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace signin {

namespace {

constexpr std::size_t kUserIdMax = 64;
constexpr std::size_t kTokenMin = 16;
constexpr std::size_t kTokenMax = 4096;
constexpr std::uint8_t kVersion = 1;

bool is_alnum_ascii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_user_id(std::string_view text) {
  if (text.empty() || text.size() > kUserIdMax) return false;
  for (unsigned char c : text) {
    if (!is_alnum_ascii(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_refresh_token(std::string_view text) {
  return text.size() >= kTokenMin && text.size() <= kTokenMax && is_token_charset(text);
}

bool is_valid(const SharedRecord& record) {
  return record.v == kVersion && is_user_id(record.user_id) && is_refresh_token(record.refresh_token.reveal());
}

// True when the text can stand between JSON quotes as it is.
bool needs_no_escape(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

void append_json_string(std::string& out, std::string_view text) {
  if (needs_no_escape(text)) {
    // The usual case (every valid record): no temporary copy of the token is made.
    out += '"';
    out += text;
    out += '"';
    return;
  }
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

enum class Field { kV, kUserId, kRefreshToken, kUpdatedAt, kOther };

Field field_named(std::string_view key) {
  if (key == "v") return Field::kV;
  if (key == "user_id") return Field::kUserId;
  if (key == "refresh_token") return Field::kRefreshToken;
  if (key == "updated_at") return Field::kUpdatedAt;
  return Field::kOther;
}

using Json = nlohmann::json;

// Reads the record from SAX events. Returning false from an event stops the parse, which is how
// every refusal ends; the parser's own diagnostics are dropped in parse_error.
class RecordReader final : public nlohmann::json_sax<Json> {
 public:
  // True once the top value ended with every required field present.
  bool complete() const { return complete_; }
  SharedRecord& record() { return record_; }

  bool null() override { return scalar([](Field) { return false; }); }
  bool boolean(bool) override { return scalar([](Field) { return false; }); }

  bool number_integer(number_integer_t value) override {
    // The lexer reports only negative integers here; a v below zero is refused.
    return scalar([&](Field f) {
      if (f != Field::kUpdatedAt) return false;
      record_.updated_at = value;
      return true;
    });
  }

  bool number_unsigned(number_unsigned_t value) override {
    return scalar([&](Field f) {
      if (f == Field::kV) {
        if (value > std::numeric_limits<std::uint8_t>::max()) return false;
        record_.v = static_cast<std::uint8_t>(value);
        return true;
      }
      if (f == Field::kUpdatedAt) {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return false;
        record_.updated_at = static_cast<std::int64_t>(value);
        return true;
      }
      return false;
    });
  }

  // Fractions, exponents and integers too large for 64 bits all arrive here.
  bool number_float(number_float_t, const string_t&) override { return scalar([](Field) { return false; }); }

  bool string(string_t& value) override {
    return scalar([&](Field f) {
      if (f == Field::kUserId) {
        record_.user_id = std::move(value);
        return true;
      }
      if (f == Field::kRefreshToken) {
        record_.refresh_token = Secret(std::move(value));
        return true;
      }
      return false;
    });
  }

  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return start(false); }
  bool start_array(std::size_t) override { return start(true); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    member_ = field_named(key);
    if (member_ == Field::kOther) return true;
    auto& seen = seen_[static_cast<int>(member_)];
    if (seen) return false;
    seen = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The field that the next value of the top object or array fills; false past the fourth element.
  bool take_slot(Field& field) {
    if (!array_form_) {
      field = member_;
      member_ = Field::kOther;
      return true;
    }
    if (next_index_ >= 4) return false;
    field = static_cast<Field>(next_index_);
    seen_[next_index_] = true;
    ++next_index_;
    return true;
  }

  template <typename Accept>
  bool scalar(Accept accept) {
    if (depth_ == 0) return false;  // the text is a bare scalar
    if (depth_ > 1) return true;    // inside a skipped member
    Field field;
    if (!take_slot(field)) return false;
    if (field == Field::kOther) return true;
    return accept(field);
  }

  bool start(bool is_array) {
    if (depth_ == 0) {
      array_form_ = is_array;
    } else if (depth_ == 1) {
      Field field;
      if (!take_slot(field) || field != Field::kOther) return false;
    }
    ++depth_;
    return true;
  }

  bool end() {
    --depth_;
    if (depth_ != 0) return true;
    complete_ = seen_[0] && seen_[1] && seen_[2];
    return complete_;
  }

  SharedRecord record_;
  int depth_ = 0;  // 1 while reading the members or elements of the top value
  bool array_form_ = false;
  int next_index_ = 0;
  Field member_ = Field::kOther;
  bool seen_[4] = {false, false, false, false};
  bool complete_ = false;
};

}  // namespace

bool is_token_charset(std::string_view text) {
  for (unsigned char c : text) {
    if (is_alnum_ascii(c)) continue;
    switch (c) {
      case '+': case '-': case '.': case '/': case '=': case '_': case '~':
        continue;
      default:
        return false;
    }
  }
  return true;
}

std::int64_t now_unix_ms() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
  if (!is_user_id(user_id) || !is_refresh_token(refresh_token)) return std::nullopt;
  SharedRecord record;
  record.v = kVersion;
  record.user_id = std::string(user_id);
  record.refresh_token = Secret(std::string(refresh_token));
  record.updated_at = now_unix_ms();
  return record;
}

Secret shared_record_to_json(const SharedRecord& record) {
  // Room for the longest fixed parts, so no growth leaves a copy of the token behind.
  std::string out;
  out.reserve(80 + record.user_id.size() + record.refresh_token.size());
  out += "{\"v\":";
  out += std::to_string(static_cast<unsigned>(record.v));
  out += ",\"user_id\":";
  append_json_string(out, record.user_id);
  out += ",\"refresh_token\":";
  append_json_string(out, record.refresh_token.reveal());
  out += ",\"updated_at\":";
  out += std::to_string(record.updated_at);
  out += '}';
  return Secret(std::move(out));
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  // nlohmann skips a leading byte order mark and stops at a NUL byte as if the text ended there.
  // Neither is white space, and a raw NUL is allowed nowhere in JSON, so both are refused first.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos) return std::nullopt;
  try {
    RecordReader reader;
    // strict: only white space may follow the value. Comments stay refused.
    if (!Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, true, false)) {
      return std::nullopt;
    }
    if (!reader.complete() || !is_valid(reader.record())) return std::nullopt;
    return std::move(reader.record());
  } catch (...) {
    // Only allocation can throw here; a reader that fails answers no record.
    return std::nullopt;
  }
}

}  // namespace signin
