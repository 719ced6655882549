#include "vandik_core/speech.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vandik {
namespace {

// Float to int32 as a saturating cast does it: out-of-range values stick to the bounds, NaN is 0.
std::int32_t saturate_to_int32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string cut_speech_text(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  for (std::size_t kept = 0; kept < kSpeechTextLimit && i < length; ++kept) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    (void)c;
  }
  return std::string(utf8.substr(0, static_cast<std::size_t>(i)));
}

bool is_blank_speech(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return false;
  }
  return true;
}

std::string speech_rate_argument(float rate) {
  // Every step in single precision, so 0.995 lands on 0 and not on a "-0" or "-1".
  float r = rate;
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  const float x = (r - 1.0f) * 100.0f;
  std::int32_t value = saturate_to_int32(std::round(x));
  if (value < -100) value = -100;
  if (value > 100) value = 100;
  return std::to_string(value);
}

std::string speech_language(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

std::vector<std::string> speech_arguments(std::string_view text, const std::optional<std::string>& lang, float rate) {
  std::vector<std::string> arguments{"-r", speech_rate_argument(rate)};
  if (lang) {
    arguments.emplace_back("-l");
    arguments.push_back(speech_language(*lang));
  }
  arguments.emplace_back("--");
  arguments.emplace_back(text);
  return arguments;
}

}  // namespace vandik
