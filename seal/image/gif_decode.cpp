// GIF through giflib, read from memory. The first frame is placed on the logical screen; its
// transparent index (from the frame's graphics control block) leaves the white paper showing.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "seal/image/image_formats.h"

namespace seal::image::formats {
namespace {

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // Clamps the request to the bytes left, so a read near the end copies only what remains and
  // returns the short count; a negative request reads nothing.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)),
                                              reader->bytes.size() - reader->offset);
  std::memcpy(out, reader->bytes.data() + reader->offset, n);
  reader->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // Closing frees what giflib allocated for the file, including the slurped frames; the error
    // code is not looked at.
    DGifCloseFile(gif, &error);
  }
};

}  // namespace

std::optional<RasterImage> decode_gif(std::span<const std::uint8_t> bytes) {
  MemoryReader reader{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_from_memory, &error));
  if (!gif) return std::nullopt;
  // The logical screen size is checked before DGifSlurp allocates any frame raster.
  if (!image_size_allowed(gif->SWidth, gif->SHeight)) return std::nullopt;
  // DGifSlurp checks every frame's size against the screen and de-interlaces.
  if (DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) return std::nullopt;
  const SavedImage& frame = gif->SavedImages[0];
  // A frame's own colour map takes precedence over the global one.
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  if (map == nullptr || frame.RasterBits == nullptr) return std::nullopt;
  GraphicsControlBlock control{};
  // Preset so that a frame without a graphics control block has no transparent index.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif.get(), 0, &control);

  // The screen starts white, so the parts the first frame does not cover stay the colour of the
  // paper.
  RasterImage out(gif->SWidth, gif->SHeight, 0xFFFFFF);
  const GifImageDesc& d = frame.ImageDesc;
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      const int sx = d.Left + x;
      const int sy = d.Top + y;
      // Pixels of a frame that reach past the logical screen are clipped.
      if (sx < 0 || sy < 0 || sx >= out.width || sy >= out.height) continue;
      const int index = frame.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
      // Transparent indices and indices beyond the colour map both leave the white paper showing.
      if (index == control.TransparentColor || index >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[index];
      out.at(sx, sy) = rgb(c.Red, c.Green, c.Blue);
    }
  }
  return out;
}

}  // namespace seal::image::formats
