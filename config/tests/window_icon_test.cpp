/*
 * Checks the size and colours of the window icon built into the program.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "vandik_config/app_context.hpp"

namespace {

TEST(WindowIcon, ThirtyTwoSquareRgba) {
  const shell::WindowIcon icon = vandik::config::window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels of four bytes each.
  EXPECT_EQ(icon.rgba.size(), 4096u);
}

TEST(WindowIcon, RedAndOpaqueButForTheCorners) {
  const shell::WindowIcon icon = vandik::config::window_icon();
  ASSERT_EQ(icon.rgba.size(), 4096u);
  int transparent = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const std::uint8_t* p = &icon.rgba[(y * 32 + x) * 4];
      // Two by two pixels at each corner, 16 in all, of which 12 must be transparent.
      const bool near_corner = (x < 2 || x > 29) && (y < 2 || y > 29);
      if (p[3] == 0) {
        ++transparent;
        EXPECT_TRUE(near_corner) << x << "," << y;
      } else {
        EXPECT_EQ(p[3], 255) << x << "," << y;
      }
      // The colour rules apply to transparent pixels too.
      EXPECT_GT(p[0], p[1]) << x << "," << y;
      EXPECT_GT(p[0], p[2]) << x << "," << y;
      EXPECT_GE(p[0], 128) << x << "," << y;
    }
  }
  EXPECT_EQ(transparent, 12);
}

}  // namespace
