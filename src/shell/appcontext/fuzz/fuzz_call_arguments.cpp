// Page-sent JSON of any shape decodes to a value or an error text, never to a crash or to
// undefined behaviour (float conversion, integer sign).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell_appcontext/arguments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (value.is_discarded()) return 0;
  const shell::CallArguments args("fuzz", std::move(value));
  for (const char* key : {"text", "lang", "total", "rate", "width"}) {
    const auto s = args.required_string(key);
    if (!s && s.error().message.empty()) std::abort();
    (void)args.optional_string(key);
    const auto total = args.optional_unsigned(key);
    if (total && total.value() && args.number_or(key, 1.0f) && args.number_or(key, 1.0f).value() < 0) std::abort();
    const auto rate = args.number_or(key, 1.0f);
    if (rate && std::isnan(rate.value())) std::abort();
    const auto number = args.optional_number(key);
    if (number && number.value() && std::isnan(*number.value())) std::abort();
    if (number.has_value() != rate.has_value()) std::abort();
  }
  return 0;
}
