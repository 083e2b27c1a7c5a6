// Seal pictures drawn for a table of seals, kept under ${PROJECT_BINARY_DIR}/artifacts/
// seal_pictures/ for people to look at, and checked by their pixels: the failure band, the text
// line inside its box, the name overlay inside the stamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/codepage/codepage.h"
#include "seal/image/draw_seal_image.h"
#include "seal/image/drawing_params.h"
#include "seal/image/image_codec.h"
#include "seal/records/picture_blocks.h"
#include "testkit/report/picture_samples.h"

namespace seal::image {
namespace {

enum class Frame { Ring, Square };

// A stamp picture: a red ring (an ellipse filling the picture) or a red square frame, on a
// transparent background, as PNG.
std::vector<std::uint8_t> stamp_png(int w, int h, Frame frame) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool ink;
      if (frame == Frame::Ring) {
        const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        const double d = dx * dx + dy * dy;
        ink = d <= 0.98 && d >= 0.86;
      } else {
        ink = x < 5 || y < 5 || x >= w - 5 || y >= h - 5;
      }
      rgba.insert(rgba.end(), {0xD8, 0x1E, 0x1E, std::uint8_t(ink ? 255 : 0)});
    }
  const std::string png = testkit::encode_png_rgba(w, h, rgba);
  return {png.begin(), png.end()};
}

struct SealSpec {
  int width, height;
  Frame frame;
  std::string params;   // drawing parameters; empty: none
  std::string cn;       // owner's common name (UTF-8)
  bool name_flag = true;
};

std::unique_ptr<SealRecord> make_seal(const SealSpec& spec) {
  auto seal = std::make_unique<SealRecord>();
  std::memset(seal.get(), 0, sizeof(SealRecord));
  seal->version = 1;
  std::strcpy(seal->seal_id, "S1");
  const auto picture = stamp_png(spec.width, spec.height, spec.frame);
  std::memcpy(seal->picture, picture.data(), picture.size());
  seal->picture_length = static_cast<std::int32_t>(picture.size());
  seal->picture_kind = 3;
  seal->picture_flags = spec.name_flag ? 0x10 : 0;
  records::clear_picture_blocks();
  if (!spec.params.empty()) {
    seal->picture_params[0] = records::store_picture_block(
        0, {reinterpret_cast<const std::uint8_t*>(spec.params.data()), spec.params.size()});
    seal->picture_params[1] = static_cast<std::int32_t>(spec.params.size());
  }
  const std::string owner = platform::utf8_to_gbk("C=CN, O=演示财政局, CN=" + spec.cn);
  std::memcpy(seal->owner_name, owner.data(), owner.size());
  seal->owner_name_length = static_cast<std::int32_t>(owner.size());
  return seal;
}

std::filesystem::path artifacts_dir() {
  const char* root = std::getenv("PROJECT_BINARY_DIR");
  std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "artifacts" / "seal_pictures";
  std::filesystem::create_directories(dir);
  return dir;
}

RasterImage draw(const SealRecord& seal, bool valid, const std::string& text_utf8, int mode = 0,
                 const TextBox* box = nullptr, const std::string& keep_as = "") {
  const SealPicture picture = draw_seal_picture(seal, valid, platform::utf8_to_gbk(text_utf8), mode, box,
                                                platform::utf8_to_gbk("宋体"), kSealRedColorRef);
  EXPECT_EQ(picture.code, 0);
  if (!keep_as.empty()) {
    std::ofstream(artifacts_dir() / (keep_as + ".gif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.gif.data()), static_cast<std::streamsize>(picture.gif.size()));
  }
  auto image = decode_image(picture.gif);
  EXPECT_TRUE(image.has_value());
  return image ? std::move(*image) : RasterImage{};
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom inclusive
  bool empty() const { return right < 0; }
};

Box difference(const RasterImage& a, const RasterImage& b) {
  Box box;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
  return box;
}

bool row_is_black(const RasterImage& image, int y) {
  for (int x = 0; x < image.width; ++x)
    if (image.at(x, y) != 0) return false;
  return true;
}

enum class Overlay { None, Arc, Columns };

struct PictureCase {
  const char* name;
  SealSpec seal;
  Overlay overlay;
  int offset;  // the overlay's HO = VO (plus SD)
};

TEST(DrawSealImage, PicturesForATableOfSeals) {
  const PictureCase cases[] = {
      {"round_circle_name", {160, 160, Frame::Ring, "ST=0", "张三财务专用章"}, Overlay::Arc, 0},
      {"round_offsets_name", {170, 170, Frame::Ring, "VO=10,HO=10,ST=0,FS=16,LR=240", "北京市财政局国库支付中心"}, Overlay::Arc, 10},
      {"oval_name", {240, 160, Frame::Ring, "ST=0,FS=18", "演示单位财务专用章"}, Overlay::Arc, 0},
      {"square_two_columns_filler", {120, 120, Frame::Square, "ST=1", "王小明"}, Overlay::Columns, 0},
      {"square_split_columns", {150, 120, Frame::Square, "ST=1", "国库||支付中心||专用"}, Overlay::Columns, 0},
      {"square_three_columns", {150, 110, Frame::Square, "ST=1", "演示财政局预算处"}, Overlay::Columns, 0},
      {"round_shrunk_to_columns", {160, 160, Frame::Ring, "ST=0,SD=30", "李四印"}, Overlay::Columns, 30},
      {"round_style_2_no_name", {160, 160, Frame::Ring, "ST=2", "张三"}, Overlay::None, 0},
      {"round_without_style_no_name", {160, 160, Frame::Ring, "VO=3", "张三"}, Overlay::None, 0},
      {"round_without_flag_no_name", {160, 160, Frame::Ring, "ST=0", "张三", false}, Overlay::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto seal = make_seal(c.seal);
    auto plain_spec = c.seal;
    plain_spec.name_flag = false;
    const auto plain = make_seal(plain_spec);
    const int w = c.seal.width, h = c.seal.height;

    // The date in a box below the centre, as a seal's date box places it (mode 3).
    const TextBox date_box{w / 4, h * 5 / 8, 0, h * 5 / 8 + h / 7};
    const RasterImage bare = draw(*plain, true, "");
    const RasterImage named = draw(*seal, true, "", 0, nullptr, std::string(c.name) + "_no_text");
    const RasterImage valid = draw(*seal, true, "2026-12-12", 3, &date_box, std::string(c.name) + "_valid");
    const RasterImage invalid = draw(*seal, false, "2026-12-12", 3, &date_box, std::string(c.name) + "_invalid");
    ASSERT_EQ(valid.width, w);
    ASSERT_EQ(valid.height, h);

    // The failure band: rows h/2 - 5 .. h/2 + 4 black, the rows around it not.
    for (int y = h / 2 - 5; y < h / 2 + 5; ++y) EXPECT_TRUE(row_is_black(invalid, y)) << "row " << y;
    EXPECT_FALSE(row_is_black(invalid, h / 2 - 6));
    EXPECT_FALSE(row_is_black(invalid, h / 2 + 5));
    EXPECT_FALSE(row_is_black(valid, h / 2));

    // The text line stays inside its box: columns from the box's left to w - left (and the two
    // pixels of the drawing offset), rows from its top to its bottom.
    const Box text = difference(named, valid);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.top, date_box.top);
    EXPECT_LE(text.bottom, date_box.bottom);
    EXPECT_GE(text.left, date_box.left);
    EXPECT_LE(text.right, w - date_box.left + 2);

    // The name overlay stays inside the stamp less its offsets.
    const Box name = difference(bare, named);
    if (c.overlay == Overlay::None) {
      EXPECT_TRUE(name.empty());
      continue;
    }
    ASSERT_FALSE(name.empty());
    EXPECT_GE(name.left, c.offset);
    EXPECT_GE(name.top, c.offset);
    EXPECT_LE(name.right, w - c.offset);
    EXPECT_LE(name.bottom, h - c.offset);
    // Arc names keep to the upper part; columns run down to the lower part.
    if (c.overlay == Overlay::Arc) {
      EXPECT_LT(name.bottom, h * 3 / 4);
      // The name is centred on the apex: as far in from the left as from the right, and its
      // span of more than 180 degrees brings both ends below the centre.
      EXPECT_NEAR(name.left, w - 1 - name.right, 6);
      EXPECT_GT(name.bottom, h / 2);
    } else {
      EXPECT_GT(name.bottom, h * 3 / 4 - c.offset);
    }
  }
}

TEST(DrawSealImage, ShortColumnNameEndsInTheFillerCharacter) {
  // Three characters: right column the first two, left column the third and the filler, so the
  // lower left quarter has ink; two characters leave the filler alone in the left column.
  for (const char* name : {"王小明", "王明"}) {
    SCOPED_TRACE(name);
    const auto seal = make_seal({120, 120, Frame::Square, "ST=1", name});
    auto plain_spec = SealSpec{120, 120, Frame::Square, "ST=1", name, false};
    const Box lower_left = [&] {
      RasterImage a = draw(*make_seal(plain_spec), true, ""), b = draw(*seal, true, "");
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
          if (x >= 60 || y < 60) a.at(x, y) = b.at(x, y);
      return difference(a, b);
    }();
    EXPECT_FALSE(lower_left.empty());
  }
}

TEST(DrawSealImage, WideTextIsCondensedIntoItsBox) {
  const auto seal = make_seal({200, 160, Frame::Ring, "", "x", false});
  const RasterImage bare = draw(*seal, true, "");
  // Mode 3: left 30, right = 200 - 30 (box.right is not used), rows 60 + 5 .. 90 - 5.
  const TextBox box{30, 60, 999, 90};
  const RasterImage text =
      draw(*seal, true, "签章时间 2026-12-12 10:20:30", 3, &box, "condensed_text_mode3");
  const Box ink = difference(bare, text);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, 30);
  EXPECT_LE(ink.right, 200 - 30 + 2);
  EXPECT_GT(ink.right, 200 - 30 - 20);  // condensed to the box, not cut off at its start
  EXPECT_GE(ink.top, 60);
  EXPECT_LE(ink.bottom, 90);
}

TEST(DrawSealImage, StrayDrawingParametersAndUndecodablePicture) {
  const auto seal = make_seal({160, 160, Frame::Ring, "ST=0", "张三"});

  // Drawing parameters whose handle names no block only suppress the overlay.
  auto stray = std::make_unique<SealRecord>(*seal);
  stray->picture_params[0] = 99;
  const SealPicture without_name = draw_seal_picture(*stray, true, "", 0, nullptr, "", kSealRedColorRef);
  EXPECT_EQ(without_name.code, 0);
  stray->picture_flags = 0;
  EXPECT_EQ(without_name.gif, draw_seal_picture(*stray, true, "", 0, nullptr, "", kSealRedColorRef).gif);

  seal->picture[1] = 'X';  // no longer a PNG
  const SealPicture undecodable = draw_seal_picture(*seal, true, "", 0, nullptr, "", kSealRedColorRef);
  EXPECT_EQ(undecodable.code, CSS_ERR_SEAL_FORMAT);
  EXPECT_TRUE(undecodable.gif.empty());
}

TEST(DrawingParams, ItemsReadAsPlainSubstringsWithAtoi) {
  struct Case {
    const char* text;
    int vo, ho;
    std::optional<int> style;
    std::optional<std::string> face;
    int span, shrink;
  };
  const Case cases[] = {
      {"VO=5,HO=-3,ST=1,LR=180,SD=2", 5, -3, 1, std::nullopt, 180, 2},
      {"ST=x,VO= 12px", 12, 0, 0, std::nullopt, 0, 0},
      {"HO=7", 0, 7, std::nullopt, std::nullopt, 0, 0},
      {"FT=KaiTi,ST=0", 0, 0, 0, "KaiTi", 0, 0},
      {"ST=0;FT=KaiTi", 0, 0, 0, std::nullopt, 0, 0},  // no comma after the face: default face
      {"VO=99999999999", 2147483647, 0, std::nullopt, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DrawingParams p = read_drawing_params(c.text);
    EXPECT_EQ(p.vertical_offset, c.vo);
    EXPECT_EQ(p.horizontal_offset, c.ho);
    EXPECT_EQ(p.style, c.style);
    EXPECT_EQ(p.face, c.face);
    EXPECT_EQ(p.arc_span, c.span);
    EXPECT_EQ(p.shrink, c.shrink);
  }
}

TEST(DrawSealImage, OverlayNameIsTheCommonNameUpToItsEnd) {
  const struct {
    const char* owner;
    std::optional<std::string> name;
  } cases[] = {
      {"C=CN, CN=张三 李四, O=x", "张三"},
      {"CN=财务章,O=x", "财务章"},
      {"CN=甲\r\nO=x", "甲"},
      {"O=x, OU=y", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    EXPECT_EQ(overlay_name(platform::utf8_to_gbk(c.owner)), c.name);
  }
}

}  // namespace
}  // namespace seal::image

namespace seal::image {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DrawSealImage, NameTooLongForItsEllipseIsReportedAndLeftOut) {
  // "LR=800" asks for more than the whole ellipse: the measuring walk comes back to its start
  // (one box, the gap stays 0). With the normal font the name still fits and is drawn; with a
  // huge font it does not (a second box) and the picture keeps no name.
  struct Case {
    const char* params;
    std::size_t boxes;
    bool drawn;
  };
  const Case cases[] = {{"ST=0,LR=800", 1, true}, {"ST=0,LR=800,FS=300", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    SealSpec spec{240, 160, Frame::Ring, c.params, "演示单位财务专用章"};
    const auto seal = make_seal(spec);
    spec.name_flag = false;
    const RasterImage bare = draw(*make_seal(spec), true, "");
    ::testing::internal::CaptureStderr();
    const RasterImage named = draw(*seal, true, "");
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(reported, "文字太多，无法放置"), c.boxes) << reported;
    EXPECT_EQ(!difference(bare, named).empty(), c.drawn);
  }
}

}  // namespace
}  // namespace seal::image

namespace seal::image {
namespace {

TEST(DrawSealImage, EveryStampPictureFormatComesBackAsEightBitGif) {
  // A 40 x 30 red-on-white stamp in each format the seal may carry.
  constexpr int w = 40, h = 30;
  std::vector<std::uint8_t> rgba, rgb_bytes, indices;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool ink = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      rgba.insert(rgba.end(), {0xFF, std::uint8_t(ink ? 0 : 0xFF), std::uint8_t(ink ? 0 : 0xFF), 0xFF});
      rgb_bytes.insert(rgb_bytes.end(), {0xFF, std::uint8_t(ink ? 0 : 0xFF), std::uint8_t(ink ? 0 : 0xFF)});
      indices.push_back(ink ? 1 : 0);
    }
  std::string bmp(54 + static_cast<std::size_t>(w) * 3 * h, '\0');
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M', put(2, static_cast<std::uint32_t>(bmp.size())), put(10, 54), put(14, 40), put(18, w),
  put(22, h), bmp[26] = 1, bmp[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        bmp[54 + (static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c] =
            static_cast<char>(rgb_bytes[(static_cast<std::size_t>(y) * w + x) * 3 + (2 - c)]);
  const std::pair<const char*, std::string> pictures[] = {
      {"png", testkit::encode_png_rgba(w, h, rgba)},
      {"jpeg", testkit::encode_jpeg_rgb(w, h, rgb_bytes, 95)},
      {"gif", testkit::encode_gif(w, h, indices, {0xFFFFFF, 0xFF0000})},
      {"bmp", bmp},
  };
  for (const auto& [name, bytes] : pictures) {
    SCOPED_TRACE(name);
    auto seal = std::make_unique<SealRecord>();
    std::memset(seal.get(), 0, sizeof(SealRecord));
    std::memcpy(seal->picture, bytes.data(), bytes.size());
    seal->picture_length = static_cast<std::int32_t>(bytes.size());
    const SealPicture picture = draw_seal_picture(*seal, true, "", 0, nullptr, "", kSealRedColorRef);
    ASSERT_EQ(picture.code, 0);
    ASSERT_GE(picture.gif.size(), 13u);
    EXPECT_EQ(std::string(picture.gif.begin(), picture.gif.begin() + 6), "GIF87a");
    EXPECT_EQ(picture.gif[6] | picture.gif[7] << 8, w);
    EXPECT_EQ(picture.gif[8] | picture.gif[9] << 8, h);
    EXPECT_EQ(picture.gif[10], 0xF7);  // 256-colour global table, 8 bits
    const auto back = decode_image(picture.gif);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at(1, 1), 0xFF0000u);
    EXPECT_EQ(back->at(w / 2, h / 2), 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace seal::image
