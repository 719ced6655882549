#pragma once
// A URL of the URL Standard (WHATWG), parsed without a base.
// No GTK, no WebKit: address rules of the shell and their tests use it directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weburl {

namespace detail {
class Parser;
}

// Accessors follow the Standard's API (the URL interface's getters).
// A Url is an immutable value: copy it freely, read it from any thread.
class Url {
 public:
  // An empty value (every getter ""); only parse() makes a meaningful URL.
  Url() = default;

  const std::string& href() const { return href_; }
  std::string protocol() const;  // scheme followed by ":"
  const std::string& scheme() const { return scheme_; }  // lower case, no ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname plus ":" and port when a port is set
  std::string hostname() const;  // serialised host, empty when there is none
  std::string port() const;      // empty when the port is the default or absent
  std::string pathname() const;
  std::string search() const;    // "" or "?" followed by the query
  std::string hash() const;      // "" or "#" followed by the fragment
  bool has_host() const;         // host is non-null (it may still be empty for non-special schemes)

  // True for a URL whose path is one opaque string ("mailto:x", "data:..."), not a list of segments.
  bool has_opaque_path() const { return opaque_path_; }
  // True for the schemes the Standard calls special (ftp, file, http, https, ws, wss).
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) = default;

 private:
  friend class detail::Parser;
  std::string serialize() const;

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // already serialised (domain, "[v6]", dotted IPv4, opaque or "")
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // one element, the whole path, when opaque_path_
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Basic URL parser for an input without a base. Returns nothing on failure; never guesses.
// The input is UTF-8; an ill-formed sequence reads as U+FFFD, as a browser's string would.
// Pure function: any thread, no blocking, no exception.
std::optional<Url> parse(std::string_view input);

}  // namespace weburl
