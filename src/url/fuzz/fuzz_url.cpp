// Any byte string: no crash, no sanitizer report, an all-ASCII href, and a parsed URL reads back as itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "weburl/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<weburl::Url> url = weburl::parse(input);
  if (!url) return 0;
  // Every component is percent-encoded or ASCII by construction; only an opaque path may keep a space.
  for (unsigned char ch : url->href()) {
    if ((ch < 0x21 || ch > 0x7E) && !(ch == ' ' && url->has_opaque_path())) {
      std::fprintf(stderr, "unencoded byte 0x%02x in %s\n", ch, url->href().c_str());
      std::abort();
    }
  }
  std::optional<weburl::Url> again = weburl::parse(url->href());
  if (!again || !(*again == *url)) {
    std::fprintf(stderr, "round trip broke: %s -> %s\n", url->href().c_str(),
                 again ? again->href().c_str() : "(failure)");
    std::abort();
  }
  return 0;
}
