// The returned seal picture: one GIF frame on the fixed palette, through giflib.

#include <gif_lib.h>

#include <memory>

#include "seal/image/image_codec.h"
#include "seal/image/standard_palette.h"

namespace seal::image {
namespace {

int append_to_vector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  // Returning the full length tells giflib that every byte was taken.
  return length;
}

struct MapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_standard_gif(const RasterImage& image) {
  if (!image_size_allowed(image.width, image.height)) return std::nullopt;
  std::vector<std::uint8_t> indices = reduce_to_standard_palette(image);

  GifColorType colors[256];
  const auto& palette = standard_palette();
  for (int i = 0; i < 256; ++i) {
    // Palette entries are 0x00RRGGBB; the shift and the byte cast pick out red, green and blue.
    colors[i].Red = static_cast<GifByteType>(palette[i] >> 16);
    colors[i].Green = static_cast<GifByteType>(palette[i] >> 8);
    colors[i].Blue = static_cast<GifByteType>(palette[i]);
  }
  std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, colors));
  if (!map) return std::nullopt;

  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_to_vector, &error);
  if (gif == nullptr) return std::nullopt;
  // The screen uses 8-bit colour resolution, background index 0 and the global map. The image
  // covers the whole screen, is not interlaced and has no local map.
  bool ok = EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map.get()) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < image.height; ++y) {
    // Rows are written top to bottom, and the loop stops at the first failed line.
    ok = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * image.width, image.width) == GIF_OK;
  }
  // The file is closed on every path, which also frees the handle; a failing close voids an
  // otherwise good result.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace seal::image
