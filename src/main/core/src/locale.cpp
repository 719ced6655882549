/*
 * Derives the display name and a two-letter language from LC_ALL, LC_MESSAGES and LANG, tried in
 * that order. The name settles on the first value that is not blank and then lets LANGUAGE
 * override it, except in the C locale. The boot language ignores LANGUAGE and goes on to the next
 * variable until one yields two bytes.
 */
#include "vandik_core/locale.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "shared_signin/locale.hpp"
#include "vandik_base/text.hpp"

namespace vandik {

namespace {

constexpr std::string_view kPersianName = "\u062a\u0631\u0627\u0644\u0648\u0646";  // ترالون
constexpr std::string_view kEnglishName = "Teralune";
constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// An unset variable and one that is not UTF-8 both count as absent.
std::optional<std::string_view> read_text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  // The view points into the environment's own storage, so it must be used before the variable
  // changes.
  return std::string_view(value);
}

// The first non-empty ':'-separated piece of LANGUAGE, trimmed.
std::optional<std::string_view> first_language(std::string_view list) {
  while (true) {
    const auto colon = list.find(':');
    // Blank pieces are skipped, so " :fa:en" gives "fa". Without a colon the piece is the whole
    // remaining list.
    const std::string_view piece = base::trim_white_space(list.substr(0, colon));
    if (!piece.empty()) return piece;
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string display_name() {
  std::optional<std::string_view> locale;
  for (const char* name : kLocaleVariables) {
    const auto value = read_text_variable(name);
    if (!value) continue;
    const std::string_view trimmed = base::trim_white_space(*value);
    if (!trimmed.empty()) {
      locale = trimmed;
      break;
    }
  }
  if (!locale) return std::string(kEnglishName);
  // The C locale is English whatever LANGUAGE says.
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return std::string(kEnglishName);

  // LANGUAGE replaces the locale only if it has a usable piece: LANG=en_US with LANGUAGE=fa:en is
  // judged as "fa", but LANGUAGE=":" leaves "en_US".
  std::string_view tag = *locale;
  if (const auto language = read_text_variable("LANGUAGE")) {
    const std::string_view trimmed = base::trim_white_space(*language);
    if (!trimmed.empty()) {
      if (const auto first = first_language(trimmed)) tag = *first;
    }
  }
  return std::string(signin::is_persian_locale(tag) ? kPersianName : kEnglishName);
}

std::string boot_language() {
  for (const char* name : kLocaleVariables) {
    const auto value = read_text_variable(name);
    if (!value) continue;
    std::string language(value->substr(0, value->find_first_of("_.-@")));
    for (char& c : language) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // "fa_IR.UTF-8" gives "fa", while "C.UTF-8" shrinks to "c" and the search goes on, so LC_ALL=C
    // does not hide a language in LANG.
    if (language.size() == 2) return language;
  }
  return {};
}

}  // namespace vandik
