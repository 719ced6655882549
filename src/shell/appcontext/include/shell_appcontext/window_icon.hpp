#pragma once
// The default window icon as raw pixels.

#include <cstdint>
#include <span>

namespace shell {

// Rows top to bottom, 4 bytes per pixel (R, G, B, A), no header: rgba.size() == width * height * 4.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // static storage
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace shell
