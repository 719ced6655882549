/*
 * Decides whether a locale name is Persian by its leading language code alone, ignoring ASCII
 * case.
 */
#include "shared_signin/locale.hpp"

#include <array>
#include <string>

#include "vandik_base/text.hpp"

namespace signin {

bool is_persian_locale(std::string_view locale) {
  static constexpr std::array<std::string_view, 5> kPersianCodes = {"fa", "fas", "per", "pes", "prs"};
  const std::string_view trimmed = base::trim_white_space(locale);
  // "fa_IR.UTF-8" gives "fa"; with no separator, npos keeps the whole text.
  const std::string_view language = trimmed.substr(0, trimmed.find_first_of("-.@_"));
  if (language.empty()) return false;
  std::string folded(language);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The whole code must match, so "fab" is not Persian.
  for (std::string_view code : kPersianCodes) {
    if (folded == code) return true;
  }
  return false;
}

}  // namespace signin
