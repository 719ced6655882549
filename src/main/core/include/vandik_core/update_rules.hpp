#pragma once
// The self-update's rules on what the page sends: the installer's name, the base64 text of a
// chunk, and the progress figures. Pure: any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell_appcontext/result.hpp"

namespace vandik {

// In the order the kinds are tried; a name matches the first whose ending it has.
enum class InstallerKind { kExe, kMsi, kAppImage, kDeb };

struct InstallerName {
  std::string name;  // the clean name, in the page's own letter case
  InstallerKind kind;
};

enum class InstallerNameFault {
  kBadName,          // nothing left after cleaning, or more than 128 bytes
  kUnsupportedKind,  // no installer ending
};

// "bad installer name" / "unsupported installer kind".
std::string_view error_text(InstallerNameFault fault);

// The file name a page's `filename` becomes: the part after the last '/' or '\', with only
// ASCII letters, digits, '.', '_' and '-' kept and dots trimmed from both ends, at most
// 128 bytes, ending (in any letter case) in one of the installer kinds.
shell::Result<InstallerName, InstallerNameFault> clean_installer_name(std::string_view filename);

// How an installer is started, chosen by its file name's ending in any letter case.
enum class InstallerStart {
  kWithSwitches,  // ".exe", ".msi": the file itself with /S /UPDATE /R
  kExecutable,    // ".appimage": made executable, then the file itself with no arguments
  kOpener,        // anything else (".deb"): xdg-open with the path
};
InstallerStart installer_start(std::string_view file_name);

// The most bytes `decode_base64` can give for `text_size` characters.
constexpr std::size_t base64_decoded_bound(std::size_t text_size) { return text_size / 4 * 3 + 3; }

// Decodes `text` into `out` (room for base64_decoded_bound(text.size()) bytes) and gives the
// number of bytes, or nothing on a byte outside the alphabet. Tab, line feed, carriage return
// and space are skipped anywhere; the first '=' ends the text; a byte is given whenever eight
// bits are pending, so a lone final character gives nothing and leftover bits are not checked.
shell::Result<std::size_t, std::monostate> decode_base64(std::string_view text, std::uint8_t* out);

// received / total in percent, rounded half away from zero and capped at 100; -1 when the total
// is unknown (0).
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// The progress event's payload, its keys in the order received, total, percent.
nlohmann::ordered_json progress_payload(std::uint64_t received, std::uint64_t total);

}  // namespace vandik
