// The decoder against pictures made by independent encoders (libpng, libjpeg, giflib and a BMP
// writer in testkit/report): pixels, the header reader, the size rules and cut-short data.

#include "platform/image/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "testkit/report/picture_samples.h"

namespace platform {
namespace {

using ::testing::HasSubstr;

constexpr int kW = 7, kH = 5;
std::uint32_t sample_rgb(int x, int y) {
  return static_cast<std::uint32_t>(x * 36) << 16 | static_cast<std::uint32_t>(y * 60) << 8 | ((x + y) % 2 ? 255 : 0);
}
// For the lossy JPEG: no sharp checkerboard for chroma subsampling to blur.
std::uint32_t smooth_rgb(int x, int y) { return static_cast<std::uint32_t>(x * 20 + 40) << 16 | (y * 30 + 40) << 8 | 128; }

struct Sample {
  const char* name;
  std::string bytes;
  ImageFormat format;
  int tolerance = 0;                    // per channel (JPEG is lossy)
  std::uint32_t (*rgb)(int, int) = sample_rgb;
  int transparent_x = -1;               // that pixel of row 0 has alpha 0
  std::uint32_t half_alpha_rgb = 0;     // PNG: pixel (0, 1) has alpha 128 and this colour
};

std::vector<Sample> samples() {
  std::vector<std::uint8_t> rgba, rgb, indices;
  std::vector<std::uint32_t> pixels, palette;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t c = sample_rgb(x, y);
      const std::uint8_t alpha = (x == 3 && y == 0) ? 0 : (x == 0 && y == 1) ? 128 : 255;
      rgba.insert(rgba.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), alpha});
      const std::uint32_t s = smooth_rgb(x, y);
      rgb.insert(rgb.end(), {std::uint8_t(s >> 16), std::uint8_t(s >> 8), std::uint8_t(s)});
      indices.push_back(static_cast<std::uint8_t>(palette.size()));
      palette.push_back(c);
      pixels.push_back(c);
    }
  std::vector<std::uint32_t> two_colours;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) two_colours.push_back((x + y) % 2 ? 0xFFFFFF : 0);
  std::vector<Sample> out;
  out.push_back({"png with alpha", testkit::encode_png_rgba(kW, kH, rgba), ImageFormat::Png, 0, sample_rgb, 3,
                 sample_rgb(0, 1)});
  out.push_back({"gif with a transparent index", testkit::encode_gif(kW, kH, indices, palette, 3), ImageFormat::Gif, 0,
                 sample_rgb, 3});
  out.push_back({"interlaced gif", testkit::encode_gif(kW, kH, indices, palette, -1, true), ImageFormat::Gif});
  out.push_back({"jpeg", testkit::encode_jpeg_rgb(kW, kH, rgb, 100), ImageFormat::Jpeg, 24, smooth_rgb});
  out.push_back({"bmp 24 bits bottom-up", testkit::encode_bmp(kW, kH, 24, false, pixels), ImageFormat::Bmp});
  out.push_back({"bmp 32 bits top-down", testkit::encode_bmp(kW, kH, 32, true, pixels), ImageFormat::Bmp});
  out.push_back({"bmp 8 bits", testkit::encode_bmp(kW, kH, 8, false, pixels), ImageFormat::Bmp});
  out.push_back({"bmp 1 bit", testkit::encode_bmp(kW, kH, 1, false, two_colours), ImageFormat::Bmp, 0,
                 [](int x, int y) -> std::uint32_t { return (x + y) % 2 ? 0xFFFFFF : 0; }});
  return out;
}

TEST(ImageDecode, EveryFormatToStraightRgbaWithItsHeaderInfo) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    const ImageInfo info = read_image_info(image_bytes(s.bytes));
    EXPECT_EQ(info.format, s.format);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    const Image image = decode_image(image_bytes(s.bytes));
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(kW * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t got = image.pixels[static_cast<std::size_t>(y) * kW + x];
        std::uint32_t alpha = 255;
        if (y == 0 && x == s.transparent_x) alpha = 0;
        if (s.half_alpha_rgb && y == 1 && x == 0) alpha = 128;
        EXPECT_EQ(got >> 24, alpha) << x << "," << y;
        if (alpha == 0) continue;  // a transparent pixel's colour is the format's business
        const std::uint32_t want = s.rgb(x, y);
        for (int shift : {16, 8, 0})
          EXPECT_LE(std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)), s.tolerance)
              << x << "," << y << std::hex << " got " << got << " want " << want;
      }
  }
}

TEST(ImageDecode, CmykJpegIsReadAsInk) {
  // Magenta + yellow = red on the left, cyan + magenta = blue on the right.
  std::vector<std::uint8_t> ink;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ink.insert(ink.end(), {static_cast<std::uint8_t>(x < 8 ? 0 : 255), 255, static_cast<std::uint8_t>(x < 8 ? 255 : 0), 0});
  const Image image = decode_image(image_bytes(testkit::encode_jpeg_cmyk(16, 16, ink)));
  const std::uint32_t left = image.pixels[8 * 16 + 2], right = image.pixels[8 * 16 + 13];
  EXPECT_EQ(left >> 24, 0xFFu);
  EXPECT_GT(left >> 16 & 0xFF, 230u);
  EXPECT_LT(left & 0xFF, 30u);
  EXPECT_GT(right & 0xFF, 230u);
  EXPECT_LT(right >> 16 & 0xFF, 30u);
}

// Every prefix of a valid picture fails with a format error or, when it holds all the pixel data
// (a PNG without its end chunk, a GIF without its trailer), gives exactly the whole picture; the
// header reader never claims a size the decoder then contradicts.
TEST(ImageDecode, EveryPrefixFailsCleanlyOrIsWhole) {
  std::vector<Sample> all = samples();
  all.push_back({"seal gif", testkit::seal_gif("测试", 40), ImageFormat::Gif});
  all.push_back({"jpeg 24 x 24", testkit::encode_jpeg_rgb(24, 24, std::vector<std::uint8_t>(24 * 24 * 3, 90)),
                 ImageFormat::Jpeg});
  for (const Sample& s : all) {
    SCOPED_TRACE(s.name);
    const Image whole = decode_image(image_bytes(s.bytes));
    for (std::size_t n = 0; n < s.bytes.size(); ++n) {
      const auto prefix = image_bytes(std::string_view(s.bytes).substr(0, n));
      try {
        const Image cut = decode_image(prefix);
        EXPECT_TRUE(cut.width == whole.width && cut.height == whole.height && cut.pixels == whole.pixels)
            << "a prefix of " << n << " of " << s.bytes.size() << " bytes decoded to a different picture";
      } catch (const Error& e) {
        ASSERT_EQ(e.kind(), ErrorKind::Format) << e.what();
      }
      try {
        const ImageInfo info = read_image_info(prefix);
        EXPECT_TRUE(info.width == whole.width && info.height == whole.height) << "prefix of " << n;
      } catch (const Error& e) {
        ASSERT_EQ(e.kind(), ErrorKind::Format) << e.what();
      }
    }
  }
}

void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Sizes are refused from the header, before any pixel memory: a few bytes announcing gigabytes
// fail at once, under the default rules and under a caller's own.
TEST(ImageDecode, RulesAreCheckedFromTheHeader) {
  std::string png = testkit::encode_png_rgba(1, 1, {0, 0, 0, 255});
  put_be32(png, 16, 100000);
  put_be32(png, 20, 100000);
  put_be32(png, 29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  std::string bmp = testkit::encode_bmp(1, 1, 24, false, {0});
  bmp[20] = bmp[24] = 1;  // 65537 x 65537
  std::string gif_screen = testkit::encode_gif(2, 2, {1, 1, 1, 1}, {0, 0xFF0000});
  gif_screen[6] = gif_screen[7] = gif_screen[8] = gif_screen[9] = '\xFF';
  std::string gif_image = testkit::encode_gif(2, 2, {1, 1, 1, 1}, {0, 0xFF0000});
  ASSERT_EQ(gif_image[19], ',');  // image descriptor after the 13-byte header and 2 colours
  gif_image[24] = gif_image[26] = '\x20';
  gif_image[25] = gif_image[27] = '\x4E';  // 20000 x 20000 inside a 2 x 2 screen
  const std::string small_bmp = testkit::encode_bmp(kW, kH, 24, false, std::vector<std::uint32_t>(kW * kH, 0));

  struct Case {
    const char* name;
    std::string bytes;
    ImageRules rules;
    ErrorKind kind;
    const char* message;
    bool info_refuses = true;  // the header alone shows the fault
  };
  const ImageRules defaults;
  const Case cases[] = {
      {"png header 100000 x 100000", png, defaults, ErrorKind::Limit, "PNG picture is too large (100000x100000 pixels)"},
      {"bmp header 65537 x 65537", bmp, defaults, ErrorKind::Limit, "BMP picture is too large (65537x65537 pixels)"},
      {"gif screen 65535 x 65535", gif_screen, defaults, ErrorKind::Limit, "GIF picture is too large (65535x65535"},
      {"gif image larger than its screen", gif_image, defaults, ErrorKind::Limit,
       "GIF picture is too large (20000x20000 pixels)", false},
      {"a side above the caller's limit", small_bmp, ImageRules{6, 1000, true}, ErrorKind::Limit, "too large (7x5"},
      {"more pixels than the caller's limit", small_bmp, ImageRules{100, 34, true}, ErrorKind::Limit, "too large"},
      {"bmp when the caller reads no bmp", small_bmp, ImageRules{8192, 1 << 24, false}, ErrorKind::Format,
       "picture data is not a GIF, PNG or JPEG image"},
      {"empty", "", defaults, ErrorKind::Format, "picture data is empty"},
      {"text", "R0lGODlh is base64 text, not a picture", defaults, ErrorKind::Format,
       "picture data is not a GIF, PNG, JPEG or BMP image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool info : {true, false}) {
      if (info && !c.info_refuses) continue;
      try {
        if (info) read_image_info(image_bytes(c.bytes), c.rules);
        else decode_image(image_bytes(c.bytes), c.rules);
        ADD_FAILURE() << (info ? "info read" : "decoded");
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_THAT(e.what(), HasSubstr(c.message));
      }
    }
  }
}

}  // namespace
}  // namespace platform
