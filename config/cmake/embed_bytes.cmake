# Writes a C++ source with a function FUNCTION() that returns the bytes of INPUT,
# in namespace vandik::config. Run as: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.
#include <cstdint>
#include <span>

namespace vandik::config {

namespace {
const std::uint8_t kBytes[] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}();
std::span<const std::uint8_t> ${FUNCTION}() { return kBytes; }

}  // namespace vandik::config
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
