// GIF through giflib's record calls, read from memory up to the first image, so that the image's
// own size is checked before its pixels are allocated (a small screen may announce a huge image).

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/image/image_readers.h"

namespace platform::image_detail {
namespace {

// Reading position within the caller's bytes, handed to giflib as user data.
struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // Copies at most what is left: a negative request counts as 0, and once offset reaches the end
  // every read returns 0, so giflib sees a short read instead of bytes past the data.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)),
                                              source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

[[noreturn]] void gif_damaged(int code) {
  // giflib answers null for codes it has no text for (a read may fail without setting one).
  const char* text = GifErrorString(code);
  image_damaged("GIF", text ? text : "the data ends early or is malformed");
}

}  // namespace

ImageInfo read_gif(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels) {
  GifSource source{bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read_gif_bytes, &error);
  if (!gif) gif_damaged(error);
  // Frees giflib's state on every exit, including the throws from gif_damaged further down.
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};
  // The screen size is checked and returned as the picture's size; when only the information is
  // asked for, nothing past the screen descriptor is read.
  check_image_size("GIF", gif->SWidth, gif->SHeight, rules);
  const ImageInfo info{ImageFormat::Gif, gif->SWidth, gif->SHeight};
  if (pixels == nullptr) return info;

  int transparent = NO_TRANSPARENT_COLOR;
  // Walks the records up to the first image descriptor. A graphics control extension before it
  // sets the transparent index, and a later one replaces an earlier one.
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) gif_damaged(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) throw Error(ErrorKind::Format, "GIF picture holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) gif_damaged(gif->Error);
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
      // Every sub-block of the extension must be consumed before the next record type can be read;
      // the loop ends when giflib hands back a null block.
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) gif_damaged(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) gif_damaged(D_GIF_ERR_WRONG_RECORD);
    break;
  }
  if (DGifGetImageDesc(gif) != GIF_OK) gif_damaged(gif->Error);
  const GifImageDesc desc = gif->Image;
  // The image may be larger than the screen, so its own size is checked before the raster is
  // allocated.
  check_image_size("GIF", desc.Width, desc.Height, rules);
  // A local colour table takes precedence over the global one.
  const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!colors) throw Error(ErrorKind::Format, "GIF picture has no colour table");

  std::vector<GifPixelType> raster(static_cast<std::size_t>(desc.Width) * desc.Height);
  auto read_row = [&](int y) {
    if (DGifGetLine(gif, raster.data() + static_cast<std::size_t>(y) * desc.Width, desc.Width) != GIF_OK)
      gif_damaged(gif->Error);
  };
  if (desc.Interlace) {
    // Interlaced rows arrive in four passes: every eighth row from 0, every eighth from 4, every
    // fourth from 2, then every second from 1. For height 5 the order is 0, 4, 2, 1, 3, and each
    // row is stored at its own position.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) read_row(y);
  } else {
    for (int y = 0; y < desc.Height; ++y) read_row(y);
  }

  pixels->width = info.width;
  pixels->height = info.height;
  pixels->pixels.assign(static_cast<std::size_t>(info.width) * info.height, 0);  // outside the image: transparent
  for (int y = 0; y < desc.Height; ++y) {
    // The image sits at Left/Top on the screen; pixels that fall outside the screen are dropped.
    const int py = desc.Top + y;
    if (py < 0 || py >= info.height) continue;
    for (int x = 0; x < desc.Width; ++x) {
      const int px = desc.Left + x;
      if (px < 0 || px >= info.width) continue;
      const int index = raster[static_cast<std::size_t>(y) * desc.Width + x];
      // The transparent index, and any index past the colour table, leaves the pixel at 0.
      if (index == transparent || index >= colors->ColorCount) continue;
      const GifColorType& c = colors->Colors[index];
      pixels->pixels[static_cast<std::size_t>(py) * info.width + px] =
          0xFF000000u | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
    }
  }
  return info;
}

}  // namespace platform::image_detail
