// The record reader takes any text without crashing, and whatever it accepts is a valid record
// that the writer turns into a text reading back to an equal record, in the same bytes again.
//   build-fuzz/desktop-shell/shared-signin/fuzz/fuzz_shared_record -dict=shared_record.dict corpus/

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared_signin/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = signin::parse_shared_record(text);
  if (!record) return 0;

  if (!signin::new_shared_record(record->user_id, record->refresh_token.reveal())) std::abort();
  if (record->v != 1) std::abort();

  const signin::Secret written = signin::shared_record_to_json(*record);
  const auto again = signin::parse_shared_record(written.reveal());
  if (!again || !(*again == *record)) std::abort();
  if (!(signin::shared_record_to_json(*again) == written)) std::abort();
  return 0;
}
