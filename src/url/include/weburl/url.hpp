#pragma once
// A URL of the URL Standard (WHATWG), parsed without a base.
// No GTK, no WebKit: address rules of the shell and their tests use it directly.

#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// Accessors follow the Standard's API (the URL interface's getters).
class Url {
 public:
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

 private:
  // The private part is url.cpp's to shape; only the public interface above is relied on.
  friend std::optional<Url> parse(std::string_view input);
  std::string href_;
  std::string scheme_;
};

// Basic URL parser for an input without a base. Returns nothing on failure; never guesses.
// Pure function: any thread.
std::optional<Url> parse(std::string_view input);

}  // namespace weburl
