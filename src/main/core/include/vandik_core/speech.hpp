#pragma once
// How a page's speech request becomes the arguments of the desktop's speech client (spd-say).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandik {

// At most this many Unicode scalar values of a page's text are spoken.
inline constexpr std::size_t kSpeechTextLimit = 400;

// The first kSpeechTextLimit scalar values of `utf8` (the whole text when shorter). A malformed
// byte counts as one. Pure: any thread.
std::string cut_speech_text(std::string_view utf8);

// True when `utf8` holds nothing but Unicode White_Space (the empty text included): nothing to
// say. Pure: any thread.
bool is_blank_speech(std::string_view utf8);

// The value of -r: `rate` (1.0 = normal) clamped to 0.1..2.0 and mapped to -90..100, in single
// precision, rounded half away from zero ("-50", "0", "100"). NaN gives "0". Pure: any thread.
std::string speech_rate_argument(float rate);

// The value of -l: `lang` up to its first '-' or '_' ("fa-IR" -> "fa"), letter case kept; may be
// empty. Pure: any thread.
std::string speech_language(std::string_view lang);

// The arguments after the program name: -r R, then -l L only when `lang` is given, then the text
// after "--", so a text that begins with '-' is spoken, never read as an option. `text` is passed
// as given (already cut, not trimmed). Pure: any thread.
std::vector<std::string> speech_arguments(std::string_view text, const std::optional<std::string>& lang, float rate);

}  // namespace vandik
