#include <array>
#include <cstdint>

#include "vandik_config/app_context.hpp"

namespace vandik::config {

namespace {

constexpr std::uint32_t kSide = 32;

// Shades of red from the top-left to the bottom-right corner; the three pixels at each corner
// are transparent so the square reads as slightly rounded. scripts/make-icons.py draws the same.
constexpr std::array<std::uint8_t, kSide * kSide * 4> make_icon() {
  std::array<std::uint8_t, kSide * kSide * 4> rgba{};
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::uint32_t dx = x < kSide / 2 ? x : kSide - 1 - x;
      const std::uint32_t dy = y < kSide / 2 ? y : kSide - 1 - y;
      const bool corner = dx + dy <= 1;
      const std::uint32_t shade = (x + y) * 4;  // 0 .. 248
      std::uint8_t* p = &rgba[(y * kSide + x) * 4];
      p[0] = static_cast<std::uint8_t>(250 - shade / 3);
      p[1] = static_cast<std::uint8_t>(60 - shade / 5);
      p[2] = static_cast<std::uint8_t>(60 - shade / 5);
      p[3] = corner ? 0 : 255;
    }
  }
  return rgba;
}

constexpr auto kIcon = make_icon();

}  // namespace

shell::WindowIcon window_icon() { return shell::WindowIcon{kIcon, kSide, kSide}; }

}  // namespace vandik::config
