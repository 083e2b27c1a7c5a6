#include "control/report/picture_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/base/error.h"
#include "testkit/report/picture_samples.h"

namespace report_engine {
namespace {

using ::testing::HasSubstr;

uint32_t at(const Picture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; }

// 4x3 pixels: left half red, right half blue, bottom-right pixel transparent (where the format
// has transparency).
std::vector<uint8_t> gif_indices() { return {1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 0}; }

std::vector<uint8_t> rgba_pixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      bool red = x < 2;
      uint8_t alpha = (x == 3 && y == 2) ? 0 : (x == 0 && y == 0) ? 128 : 255;
      rgba.insert(rgba.end(), {static_cast<uint8_t>(red ? 255 : 0), 0, static_cast<uint8_t>(red ? 0 : 255), alpha});
    }
  return rgba;
}

TEST(PictureDecoder, DecodesEachFormatToPremultipliedPixels) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) rgb.insert(rgb.end(), {static_cast<uint8_t>(x < 8 ? 255 : 0), 0, static_cast<uint8_t>(x < 8 ? 0 : 255)});
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<std::tuple<int, int, uint32_t>> expected;  // exact pixels (lossless formats)
  } cases[] = {
      {"gif", testkit::encode_gif(4, 3, gif_indices(), {0, 0xFF0000, 0x0000FF}, 0), 4, 3,
       {{0, 0, 0xFFFF0000}, {3, 0, 0xFF0000FF}, {3, 2, 0x00000000}}},
      {"interlaced gif", testkit::encode_gif(4, 3, gif_indices(), {0, 0xFF0000, 0x0000FF}, 0, true), 4, 3,
       {{1, 2, 0xFFFF0000}, {2, 1, 0xFF0000FF}, {3, 2, 0x00000000}}},
      {"gif without transparency", testkit::encode_gif(4, 3, gif_indices(), {0x00FF00, 0xFF0000, 0x0000FF}), 4, 3,
       {{3, 2, 0xFF00FF00}}},
      {"png", testkit::encode_png_rgba(4, 3, rgba_pixels()), 4, 3,
       {{0, 0, 0x80800000}, {1, 0, 0xFFFF0000}, {3, 1, 0xFF0000FF}, {3, 2, 0x00000000}}},
      {"jpeg", testkit::encode_jpeg_rgb(16, 16, rgb), 16, 16, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = decode_picture(c.bytes);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    ASSERT_EQ(p.pixels.size(), static_cast<size_t>(c.width) * c.height);
    for (auto [x, y, argb] : c.expected) EXPECT_EQ(at(p, x, y), argb) << x << "," << y;
  }
  // JPEG is lossy: colours near the stored ones (left red, right blue), fully opaque; the same
  // for CMYK ink (magenta + yellow = red, cyan + magenta = blue).
  std::vector<uint8_t> ink;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ink.insert(ink.end(), {static_cast<uint8_t>(x < 8 ? 0 : 255), 255, static_cast<uint8_t>(x < 8 ? 255 : 0), 0});
  for (const std::string& bytes : {cases[4].bytes, testkit::encode_jpeg_cmyk(16, 16, ink)}) {
    Picture jpeg = decode_picture(bytes);
    ASSERT_EQ(jpeg.width, 16);
    uint32_t left = at(jpeg, 2, 8), right = at(jpeg, 13, 8);
    EXPECT_EQ(left >> 24, 0xFFu);
    EXPECT_GT(left >> 16 & 0xFF, 230u);
    EXPECT_LT(left & 0xFF, 30u);
    EXPECT_GT(right & 0xFF, 230u);
    EXPECT_LT(right >> 16 & 0xFF, 30u);
  }
}

// A cut-off picture either fails with a format error or, when only trailing bytes after the
// pixel data are missing (a PNG's end chunk), gives the complete picture: never a partial one.
TEST(PictureDecoder, EveryTruncatedPictureFailsCleanlyOrIsWhole) {
  std::vector<uint8_t> rgb(24 * 24 * 3, 90);
  const std::pair<const char*, std::string> samples[] = {
      {"gif", testkit::seal_gif("测试", 40)},
      {"png", testkit::encode_png_rgba(4, 3, rgba_pixels())},
      {"jpeg", testkit::encode_jpeg_rgb(24, 24, rgb)},
  };
  for (const auto& [name, bytes] : samples) {
    SCOPED_TRACE(name);
    const Picture whole = decode_picture(bytes);
    for (size_t n = 0; n < bytes.size(); ++n) {
      try {
        Picture cut = decode_picture(std::string_view(bytes).substr(0, n));
        EXPECT_TRUE(cut.width == whole.width && cut.height == whole.height && cut.pixels == whole.pixels)
            << "a prefix of " << n << " of " << bytes.size() << " bytes decoded to a different picture";
      } catch (const platform::Error& e) {
        EXPECT_EQ(e.kind(), platform::ErrorKind::Format) << e.what();
      }
    }
  }
}

TEST(PictureDecoder, RejectsOtherDataAndOversizedPictures) {
  struct Case {
    const char* name;
    std::string bytes;
    platform::ErrorKind kind;
    const char* message;
  };
  std::vector<Case> cases = {
      {"empty", "", platform::ErrorKind::Format, "picture data is empty"},
      {"text", "R0lGODlh this is base64 text, not bytes", platform::ErrorKind::Format,
       "picture data is not a GIF, PNG or JPEG image"},
      {"bmp", "BM\x36\x00\x00\x00", platform::ErrorKind::Format, "not a GIF, PNG or JPEG"},
  };
  // A GIF whose screen claims 65535 x 65535 pixels.
  std::string gif = testkit::encode_gif(2, 2, {1, 1, 1, 1}, {0, 0xFF0000});
  gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
  cases.push_back({"huge gif", gif, platform::ErrorKind::Limit, "GIF picture is too large (65535x65535 pixels)"});
  // A GIF with a 2 x 2 screen whose image announces 20000 x 20000 pixels.
  std::string big_image = testkit::encode_gif(2, 2, {1, 1, 1, 1}, {0, 0xFF0000});
  ASSERT_EQ(big_image[19], ',');  // image descriptor after the 13-byte header and 2 colours
  big_image[24] = big_image[26] = '\x20';
  big_image[25] = big_image[27] = '\x4E';
  cases.push_back({"gif image larger than its screen", big_image, platform::ErrorKind::Limit,
                   "GIF picture is too large (20000x20000 pixels)"});
  // A PNG whose header (with a correct checksum) claims 100000 x 100000 pixels.
  std::string png = testkit::encode_png_rgba(1, 1, {0, 0, 0, 255});
  const unsigned char huge[] = {0x00, 0x01, 0x86, 0xA0};
  png.replace(16, 4, reinterpret_cast<const char*>(huge), 4);
  png.replace(20, 4, reinterpret_cast<const char*>(huge), 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  cases.push_back({"huge png", png, platform::ErrorKind::Limit, "PNG picture is too large"});
  std::string bad_png = testkit::encode_png_rgba(2, 2, std::vector<uint8_t>(16, 200));
  bad_png[bad_png.find("IDAT") + 6] ^= 0x55;  // inside the compressed pixels: the chunk checksum fails
  cases.push_back({"damaged png", bad_png, platform::ErrorKind::Format, "PNG picture is damaged"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_picture(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace report_engine
