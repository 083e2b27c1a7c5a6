// Our own reader of Windows bitmaps: file header, then a core (12-byte) or an info header
// (40 bytes and the longer V4/V5 forms); uncompressed 1, 4 and 8 bits with a colour table,
// 16 bits (5-5-5 or bit fields), 24 bits, 32 bits (BGRx or bit fields; the fourth byte is not
// read as alpha). Every offset and size is checked against the data before it is read.

#include <bit>

#include "platform/image/image_readers.h"

namespace platform::image_detail {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

// Little-endian reads of two and four bytes; the top byte is widened first so that shifting it by
// 24 stays in unsigned range.
std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Packs a fully opaque 0xAARRGGBB pixel; each channel is cut to its low 8 bits.
std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r & 255u) << 16 | (g & 255u) << 8 | (b & 255u); }

// A channel of a bit-field pixel scaled to 0..255.
unsigned channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  // Moves the field down to bit 0 and rescales its maximum to 255 with rounding: mask 0x7C00 gives
  // shift 10 and a maximum of 31, so a field value of 16 becomes (16*255 + 15) / 31 = 132 and 31
  // becomes 255.
  const int shift = std::countr_zero(mask);
  const std::uint32_t bits = mask >> shift;
  const std::uint32_t v = (value & mask) >> shift;
  return static_cast<unsigned>((static_cast<std::uint64_t>(v) * 255 + bits / 2) / bits);
}

}  // namespace

ImageInfo read_bmp(std::span<const std::uint8_t> b, const ImageRules& rules, Image* pixels) {
  // The 14-byte file header plus the smallest (12-byte core) header must be present before any
  // field is read.
  if (b.size() < 14 + 12) image_damaged("BMP", "the headers are cut short");
  const std::uint32_t pixel_offset = le32(&b[10]);
  const std::uint32_t header_size = le32(&b[14]);
  if (header_size != 12 && header_size < 40) image_damaged("BMP", "unknown header size");
  // The first check leaves at least 26 bytes, so size - 14 cannot wrap.
  if (header_size > b.size() - 14) image_damaged("BMP", "the headers are cut short");
  const std::uint8_t* h = &b[14];

  std::int64_t width, height;
  unsigned bits;
  std::uint32_t compression = kRgb, colors_used = 0;
  std::size_t palette_entry = 4;
  if (header_size == 12) {
    width = le16(h + 4);
    // The core header holds 16-bit sizes; only the height is signed, because a negative height
    // marks rows stored top to bottom.
    height = static_cast<std::int16_t>(le16(h + 6));
    bits = le16(h + 10);
    palette_entry = 3;
  } else {
    width = static_cast<std::int32_t>(le32(h + 4));
    height = static_cast<std::int32_t>(le32(h + 8));
    bits = le16(h + 14);
    compression = le32(h + 16);
    colors_used = le32(h + 32);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  check_image_size("BMP", width, height, rules);
  if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32)))
    image_damaged("BMP", "compressed bitmaps are not read");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    image_damaged("BMP", "unknown number of bits per pixel");

  std::size_t after_header = 14 + header_size;
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  // These are the masks used without bit fields: 5-5-5 for 16 bits and BGRx for 32 bits.
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == kBitFields) {
    // The masks follow a 40-byte header, or sit inside the longer headers at the same place.
    if (b.size() < 14 + 40 + 12) image_damaged("BMP", "the bit fields are cut short");
    for (int i = 0; i < 3; ++i) masks[i] = le32(&b[14 + 40 + 4 * i]);
    // Only after a 40-byte header do the masks take extra bytes ahead of the colour table; the
    // longer headers already include them.
    if (header_size == 40) after_header += 12;
  }

  std::uint32_t palette[256] = {};
  if (bits <= 8) {
    const std::size_t max_entries = std::size_t{1} << bits;
    // A count of 0, or one above the depth's limit, means the full table: 4 bits with colors_used
    // 0 reads 16 entries, and 8 bits with 300 reads 256.
    const std::size_t entries = colors_used == 0 || colors_used > max_entries ? max_entries : colors_used;
    if (after_header + entries * palette_entry > b.size()) image_damaged("BMP", "the colour table is cut short");
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = &b[after_header + i * palette_entry];
      palette[i] = opaque(e[2], e[1], e[0]);
    }
  }

  // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, rounded up to 96, which
  // gives 12 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  // Comparing pixel_offset first keeps size - pixel_offset from wrapping; the whole pixel area is
  // checked even when only the information is asked for.
  if (pixel_offset > b.size() || stride * static_cast<std::size_t>(height) > b.size() - pixel_offset)
    image_damaged("BMP", "the pixel rows are cut short");
  const ImageInfo info{ImageFormat::Bmp, static_cast<int>(width), static_cast<int>(height)};
  if (pixels == nullptr) return info;

  pixels->width = info.width;
  pixels->height = info.height;
  pixels->pixels.assign(static_cast<std::size_t>(info.width) * info.height, 0);
  for (int y = 0; y < info.height; ++y) {
    // Bottom-up files store the last row first, so output row 0 comes from the final stored row.
    const int source_row = top_down ? y : info.height - 1 - y;
    const std::uint8_t* row = &b[pixel_offset + static_cast<std::size_t>(source_row) * stride];
    std::uint32_t* out = pixels->pixels.data() + static_cast<std::size_t>(y) * info.width;
    for (int x = 0; x < info.width; ++x) {
      switch (bits) {
        // The leftmost pixel sits in the byte's high bit: x = 10 reads byte 1 shifted right by 5.
        // With 4 bits, an even x takes the high nibble.
        case 1: out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: out[x] = palette[row[x]]; break;
        case 16: {
          const std::uint32_t v = le16(row + x * 2);
          out[x] = opaque(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
          break;
        }
        case 24: out[x] = opaque(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
        default: {
          const std::uint32_t v = le32(row + x * 4);
          out[x] = opaque(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
          break;
        }
      }
    }
  }
  return info;
}

}  // namespace platform::image_detail
