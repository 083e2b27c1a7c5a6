// The codec layer against pictures made by independent encoders (libpng, libjpeg, giflib and the
// BMP writer of testkit/report), and the fixed palette against a plain
// search over all 256 colours.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "seal/image/image_codec.h"
#include "seal/image/standard_palette.h"
#include "testkit/report/picture_samples.h"

namespace seal::image {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

int distance2(std::uint32_t a, std::uint32_t b) {
  const int dr = int((a >> 16) & 255) - int((b >> 16) & 255);
  const int dg = int((a >> 8) & 255) - int((b >> 8) & 255);
  const int db = int(a & 255) - int(b & 255);
  return dr * dr + dg * dg + db * db;
}

TEST(StandardPalette, NearestColourEqualsFullSearch) {
  const auto& palette = standard_palette();
  EXPECT_EQ(std::set<std::uint32_t>(palette.begin(), palette.end()).size(), 256u);
  // Per channel: a grid, and every value next to a decision point (halfway between two
  // neighbouring levels of that channel), where a wrong table would show first.
  std::set<int> channel_values[3];
  for (int shift : {16, 8, 0}) {
    std::set<int>& values = channel_values[shift / 8];
    std::set<int> levels;
    for (std::uint32_t c : palette) levels.insert(int(c >> shift) & 255);
    for (int v = 0; v < 256; v += 8) values.insert(v);
    values.insert(255);
    for (auto a = levels.begin(), b = std::next(a); b != levels.end(); ++a, ++b)
      for (int d = -1; d <= 2; ++d) values.insert(std::clamp((*a + *b) / 2 + d, 0, 255));
  }
  int checked = 0;
  for (int r : channel_values[2])
    for (int g : channel_values[1])
      for (int b : channel_values[0]) {
        const std::uint32_t colour = rgb(r, g, b);
        int best = 0, best_distance = distance2(colour, palette[0]);
        for (int i = 1; i < 256; ++i) {
          const int d = distance2(colour, palette[i]);
          if (d < best_distance) best = i, best_distance = d;
        }
        const int got = nearest_palette_index(colour);
        if (got != best) {
          ADD_FAILURE() << std::hex << "colour " << colour << ": got " << got << " want " << best;
          return;
        }
        ++checked;
      }
  EXPECT_GT(checked, 50000);
}

TEST(StandardPalette, HoldsPaperInkAndSealRedExactly) {
  for (std::uint32_t c : {0x000000u, 0xFFFFFFu, 0xFF0000u}) {
    EXPECT_EQ(standard_palette()[nearest_palette_index(c)], c) << std::hex << c;
  }
}

// A 7 x 5 test picture: distinct colours, one pixel per palette index of the sources.
constexpr int kW = 7, kH = 5;
std::uint32_t sample_pixel(int x, int y) { return rgb(x * 36, y * 60, (x + y) % 2 ? 255 : 0); }
// For the lossy JPEG: the same without the sharp blue checkerboard that chroma subsampling blurs.
std::uint32_t smooth_pixel(int x, int y) { return rgb(x * 20 + 40, y * 30 + 40, 128); }

std::vector<std::uint8_t> bmp(int bits, bool top_down) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels.push_back(bits == 1 ? ((x + y) % 2 ? 0xFFFFFF : 0) : sample_pixel(x, y));
  return bytes(testkit::encode_bmp(kW, kH, bits, top_down, pixels));
}

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> data;
  int tolerance;            // per channel (JPEG is lossy)
  bool checkerboard = false;  // 1-bit: black and white only
  int transparent_x = -1;   // that pixel of row 0 was transparent: white
  std::uint32_t (*pixel)(int, int) = sample_pixel;
};

std::vector<DecodeCase> decode_cases() {
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> rgb_bytes;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint32_t> palette;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t c = sample_pixel(x, y);
      rgba.insert(rgba.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), std::uint8_t(x == 3 && y == 0 ? 0 : 255)});
      const std::uint32_t s = smooth_pixel(x, y);
      rgb_bytes.insert(rgb_bytes.end(), {std::uint8_t(s >> 16), std::uint8_t(s >> 8), std::uint8_t(s)});
      indices.push_back(static_cast<std::uint8_t>(palette.size()));
      palette.push_back(c);
    }
  std::vector<DecodeCase> cases;
  cases.push_back({"png with a transparent pixel", bytes(testkit::encode_png_rgba(kW, kH, rgba)), 0, false, 3});
  cases.push_back({"gif with a transparent index", bytes(testkit::encode_gif(kW, kH, indices, palette, 3)), 0, false, 3});
  cases.push_back({"interlaced gif", bytes(testkit::encode_gif(kW, kH, indices, palette, -1, true)), 0});
  cases.push_back({"jpeg", bytes(testkit::encode_jpeg_rgb(kW, kH, rgb_bytes, 100)), 24, false, -1, smooth_pixel});
  cases.push_back({"bmp 24 bits bottom-up", bmp(24, false), 0});
  cases.push_back({"bmp 32 bits top-down", bmp(32, true), 0});
  cases.push_back({"bmp 8 bits", bmp(8, false), 0});
  cases.push_back({"bmp 1 bit", bmp(1, false), 0, true});
  return cases;
}

TEST(ImageDecode, ReadsEveryFormatPixelForPixel) {
  for (const auto& c : decode_cases()) {
    SCOPED_TRACE(c.name);
    const auto image = decode_image(c.data);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, kW);
    ASSERT_EQ(image->height, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint32_t want = c.checkerboard ? ((x + y) % 2 ? 0xFFFFFF : 0) : c.pixel(x, y);
        if (y == 0 && x == c.transparent_x) want = 0xFFFFFF;
        const std::uint32_t got = image->at(x, y);
        for (int shift : {16, 8, 0}) {
          EXPECT_LE(std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)), c.tolerance)
              << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
        }
      }
  }
}

TEST(ImageDecode, CutShortPictureFailsOrIsWhole) {
  // Every prefix either fails or, when it holds all the pixel data (a PNG without its end
  // chunk, a GIF without its trailer), gives exactly the whole picture; a cut JPEG fails too
  // rather than coming back completed with grey rows.
  for (const auto& c : decode_cases()) {
    SCOPED_TRACE(c.name);
    const auto whole = decode_image(c.data);
    ASSERT_TRUE(whole.has_value());
    for (std::size_t length = 0; length < c.data.size(); ++length) {
      const auto image = decode_image(std::span(c.data).first(length));
      if (image) {
        EXPECT_EQ(image->pixels, whole->pixels) << "prefix of " << length << " bytes";
      }
    }
  }
}

void put_be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(ImageDecode, RefusesDimensionsBeyondTheLimitsBeforeAllocating) {
  // A tiny PNG whose header claims 30000 x 30000 (header CRC fixed up).
  std::vector<std::uint8_t> png = bytes(testkit::encode_png_rgba(1, 1, {0, 0, 0, 255}));
  put_be32(png, 16, 30000);
  put_be32(png, 20, 30000);
  put_be32(png, 29, static_cast<std::uint32_t>(crc32(0, &png[12], 17)));
  std::vector<std::uint8_t> bmp_big = bmp(24, false);
  for (int i = 0; i < 4; ++i) bmp_big[18 + i] = bmp_big[22 + i] = (i == 2 ? 1 : 0);  // 65536 x 65536
  std::vector<std::uint8_t> gif = bytes(testkit::encode_gif(1, 1, {0}, {0, 0xFFFFFF}));
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;  // screen 65535 x 65535
  for (const auto* data : {&png, &bmp_big, &gif}) {
    EXPECT_FALSE(decode_image(*data).has_value());
  }
  EXPECT_FALSE(decode_image(std::vector<std::uint8_t>{'B', 'M'}).has_value());
  EXPECT_FALSE(decode_image(std::vector<std::uint8_t>{'x', 'y', 'z'}).has_value());
}

TEST(GifEncode, OneEightBitFrameOfNearestPaletteColours) {
  std::mt19937 random(7);
  RasterImage image(33, 17, 0);
  for (auto& p : image.pixels) p = random() & 0xFFFFFF;
  const auto gif = encode_standard_gif(image);
  ASSERT_TRUE(gif.has_value());
  ASSERT_GT(gif->size(), 13u + 768u);
  EXPECT_EQ(std::string(gif->begin(), gif->begin() + 6), "GIF87a");
  EXPECT_EQ((*gif)[10], 0xF7);  // global colour table of 256 entries, 8 bits of colour resolution
  EXPECT_EQ((*gif)[13 + 768], 0x2C);  // straight to the one image, no extensions
  EXPECT_EQ(gif->back(), 0x3B);
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t entry = rgb((*gif)[13 + i * 3], (*gif)[14 + i * 3], (*gif)[15 + i * 3]);
    ASSERT_EQ(entry, standard_palette()[i]) << i;
  }
  const auto back = decode_image(*gif);
  ASSERT_TRUE(back.has_value());
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_EQ(back->pixels[i], standard_palette()[nearest_palette_index(image.pixels[i])]) << i;
  }
}

}  // namespace
}  // namespace seal::image
