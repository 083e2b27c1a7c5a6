#pragma once
// Turns painted pages into what hosts and files need: screen pixels, PNG bytes and PDF bytes.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/report/page_painter.h"

typedef struct _cairo_surface cairo_surface_t;

namespace report_engine {

// Screen resolution the zoom factor 1.0 stands for.
inline constexpr double kScreenDpi = 96.0;

// One rendered page: opaque pixels, 4 bytes each in memory order B, G, R, unused (Cairo's
// RGB24), rows `stride` bytes apart.
struct RasterPage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bytes;

  // The pixel at (x, y) as 0xRRGGBB.
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = bytes.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

// Renders one page on white at 96 dpi times `zoom` (0.1 to 8). Throws platform::Error(Argument)
// for a zoom outside that range and Error(Limit) when the raster would exceed 400 megapixels.
RasterPage render_raster(const PageContent& content, size_t page_index, double zoom);

// PNG (8-bit RGB, no alpha) of a rendered page, compressed with a fast zlib setting: pages are
// mostly white and compress well even so, at a fraction of the default level's time.
std::string encode_png(const RasterPage& page);

// A PDF document being written page by page (export and print jobs). Page sizes follow each
// page's template, so pages of different templates may share one document. Each page's content
// goes out when the page is added; fonts (subsets of the glyphs used) and the document's
// tables follow at finish(), and a picture shown on many pages is written once.
class PdfWriter {
 public:
  // Receives the document's bytes as they are made; may throw, and the writer then fails the
  // add_page() or finish() that produced them with that error.
  using Sink = std::function<void(const char* data, size_t size)>;

  PdfWriter();  // keeps the bytes; finish() returns them
  explicit PdfWriter(Sink sink);  // hands the bytes to `sink`; finish() returns ""
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void add_page(const PageContent& content, size_t page_index);
  int page_count() const { return pages_; }
  // Ends the document and returns its bytes; the writer accepts no pages afterwards.
  std::string finish();

 private:
  static unsigned write_to_sink(void* closure, const unsigned char* data, unsigned int length);
  void rethrow_sink_error();

  std::string bytes_;
  Sink sink_;
  std::exception_ptr sink_error_;
  bool discarding_ = false;
  cairo_surface_t* surface_ = nullptr;
  int pages_ = 0;
  bool finished_ = false;
};

}  // namespace report_engine
