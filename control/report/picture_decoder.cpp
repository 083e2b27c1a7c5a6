#include "control/report/picture_decoder.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "platform/base/error.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

void check_size(const char* format, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    throw Error(ErrorKind::Format, std::string(format) + " picture has no pixels (" + std::to_string(width) + "x" +
                                       std::to_string(height) + ")");
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
    throw Error(ErrorKind::Limit, std::string(format) + " picture is too large (" + std::to_string(width) + "x" +
                                      std::to_string(height) + " pixels)");
}

uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---- GIF (giflib) ----

struct GifSource {
  std::string_view bytes;
  size_t offset = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(wanted), src->bytes.size() - src->offset);
  std::memcpy(out, src->bytes.data() + src->offset, n);
  src->offset += n;
  return static_cast<int>(n);
}

// giflib answers null for codes it has no text for (DGifSlurp may fail without setting one).
std::string gif_problem(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "the data ends early or is malformed";
}

[[noreturn]] void gif_damaged(int code) {
  throw Error(ErrorKind::Format, "GIF picture is damaged: " + gif_problem(code));
}

// Reads records up to the first image with giflib's record calls, so that the image's own size
// is checked before its pixels are allocated (a small screen may announce a huge image).
Picture decode_gif(std::string_view bytes) {
  GifSource source{bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read_gif_bytes, &error);
  if (!gif) gif_damaged(error);
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};
  check_size("GIF", gif->SWidth, gif->SHeight);

  int transparent = NO_TRANSPARENT_COLOR;
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) gif_damaged(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) throw Error(ErrorKind::Format, "GIF picture holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) gif_damaged(gif->Error);
      GraphicsControlBlock gcb;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) gif_damaged(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) gif_damaged(D_GIF_ERR_WRONG_RECORD);
    break;
  }
  if (DGifGetImageDesc(gif) != GIF_OK) gif_damaged(gif->Error);
  const GifImageDesc desc = gif->Image;
  check_size("GIF", desc.Width, desc.Height);
  const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!colors) throw Error(ErrorKind::Format, "GIF picture has no colour table");

  std::vector<GifPixelType> raster(static_cast<size_t>(desc.Width) * desc.Height);
  auto read_row = [&](int y) {
    if (DGifGetLine(gif, raster.data() + static_cast<size_t>(y) * desc.Width, desc.Width) != GIF_OK)
      gif_damaged(gif->Error);
  };
  if (desc.Interlace) {
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) read_row(y);
  } else {
    for (int y = 0; y < desc.Height; ++y) read_row(y);
  }

  Picture pic;
  pic.width = gif->SWidth;
  pic.height = gif->SHeight;
  pic.pixels.assign(static_cast<size_t>(pic.width) * pic.height, 0);  // outside the image: transparent
  for (int y = 0; y < desc.Height; ++y) {
    int py = desc.Top + y;
    if (py < 0 || py >= pic.height) continue;
    for (int x = 0; x < desc.Width; ++x) {
      int px = desc.Left + x;
      if (px < 0 || px >= pic.width) continue;
      int index = raster[static_cast<size_t>(y) * desc.Width + x];
      if (index == transparent || index >= colors->ColorCount) continue;
      const GifColorType& c = colors->Colors[index];
      pic.pixels[static_cast<size_t>(py) * pic.width + px] = premultiplied(c.Red, c.Green, c.Blue, 255);
    }
  }
  return pic;
}

// ---- PNG (libpng simplified API) ----

Picture decode_png(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw Error(ErrorKind::Format, std::string("PNG picture is damaged: ") + image.message);
  struct Freer {
    png_image* image;
    ~Freer() { png_image_free(image); }
  } freer{&image};
  check_size("PNG", image.width, image.height);
  image.format = PNG_FORMAT_BGRA;
  Picture pic;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
  if (!png_image_finish_read(&image, nullptr, pic.pixels.data(), 0, nullptr))
    throw Error(ErrorKind::Format, std::string("PNG picture is damaged: ") + image.message);
  for (uint32_t& p : pic.pixels) {
    const auto* bgra = reinterpret_cast<const uint8_t*>(&p);
    p = premultiplied(bgra[2], bgra[1], bgra[0], bgra[3]);
  }
  return pic;
}

// ---- JPEG (libjpeg) ----

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// libjpeg reports damaged or truncated data as warnings and goes on with grey filler; a
// picture that is not what was stored must fail instead, so warnings end decoding too.
void jpeg_warning(j_common_ptr info, int level) {
  if (level < 0) jpeg_fail(info);
}

// Runs the libjpeg calls; only plain data lives in this frame, so the longjmp of the error
// handler skips no destructor. Returns false with err->message set on failure.
bool run_jpeg(jpeg_decompress_struct* info, JpegError* err, std::string_view bytes, Picture* pic,
              std::string* size_problem) {
  info->err = jpeg_std_error(&err->manager);
  err->manager.error_exit = jpeg_fail;
  err->manager.emit_message = jpeg_warning;
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  if (info->image_width == 0 || info->image_height == 0 || info->image_width > kMaxPictureSide ||
      info->image_height > kMaxPictureSide ||
      static_cast<int64_t>(info->image_width) * info->image_height > kMaxPicturePixels) {
    *size_problem = std::to_string(info->image_width) + "x" + std::to_string(info->image_height);
    return true;
  }
  jpeg_start_decompress(info);
  pic->width = static_cast<int>(info->output_width);
  pic->height = static_cast<int>(info->output_height);
  pic->pixels.resize(static_cast<size_t>(pic->width) * pic->height);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pic->pixels.data() + static_cast<size_t>(info->output_scanline) * pic->width);
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  if (cmyk) {
    // Adobe writes CMYK JPEG inverted: each stored channel is 255 - ink.
    for (uint32_t& p : pic->pixels) {
      const auto* c = reinterpret_cast<const uint8_t*>(&p);
      uint32_t k = c[3];
      p = premultiplied(c[0] * k / 255, c[1] * k / 255, c[2] * k / 255, 255);
    }
  } else {
    for (uint32_t& p : pic->pixels) p |= 0xFF000000u;
  }
  return true;
}

Picture decode_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info;
  JpegError err;
  Picture pic;
  std::string size_problem;
  bool ok = run_jpeg(&info, &err, bytes, &pic, &size_problem);
  jpeg_destroy_decompress(&info);
  if (!ok) throw Error(ErrorKind::Format, std::string("JPEG picture is damaged: ") + err.message);
  if (!size_problem.empty())
    throw Error(ErrorKind::Limit, "JPEG picture is too large or empty (" + size_problem + " pixels)");
  return pic;
}

}  // namespace

Picture decode_picture(std::string_view bytes) {
  static std::atomic<uint64_t> next_id{1};
  Picture picture;
  if (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") picture = decode_gif(bytes);
  else if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") picture = decode_png(bytes);
  else if (bytes.substr(0, 3) == "\xFF\xD8\xFF") picture = decode_jpeg(bytes);
  else if (bytes.empty()) throw Error(ErrorKind::Format, "picture data is empty");
  else throw Error(ErrorKind::Format, "picture data is not a GIF, PNG or JPEG image");
  picture.id = next_id++;
  return picture;
}

std::shared_ptr<const Picture> decode_shared_picture(std::string_view bytes) {
  constexpr size_t kRemembered = 8;
  static std::mutex mutex;
  static std::deque<std::pair<std::string, std::shared_ptr<const Picture>>> recent;  // newest first
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
      if (it->first == bytes) {
        auto found = *it;
        recent.erase(it);
        recent.push_front(found);
        return found.second;
      }
    }
  }
  auto picture = std::make_shared<const Picture>(decode_picture(bytes));
  std::lock_guard<std::mutex> lock(mutex);
  recent.emplace_front(std::string(bytes), picture);
  if (recent.size() > kRemembered) recent.pop_back();
  return picture;
}

}  // namespace report_engine
