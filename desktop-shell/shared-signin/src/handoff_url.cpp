#include "shared_signin/handoff_url.hpp"

#include <glib.h>

#include <algorithm>

#include "handles.hpp"
#include "vandik_base/text.hpp"

namespace signin {

std::string percent_encode(std::string_view bytes) {
  // With no reserved characters allowed, GLib keeps exactly the unreserved set and writes
  // upper-case hex; the byte form takes NUL and any other byte.
  const GlibMemory<> escaped(g_uri_escape_bytes(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), nullptr));
  return std::string(escaped.get());
}

std::string return_path(std::string_view address) {
  std::string_view rest = base::trim_white_space(address);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  const auto start = rest.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  rest.remove_prefix(start);

  std::string path;
  if (rest.front() != '/') path = "/";
  path += rest;
  // "//host" would be read as another host, and so would "/\host" or "/<tab>/host": a URL parser takes
  // "\" for "/" and drops tabs and line breaks anywhere. A leading run of these that holds two slashes
  // becomes a single slash.
  const std::size_t end = std::min(path.find_first_not_of("/\\\t\n\r"), path.size());
  const auto slashes = std::count_if(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(end),
                                     [](char c) { return c == '/' || c == '\\'; });
  if (slashes > 1) {
    // Keep one character of the run and make it the slash (a replace() here trips GCC's -Wrestrict).
    path.erase(0, end - 1);
    path.front() = '/';
  }
  return path;
}

std::string session_url(std::string_view ticket, std::string_view next) {
  std::string url = VANDIK_PLATFORM_ORIGIN;
  url += "/api/sso/session?ticket=";
  url += percent_encode(ticket);
  url += "&next=";
  url += percent_encode(next);
  return url;
}

}  // namespace signin
