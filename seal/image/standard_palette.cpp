/*
 * Builds at compile time the 8 by 8 by 4 level palette and three channel tables whose entries are
 * the nearest level already multiplied to its place in the index. nearest_palette_index ORs the
 * three lookups, and reduce_to_standard_palette applies that to every pixel in order.
 */
#include "seal/image/standard_palette.h"

namespace seal::image {
namespace {

constexpr int kRedLevels = 8;
constexpr int kGreenLevels = 8;
constexpr int kBlueLevels = 4;
static_assert(kRedLevels * kGreenLevels * kBlueLevels == 256);

constexpr unsigned level_value(int level, int levels) {
  // Rounds level * 255 / (levels - 1) to the nearest integer: level 1 of 8 gives (255 + 3) / 7 =
  // 36, and level 1 of 4 gives 256 / 3 = 85.
  return static_cast<unsigned>((level * 255 + (levels - 1) / 2) / (levels - 1));
}

// For every channel value, the nearest level, pre-shifted to its place in the index.
struct ChannelTables {
  std::array<std::uint8_t, 256> red{}, green{}, blue{};
};

constexpr std::uint8_t nearest_level(unsigned value, int levels) {
  int best = 0;
  // Starts above the largest possible distance, 255, so level 0 is always taken first.
  unsigned best_distance = 256;
  for (int level = 0; level < levels; ++level) {
    const unsigned v = level_value(level, levels);
    const unsigned d = v > value ? v - value : value - v;
    if (d < best_distance) {  // strict: a tie keeps the lower level
      best = level;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

constexpr ChannelTables make_tables() {
  ChannelTables t;
  for (unsigned v = 0; v < 256; ++v) {
    // Red steps by 32 and green by 4, while green tops out at 28 and blue at 3, so the three parts
    // never overlap and OR adds them: 0xFF0000 maps to 7 * 32 = 224, whose palette entry is
    // 0xFF0000.
    t.red[v] = static_cast<std::uint8_t>(nearest_level(v, kRedLevels) * (kGreenLevels * kBlueLevels));
    t.green[v] = static_cast<std::uint8_t>(nearest_level(v, kGreenLevels) * kBlueLevels);
    t.blue[v] = nearest_level(v, kBlueLevels);
  }
  return t;
}

constexpr ChannelTables kTables = make_tables();

constexpr std::array<std::uint32_t, 256> make_palette() {
  std::array<std::uint32_t, 256> palette{};
  for (int r = 0; r < kRedLevels; ++r)
    for (int g = 0; g < kGreenLevels; ++g)
      for (int b = 0; b < kBlueLevels; ++b)
        palette[static_cast<std::size_t>(r * kGreenLevels * kBlueLevels + g * kBlueLevels + b)] =
            level_value(r, kRedLevels) << 16 | level_value(g, kGreenLevels) << 8 | level_value(b, kBlueLevels);
  return palette;
}

constexpr std::array<std::uint32_t, 256> kPalette = make_palette();

}  // namespace

const std::array<std::uint32_t, 256>& standard_palette() { return kPalette; }

std::uint8_t nearest_palette_index(std::uint32_t pixel) {
  return static_cast<std::uint8_t>(kTables.red[(pixel >> 16) & 255] | kTables.green[(pixel >> 8) & 255] |
                                   kTables.blue[pixel & 255]);
}

std::vector<std::uint8_t> reduce_to_standard_palette(const RasterImage& image) {
  std::vector<std::uint8_t> indices(image.pixels.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = nearest_palette_index(image.pixels[i]);
  return indices;
}

}  // namespace seal::image
