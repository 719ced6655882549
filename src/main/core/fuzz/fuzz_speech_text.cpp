// Whatever a page sends, the speech client gets a whole-character prefix of at most 400 scalar
// values as the last argument, after "--", and a rate inside its range.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vandik_base/text.hpp"
#include "vandik_core/speech.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Counts decoder steps: each one advances i past a well-formed character or a malformed sequence
// and adds one either way.
std::size_t scalar_values(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t count = 0;
  for (std::int32_t i = 0; i < length; ++count) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    (void)c;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The leading bytes become the rate, so a shorter input has nothing to test. Copying raw bytes
  // lets NaN and infinities reach the rate rule too.
  if (size < sizeof(float)) return 0;
  float rate;
  std::memcpy(&rate, data, sizeof rate);
  const std::string_view text(reinterpret_cast<const char*>(data + sizeof rate), size - sizeof rate);

  const std::string cut = vandik::cut_speech_text(text);
  check(text.substr(0, cut.size()) == cut);
  const std::size_t total = scalar_values(text);
  // The cut must be exact, not merely short enough: 399 values stay 399, and 401 become 400.
  check(scalar_values(cut) == (total < vandik::kSpeechTextLimit ? total : vandik::kSpeechTextLimit));
  if (base::is_valid_utf8(text)) check(base::is_valid_utf8(cut));

  // std::stoi throws when the text does not start with a number, so that also ends the run as a
  // failure.
  const int value = std::stoi(vandik::speech_rate_argument(rate));
  check(value >= -90 && value <= 100);
  const auto arguments = vandik::speech_arguments(cut, std::nullopt, rate);
  // Without a language there is no -l pair, which leaves -r, its value, "--" and the text.
  check(arguments.size() == 4 && arguments[2] == "--" && arguments[3] == cut);
  (void)vandik::is_blank_speech(cut);
  return 0;
}
