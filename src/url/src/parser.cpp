// The basic URL parser of the URL Standard, for an input without a base and without a state override.
// Each state below keeps the Standard's name so the two can be read side by side.

#include <cstdint>
#include <string>
#include <string_view>

#include "encoding.hpp"
#include "host.hpp"
#include "scheme.hpp"
#include "weburl/url.hpp"

namespace weburl::detail {

namespace {

// One past the last code point, so decoded input cannot contain it. States must test for it before
// they encode c.
constexpr char32_t kEof = 0x110000;

// A special URL runs through the authority, host, optional port, path start and path states, then
// query and fragment. "file" has its own three states in place of the authority ones, and a scheme
// with no slash after it goes straight to the opaque path.
enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Only a is folded; lower_b must already be in lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(lower_b[i])) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

// The escaped forms can be matched because the path set leaves '%' alone, so "%2e" reaches the
// path buffer unchanged.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

// A state machine over the decoded input that fills url_ piece by piece. Each step reads one code
// point, and run() then moves on by one; a state that wants the next state to see the same code
// point steps pointer_ back first. Good for one run, since run() moves url_ out.
class Parser {
 public:
  explicit Parser(std::string_view text) : input_(prepare(text)) {}

  std::optional<Url> run();

 private:
  // Trims leading and trailing C0 controls and spaces, then drops every tab and newline.
  static std::u32string prepare(std::string_view text);

  char32_t at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<size_t>(i) < input_.size()) ? input_[static_cast<size_t>(i)] : kEof;
  }
  // Looks at the code point after the current one, not at the current one.
  bool remaining_starts_with(char32_t c) const { return at(pointer_ + 1) == c; }
  bool special() const { return special_; }
  void shorten_path();
  // Runs one state for code point c; returns false when the input is refused.
  bool step(char32_t c);

  std::u32string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::kSchemeStart;
  Url url_;
  std::u32string buffer_;   // the Standard's buffer while it holds raw code points
  std::string path_buffer_; // the buffer in the path state, already percent-encoded
  // Set at the first '@' of the authority. Later ones then belong to the credentials, and an empty
  // host after it is an error.
  bool at_sign_seen_ = false;
  // While set, a ':' is part of an IPv6 address and does not start the port.
  bool inside_brackets_ = false;
  // Set at the first ':' of the credentials and kept across a later '@', so the rest goes to the
  // password.
  bool password_token_seen_ = false;
  bool special_ = false;  // the scheme is special; asked for at nearly every code point
};

std::u32string Parser::prepare(std::string_view text) {
  // Decoded up front, so pointer_ counts code points and stepping back never lands inside a
  // character.
  std::u32string decoded = utf8_decode(text);
  size_t begin = 0, end = decoded.size();
  while (begin < end && is_c0_control_or_space(decoded[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(decoded[end - 1])) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    char32_t c = decoded[i];
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

void Parser::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

std::optional<Url> Parser::run() {
  // A state may step back, so the end is where the pointer stands after a step, not the code point it read.
  for (pointer_ = 0;; ++pointer_) {
    if (!step(at(pointer_))) return std::nullopt;
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  // Built last, from the finished components.
  url_.href_ = url_.serialize();
  return std::move(url_);
}

bool Parser::step(char32_t c) {
  switch (state_) {
    case State::kSchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_.push_back(ascii_lower(c));
        state_ = State::kScheme;
        return true;
      }
      return false;  // the no scheme state fails at once without a base

    case State::kScheme:
      if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_.push_back(ascii_lower(c));
        return true;
      }
      if (c != ':') return false;  // no scheme, and no base to fall back on
      url_.scheme_ = utf8_encode(buffer_);
      special_ = is_special_scheme(url_.scheme_);
      buffer_.clear();
      // Tested before special(), because "file" is a special scheme too but takes its own route.
      if (url_.scheme_ == "file") {
        state_ = State::kFile;
      } else if (special()) {
        state_ = State::kSpecialAuthoritySlashes;
      } else if (remaining_starts_with('/')) {
        state_ = State::kPathOrAuthority;
        ++pointer_;
      } else {
        url_.opaque_path_ = true;
        // The opaque path state appends to path_[0], so the single element must exist before it
        // starts.
        url_.path_.assign(1, std::string());
        state_ = State::kOpaquePath;
      }
      return true;

    case State::kSpecialAuthoritySlashes:
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining_starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      return true;

    case State::kSpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::kAuthority;
        --pointer_;
      }
      return true;

    case State::kPathOrAuthority:
      if (c == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return true;

    case State::kAuthority:
      if (c == '@') {
        // An earlier '@' turns out to be part of the credentials, so it is put back encoded:
        // "a@b@h" gives the username "a%40b" and the host "h".
        if (at_sign_seen_) buffer_.insert(0, U"%40");
        at_sign_seen_ = true;
        for (char32_t code_point : buffer_) {
          // Only the first ':' separates; a later one is encoded, so "u:p:q@h" has the password
          // "p%3Aq".
          if (code_point == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, code_point,
                                 EncodeSet::kUserinfo);
        }
        buffer_.clear();
        return true;
      }
      if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return false;
        // The buffer holds the host and port, not credentials. Go back to just before its first
        // code point, so that the loop's increment lands on it and the host state reads it again.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::kHost;
        return true;
      }
      buffer_.push_back(c);
      return true;

    case State::kHost:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return false;
        url_.host_ = parse_host(buffer_, !special());
        if (!url_.host_) return false;
        buffer_.clear();
        state_ = State::kPort;
        return true;
      }
      if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        --pointer_;
        if (special() && buffer_.empty()) return false;
        url_.host_ = parse_host(buffer_, !special());
        if (!url_.host_) return false;
        buffer_.clear();
        state_ = State::kPathStart;
        return true;
      }
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_.push_back(c);
      return true;

    case State::kPort:
      if (is_ascii_digit(c)) {
        buffer_.push_back(c);
        return true;
      }
      if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (!buffer_.empty()) {
          uint32_t port = 0;
          for (char32_t digit : buffer_) {
            port = port * 10 + (digit - '0');
            if (port > 65535) return false;  // also keeps a long run of digits from overflowing
          }
          std::optional<uint16_t> default_port = default_port_of(url_.scheme_);
          // A default port is dropped, so URLs with and without it compare equal.
          if (default_port && *default_port == port) {
            url_.port_.reset();
          } else {
            url_.port_ = static_cast<uint16_t>(port);
          }
          buffer_.clear();
        }
        state_ = State::kPathStart;
        --pointer_;
        return true;
      }
      return false;

    case State::kFile:
      url_.host_ = std::string();
      if (c == '/' || c == '\\') {
        state_ = State::kFileSlash;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return true;

    case State::kFileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::kFileHost;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return true;

    case State::kFileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        std::string ascii_buffer = utf8_encode(buffer_);
        if (is_windows_drive_letter(ascii_buffer)) {
          // The drive letter stays in the buffer and becomes the first path segment.
          path_buffer_ = ascii_buffer;
          buffer_.clear();
          state_ = State::kPath;
        } else if (buffer_.empty()) {
          url_.host_ = std::string();
          state_ = State::kPathStart;
        } else {
          std::optional<std::string> host = parse_host(buffer_, false);
          if (!host) return false;
          // parse_host has already lower-cased the name, so "LOCALHOST" matches too.
          if (*host == "localhost") host->clear();
          url_.host_ = std::move(host);
          buffer_.clear();
          state_ = State::kPathStart;
        }
        return true;
      }
      buffer_.push_back(c);
      return true;

    case State::kPathStart:
      if (special()) {
        state_ = State::kPath;
        if (c != '/' && c != '\\') --pointer_;
      } else if (c == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
      } else if (c != kEof) {
        state_ = State::kPath;
        if (c != '/') --pointer_;
      }
      return true;

    case State::kPath: {
      // A backslash separates segments only in special URLs; elsewhere it is ordinary text.
      const bool slash = c == '/' || (special() && c == '\\');
      if (c == kEof || slash || c == '?' || c == '#') {
        // At the end of a segment, ".." removes the one before it and "." adds nothing. When no
        // slash follows, an empty segment keeps the trailing slash: "/a/b/.." becomes "/a/", while
        // "/a/b/../c" becomes "/a/c".
        if (is_double_dot_segment(path_buffer_)) {
          shorten_path();
          if (!slash) url_.path_.emplace_back();
        } else if (is_single_dot_segment(path_buffer_) && !slash) {
          url_.path_.emplace_back();
        } else if (!is_single_dot_segment(path_buffer_)) {
          // Only the first segment can be a drive letter. "c|" is stored as "c:", the form
          // shorten_path looks for; the path set must not encode '|', or this test would miss it.
          if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(path_buffer_)) {
            path_buffer_[1] = ':';
          }
          url_.path_.push_back(std::move(path_buffer_));
        }
        // The move leaves the buffer in an unspecified state, so it is cleared before the next
        // segment.
        path_buffer_.clear();
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::kFragment;
        }
        return true;
      }
      append_percent_encoded(path_buffer_, c, EncodeSet::kPath);
      return true;
    }

    case State::kOpaquePath:
      if (c == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
      } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
        // A space just before the query or fragment is encoded so it survives a later strip.
        url_.path_[0] += "%20";
      } else if (c != kEof) {
        // This set leaves spaces alone, so inner spaces of an opaque path stay as they are.
        append_percent_encoded(url_.path_[0], c, EncodeSet::kC0Control);
      }
      return true;

    case State::kQuery:
      if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
      } else if (c != kEof) {
        // Special schemes also encode the apostrophe.
        append_percent_encoded(*url_.query_, c, special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
      }
      return true;

    case State::kFragment:
      if (c != kEof) append_percent_encoded(*url_.fragment_, c, EncodeSet::kFragment);
      return true;
  }
  return false;
}

}  // namespace weburl::detail

namespace weburl {

std::optional<Url> parse(std::string_view input) {
  // Only allocation can throw below; a library function must not let that escape.
  try {
    return detail::Parser(input).run();
  } catch (...) {
    // Running out of memory looks the same to the caller as a malformed URL.
    return std::nullopt;
  }
}

}  // namespace weburl
