/*
 * Renders painted pages to three outputs: a white-backed RGB24 raster, PNG bytes made from that
 * raster with libpng writing into a std::string, and a PDF built page by page on a Cairo PDF
 * stream surface. All three draw through paint_page with user space scaled to millimetres; only
 * the surface and the scale differ. Cairo and libpng failures become platform::Error(Library). A
 * PDF sink's own exception is stored inside Cairo's write callback, then rethrown after the call
 * that caused it, ahead of Cairo's status.
 */
#include "control/report/page_output.h"

#include <csetjmp>
#include <cstring>

#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include "platform/base/error.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

// Turns any Cairo failure status into Error(Library), with Cairo's own message after `what`.
void check_cairo(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw Error(ErrorKind::Library, std::string(what) + ": " + cairo_status_to_string(status));
}

// libpng write callback: the io pointer is the std::string set in encode_png, so the PNG grows in
// memory.
void append_png(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Output goes to memory, so there is nothing to flush.
void flush_png(png_structp) {}

// libpng error callback: stores the message in the string given as error pointer, then jumps back
// to the setjmp in write_png_rows, which then returns false.
void png_fail(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// Warnings are ignored; only errors stop the write.
void png_quiet(png_structp, png_const_charp) {}

// Keeps only plain data in the frame that setjmp guards, so png_longjmp skips no destructor.
bool write_png_rows(png_structp png, png_infop info, const RasterPage& page, std::vector<png_bytep>& rows) {
  // A libpng error returns here a second time with a non-zero value, and the caller drops the
  // partial output.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
  // zlib level 1 with the "up" filter: repeated rows become zero runs and white stays white;
  // a page costs little more than writing it uncompressed, at a tenth of that size.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_set_bgr(png);                          // memory order is B, G, R
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // and the fourth byte is dropped
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

// Millimetres to PDF points (1/72 inch): a 210 mm wide page is 595.3 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

}  // namespace

RasterPage render_raster(const PageContent& content, size_t page_index, double zoom) {
  if (!(zoom >= 0.1 && zoom <= 8.0))
    throw Error(ErrorKind::Argument, "zoom " + std::to_string(zoom) + " is outside 0.1 to 8");
  // At zoom 1 this is 3.78 px/mm, so a 210 × 297 mm page gives 793.7 × 1122.5, rounded below to
  // 794 × 1123 pixels.
  double px_per_mm = kScreenDpi / 25.4 * zoom;
  double w = content.tpl.page.width_mm * px_per_mm, h = content.tpl.page.height_mm * px_per_mm;
  if (w * h > 400e6) throw Error(ErrorKind::Limit, "the page raster would exceed 400 megapixels");
  RasterPage page;
  // Rounded to nearest and at least one pixel, so a tiny page never gives an empty surface.
  page.width = std::max(1, static_cast<int>(w + 0.5));
  page.height = std::max(1, static_cast<int>(h + 0.5));
  page.stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, page.width);
  page.bytes.assign(static_cast<size_t>(page.stride) * page.height, 0xFF);  // white
  // The surface draws straight into page.bytes, which stay owned by the returned RasterPage.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(page.bytes.data(), CAIRO_FORMAT_RGB24, page.width,
                                                                 page.height, page.stride);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, px_per_mm, px_per_mm);
  // The status is read before the context is destroyed, and thrown only after both Cairo objects
  // are released.
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  try {
    paint_page(cr, content, page_index);
    cairo_surface_flush(surface);
    status = cairo_status(cr);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  check_cairo(status, "drawing the page failed");
  return page;
}

std::string encode_png(const RasterPage& page) {
  std::string out;
  std::string error;
  // The error string is the error pointer that png_fail writes into, so the message thrown below
  // can quote libpng.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_fail, png_quiet);
  if (!png) throw Error(ErrorKind::Library, "libpng could not start a PNG image");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw Error(ErrorKind::Library, "libpng could not start a PNG image");
  }
  png_set_write_fn(png, &out, append_png, flush_png);
  // One pointer per row into the raster; libpng takes non-const row pointers but only reads them
  // when writing.
  std::vector<png_bytep> rows(static_cast<size_t>(page.height));
  for (int y = 0; y < page.height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(page.bytes.data() + static_cast<size_t>(y) * page.stride);
  bool ok = write_png_rows(png, info, page, rows);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw Error(ErrorKind::Library, "writing the PNG image failed: " + error);
  return out;
}

PdfWriter::PdfWriter() : PdfWriter(Sink()) {}

// Cairo's write callback gets `this` as closure, so the writer must keep one address, and copying
// is deleted. The size given at creation is replaced by each page's own size in add_page.
PdfWriter::PdfWriter(Sink sink) : sink_(std::move(sink)) {
  surface_ = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        return static_cast<cairo_status_t>(write_to_sink(closure, data, length));
      },
      this, 595, 842);
  cairo_status_t status = cairo_surface_status(surface_);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    // A sink exception raised while starting takes precedence over Cairo's generic status.
    rethrow_sink_error();
    check_cairo(status, "starting the PDF document failed");
  }
}

unsigned PdfWriter::write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PdfWriter*>(closure);
  // Once a sink has failed, or while the destructor runs, every further write is refused, so Cairo
  // stops producing output.
  if (self->sink_error_ || self->discarding_) return CAIRO_STATUS_WRITE_ERROR;
  // Without a sink the bytes collect in bytes_ for finish() to return.
  if (!self->sink_) {
    self->bytes_.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }
  try {
    self->sink_(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    // Cairo stops writing on this status; the caller sees the sink's own error.
    self->sink_error_ = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

void PdfWriter::rethrow_sink_error() {
  if (sink_error_) std::rethrow_exception(sink_error_);
}

PdfWriter::~PdfWriter() {
  // An unfinished document is dropped: Cairo's own finishing writes nothing more to the sink.
  discarding_ = true;
  if (surface_) cairo_surface_destroy(surface_);
}

void PdfWriter::add_page(const PageContent& content, size_t page_index) {
  if (finished_) throw Error(ErrorKind::Argument, "the PDF document is already finished");
  // The size is set before the context is made, so each page gets its own template's dimensions.
  cairo_pdf_surface_set_size(surface_, content.tpl.page.width_mm * kPointsPerMm,
                             content.tpl.page.height_mm * kPointsPerMm);
  cairo_t* cr = cairo_create(surface_);
  cairo_scale(cr, kPointsPerMm, kPointsPerMm);
  try {
    paint_page(cr, content, page_index);
  } catch (...) {
    cairo_destroy(cr);
    throw;
  }
  // Emits the page; its content reaches the sink here, which is why a sink error is checked right
  // after.
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  rethrow_sink_error();
  check_cairo(status, "drawing the PDF page failed");
  // Counted only once the page was drawn and written without error.
  ++pages_;
}

std::string PdfWriter::finish() {
  if (finished_) throw Error(ErrorKind::Argument, "the PDF document is already finished");
  finished_ = true;
  // Writes the fonts and document tables; the surface is then released whatever the status, so the
  // writer holds no surface after finish.
  cairo_surface_finish(surface_);
  cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  rethrow_sink_error();
  check_cairo(status, "finishing the PDF document failed");
  // Empty when a sink received the bytes.
  return std::move(bytes_);
}

}  // namespace report_engine
