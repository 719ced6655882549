// Domain to ASCII. Non-ASCII domains go through ICU's UTS #46 processing, the same library and the
// same tables that the web view's own parser uses on this system, so both read a host alike.

#include <unicode/uidna.h>

#include <string>

#include "encoding.hpp"
#include "host.hpp"

namespace weburl::detail {

namespace {

// The Standard runs UTS #46 with CheckHyphens and VerifyDnsLength off: ICU reports those
// findings as errors, so they are the ones left out of the verdict.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Opened once and never changed afterwards; ICU allows concurrent use of a const UIDNA.
const UIDNA* transcoder() {
  static const UIDNA* const kTranscoder = [] {
    UErrorCode error = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &error);
    return U_SUCCESS(error) ? idna : nullptr;
  }();
  return kTranscoder;
}

std::optional<std::string> uts46_to_ascii(const std::string& domain) {
  const UIDNA* idna = transcoder();
  if (idna == nullptr) return std::nullopt;
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(error) || (static_cast<uint32_t>(info.errors) & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
  bool ascii = true;
  for (char32_t c : domain) ascii = ascii && c < 0x80;
  if (ascii) {
    // An ASCII domain is only lower-cased, "xn--" labels included: WebKit does the same, and the
    // web-platform tests expect an ASCII label that is invalid IDNA to be kept.
    std::string lower;
    lower.reserve(domain.size());
    for (char32_t c : domain) lower.push_back(static_cast<char>(ascii_lower(c)));
    return check_ascii_domain(std::move(lower));
  }
  std::optional<std::string> result = uts46_to_ascii(utf8_encode(domain));
  if (!result) return std::nullopt;
  return check_ascii_domain(std::move(*result));
}

}  // namespace weburl::detail
