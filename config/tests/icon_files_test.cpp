/*
 * Checks the icon files on disk: that each PNG is intact and has the expected size, that the
 * smallest one holds the same pixels as the window icon built into the program, that the ICO
 * contains readable PNGs, and that running the generator script again gives identical bytes. The
 * files are loaded by read_file and mostly go through read_png, which returns nothing for a
 * damaged stream. The icon directory, the Python interpreter and the script path are macros that
 * must be defined when compiling.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/print_row.hpp"
#include "vandik_config/app_context.hpp"

namespace {

using test_support::PrintTo;

// Binary mode keeps the bytes unchanged for the comparisons. A file that cannot be opened gives an
// empty string, which read_png turns into nothing.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads four bytes with the highest first, so 00 00 01 00 gives 256. The caller must make sure
// that at + 4 lies within the string.
std::uint32_t be32(const std::string& s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Png {
  std::uint32_t width = 0, height = 0;
  // The data of the IDAT chunks joined in file order, still compressed.
  std::string idat;
  bool rgba8 = false;
};

// Walks the chunks of a PNG stream, checking every CRC.
std::optional<Png> read_png(const std::string& bytes) {
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Png png;
  std::size_t at = 8;
  // A chunk takes 12 bytes besides its data: length, type and CRC, four each. With fewer left, no
  // further chunk fits and the stream counts as cut off.
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = be32(bytes, at);
    if (at + 12 + length > bytes.size()) return std::nullopt;
    const std::string kind = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    // The CRC covers the type and the data but not the length, so the second call continues from
    // the first one's result.
    const auto crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(kind.data()), 4),
                           reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    if (crc != be32(bytes, at + 8 + length)) return std::nullopt;
    if (kind == "IHDR") {
      png.width = be32(data, 0);
      png.height = be32(data, 4);
      // Byte 8 is the bit depth and byte 9 the colour type; 8 and 6 together mean RGBA with one
      // byte per channel.
      png.rgba8 = data[8] == 8 && data[9] == 6;
    } else if (kind == "IDAT") {
      png.idat += data;
    } else if (kind == "IEND") {
      // The one successful exit, so a file that ends without IEND is rejected.
      return png;
    }
    at += 12 + length;
  }
  return std::nullopt;
}

struct FileCase {
  const char* name;
  std::uint32_t side;
};

class BundleIcon : public testing::TestWithParam<FileCase> {};

TEST_P(BundleIcon, IsAnRgbaPngOfItsSize) {
  const auto png = read_png(read_file(std::filesystem::path(VANDIK_ICON_DIR) / GetParam().name));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, GetParam().side);
  EXPECT_EQ(png->height, GetParam().side);
  EXPECT_TRUE(png->rgba8);
}

INSTANTIATE_TEST_SUITE_P(Table, BundleIcon,
                         testing::Values(FileCase{"32x32.png", 32}, FileCase{"128x128.png", 128},
                                         FileCase{"128x128@2x.png", 256}, FileCase{"icon.png", 512}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(BundleIcon, SmallPngHoldsTheWindowIconPixels) {
  const auto png = read_png(read_file(std::filesystem::path(VANDIK_ICON_DIR) / "32x32.png"));
  ASSERT_TRUE(png.has_value());
  // Each row is one filter byte and 32 * 4 pixel bytes, 129 in all, which makes 4128 for the
  // image.
  std::vector<unsigned char> raw(32 * (1 + 32 * 4));
  uLongf size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(png->idat.data()), png->idat.size()), Z_OK);
  ASSERT_EQ(size, raw.size());
  const shell::WindowIcon icon = vandik::config::window_icon();
  for (std::size_t y = 0; y < 32; ++y) {
    // Filter 0 means the row is stored as plain pixels; with another filter the bytes could not be
    // compared directly. Rows start every 129 bytes here but every 128 in the icon, so row 1
    // compares raw[130] with rgba[128].
    ASSERT_EQ(raw[y * 129], 0) << "filter of row " << y;
    for (std::size_t i = 0; i < 128; ++i) {
      ASSERT_EQ(raw[y * 129 + 1 + i], icon.rgba[y * 128 + i]) << "row " << y << " byte " << i;
    }
  }
}

TEST(BundleIcon, IcoWrapsPngImages) {
  const std::string ico = read_file(std::filesystem::path(VANDIK_ICON_DIR) / "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  const auto* p = reinterpret_cast<const unsigned char*>(ico.data());
  // ICO numbers are little-endian: a reserved 0, type 1 for icons, then the image count, followed
  // by 16 bytes per directory entry.
  EXPECT_EQ(p[0] | p[1] << 8, 0);
  EXPECT_EQ(p[2] | p[3] << 8, 1);
  const int count = p[4] | p[5] << 8;
  ASSERT_GE(count, 1);
  ASSERT_GE(ico.size(), 6u + 16u * count);
  for (int i = 0; i < count; ++i) {
    const unsigned char* entry = p + 6 + 16 * i;
    const std::uint32_t length = entry[8] | entry[9] << 8 | entry[10] << 16 | std::uint32_t{entry[11]} << 24;
    const std::uint32_t offset = entry[12] | entry[13] << 8 | entry[14] << 16 | std::uint32_t{entry[15]} << 24;
    // Widened first so that the sum of two 32-bit values cannot wrap round and pass.
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    const auto png = read_png(ico.substr(offset, length));
    ASSERT_TRUE(png.has_value()) << "image " << i;
    // The width is a single byte, so 256 is stored as 0.
    EXPECT_EQ(png->width, entry[0] == 0 ? 256u : entry[0]);
  }
}

TEST(BundleIcon, GeneratorReproducesTheCommittedFiles) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/vandik-icons-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path out(pattern);
  // The quotes keep paths with spaces in one piece for the shell.
  const std::string command =
      std::string("\"") + VANDIK_PYTHON + "\" \"" + VANDIK_ICON_SCRIPT + "\" --out \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"}) {
    EXPECT_EQ(read_file(out / name), read_file(std::filesystem::path(VANDIK_ICON_DIR) / name)) << name;
  }
  std::filesystem::remove_all(out);
}

}  // namespace
