// Whatever a page or WebKit puts into a bridge request, nothing is admitted unless it is a POST
// with an Origin, from a window whose label a pattern names, for a granted command, and an
// admitted origin is the local one or one the grant names. No payload past the size limit is
// admitted, none is refused as too large below it, and no admitted value is nested past the limit.
#include <glib.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_request.hpp"
#include "handles.hpp"
#include "shell_appcontext/gate.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kLocal = "vandik-app://localhost";

const shell::Capability& capability() {
  static const shell::Capability grant = [] {
    const std::vector<std::string> windows{"main", "vandik-battle-*", "private-*"};
    shell::Capability out;
    for (const char* name : {"vandik_app_ready", "plugin:window|inner_size", "plugin:event|emit"}) {
      out[name] = {{shell::ExecutionContext::local(), windows, {}, std::nullopt},
                   {shell::ExecutionContext::remote(*shell::parse_url_pattern("https://app.vandik.io")), windows, {},
                    std::nullopt},
                   {shell::ExecutionContext::remote(*shell::parse_url_pattern("https://*.vandik.io")), windows, {},
                    std::nullopt}};
    }
    return out;
  }();
  return grant;
}

// Fields separated by 0xff; a field that is just 0xfe is absent.
std::vector<std::optional<std::string>> fields(std::string_view input) {
  std::vector<std::optional<std::string>> out;
  std::size_t start = 0;
  while (out.size() < 5) {
    const std::size_t end = input.find('\xff', start);
    std::string_view field = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out.push_back(field == "\xfe" ? std::nullopt : std::optional<std::string>(field));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out.resize(5);
  return out;
}

// A call field that starts with 0xfd is made from the rest, so that payloads at the size limit and
// deep ones are reached without inputs of megabytes: a kind byte, three size bytes, then data.
std::string made_call(std::string_view recipe) {
  if (recipe.size() < 4) return std::string(recipe);
  const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(recipe[i])); };
  const std::size_t n = byte(1) << 16 | byte(2) << 8 | byte(3);
  const std::string_view data = recipe.substr(4);
  switch (byte(0) % 5) {
    case 0:  // deep: n opening brackets, then the data
      return "J" + std::string(n % 300000, '[') + std::string(data);
    case 1:  // a JSON string within 64 KiB either side of the limit
      return "J\"" + std::string(shell::kMaxCallSize - 32768 + n % 65536, 'a') + "\"";
    case 2: {  // the data as raw bytes
      const shell::GlibMemory<> encoded(g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size()));
      return "B" + std::string(encoded.get());
    }
    case 3: {  // the data as JSON text, every byte percent-encoded
      std::string out = "J";
      for (const char c : data) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
      }
      return out;
    }
    default:  // the data, with the limit's worth of padding in front
      return "J" + std::string(n % 2 == 0 ? shell::kMaxCallSize : 0, ' ') + std::string(data);
  }
}

// The deepest nesting of a JSON text, counted without building it (0 when it is not JSON).
struct DepthCounter : nlohmann::json_sax<nlohmann::json> {
  std::size_t depth = 0, deepest = 0;
  bool enter() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool leave() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::size_t json_depth(std::string_view payload) {
  const shell::Bytes bytes(
      g_uri_unescape_bytes(payload.data() + 1, static_cast<gssize>(payload.size() - 1), nullptr, nullptr));
  if (!bytes) return 0;
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  DepthCounter counter;
  const bool ok = nlohmann::json::sax_parse(text, text + size, &counter, nlohmann::json::input_format_t::json, false);
  return ok ? counter.deepest : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fields(std::string_view(reinterpret_cast<const char*>(data), size));
  shell::BridgeRequest request;
  request.method = f[0];
  request.origin = f[1];
  request.path = f[2];
  std::optional<std::string> payload = f[3];
  if (payload && !payload->empty() && payload->front() == '\xfd') payload = made_call(std::string_view(*payload).substr(1));
  if (payload) request.call = *payload;
  request.label = f[4];

  auto admitted = shell::admit_bridge_request(request, capability(), kLocal);
  if (!admitted) {
    check(!admitted.error().text.empty());
    // Too large only past the limit, and only once the gate has let the caller through.
    if (admitted.error().status == 413) {
      check(payload->size() > shell::kMaxCallSize);
      check(admitted.error().text.ends_with(": call too large"));
    }
    return 0;
  }
  const shell::AdmittedCall& call = admitted.value();
  check(request.method == std::optional<std::string>("POST"));
  check(request.origin.has_value() && *request.origin != "null");
  check(payload.has_value() && !payload->empty() && payload->size() <= shell::kMaxCallSize);
  if (payload->front() == 'J') check(json_depth(*payload) <= 1000);
  check(capability().count(call.command) == 1);
  check(request.label.has_value() && shell::judge_call(capability(), *request.label, call.caller, call.command) ==
                                         shell::GateDecision::kAllowed);
  if (call.caller.kind == shell::CallerKind::kLocal) {
    check(*request.origin == kLocal);
  } else {
    check(shell::origin_matches(*shell::parse_url_pattern("https://app.vandik.io"), *request.origin) ||
          shell::origin_matches(*shell::parse_url_pattern("https://*.vandik.io"), *request.origin));
  }
  return 0;
}
