#pragma once
// Small pictures made on the spot for tests: GIF, PNG and JPEG encodings of given pixels, and a
// round red seal picture like the ones seal verification returns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// GIF of palette indices (width * height), palette entries 0xRRGGBB; `transparent` is the
// transparent index or -1. Interlaced when asked.
std::string encode_gif(int width, int height, const std::vector<uint8_t>& indices,
                       const std::vector<uint32_t>& palette, int transparent = -1, bool interlaced = false);

// PNG of straight (not premultiplied) RGBA pixels, 4 bytes each.
std::string encode_png_rgba(int width, int height, const std::vector<uint8_t>& rgba);

// Baseline JPEG of RGB pixels, 3 bytes each; quality 1..100.
std::string encode_jpeg_rgb(int width, int height, const std::vector<uint8_t>& rgb, int quality = 90);

// CMYK JPEG as print shops write it (Adobe convention: each stored channel is 255 - ink), from
// ink values, 4 bytes per pixel (C, M, Y, K).
std::string encode_jpeg_cmyk(int width, int height, const std::vector<uint8_t>& ink, int quality = 95);

// Uncompressed BMP (40-byte info header) of 0xRRGGBB pixels, `bits` 1, 8, 24 or 32 per pixel,
// bottom-up or top-down. 1 and 8 bits: the colour table holds the pixels' distinct colours in
// order of first appearance (at most 2 or 256). 32 bits: the fourth byte is 0xAB, not an alpha.
std::string encode_bmp(int width, int height, int bits, bool top_down, const std::vector<uint32_t>& pixels);

// A round seal picture (GIF with transparency, `size` pixels square): a red ring, a star and
// the caption, as seal verification returns it.
std::string seal_gif(std::string_view caption, int size = 160);

// The red of seal pictures, 0xRRGGBB.
inline constexpr uint32_t kSealRed = 0xD81E1E;

}  // namespace testkit
