/*
 * Decodes UTF-8 with ICU's macros to trim white space and to test for well-formed text. Trimming
 * walks forward from the front, then backward from the back, one code point at a time. The result
 * is a view into the caller's bytes, so it must not outlive them.
 */
#include "vandik_base/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace base {

namespace {

// Length in bytes of the white-space code point that starts at `i`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  std::int32_t offset = static_cast<std::int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), offset, static_cast<std::int32_t>(s.size()), c);
  // ICU reports malformed bytes as a negative code point; returning 0 stops the trim there and
  // keeps them.
  if (c < 0 || !u_isUWhiteSpace(c)) return 0;
  return static_cast<std::size_t>(offset) - i;
}

// Length of the white-space code point that ends just before `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  std::int32_t offset = static_cast<std::int32_t>(end);
  UChar32 c;
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, offset, c);
  if (c < 0 || !u_isUWhiteSpace(c)) return 0;
  return end - static_cast<std::size_t>(offset);
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = white_space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  // The bound at begin stops this walk on blank text: three spaces leave begin and end at 3, an
  // empty view.
  while (end > begin) {
    std::size_t n = white_space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace base
