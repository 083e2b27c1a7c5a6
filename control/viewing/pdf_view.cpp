/*
 * Drives mupdf for the PDF panel. OpenPdfFile builds a fresh context, document and first page, and
 * swaps them into the panel only once all of them succeeded, so a failed open leaves the old file
 * showing. Page moves go through load_page, which replaces FPage_ and the page box but not the
 * panel's size. SetzoomFactor and OpenPdfFile recompute the rectangle through size_and_place, and
 * render draws FPage_ into a pixmap of exactly that size. FCtx_, FDoc_ and FPage_ are released
 * together by ClosePdfFile, which the destructor calls.
 */
#include "control/viewing/pdf_view.h"

#include <mupdf/fitz.h>

#include <cmath>
#include <cstring>

#include "platform/base/error.h"

namespace vellum::viewing {

namespace {

constexpr size_t kStoreLimit = 268435456;  // 256 MiB of cached resources per document

// Rounds to the nearest whole number, halves to even (the default floating-point rounding).
double round_even(double v) { return std::nearbyint(v); }

// Wraps the error mupdf is handling in a Format error; call it from inside an fz_catch block so
// that fz_caught_message has a message to give.
[[noreturn]] void raise_mupdf(fz_context* ctx, const std::string& what) {
  throw platform::Error(platform::ErrorKind::Format, what + ": " + fz_caught_message(ctx));
}

}  // namespace

TPdfView::TPdfView(int parent_width, int parent_height)
    : parent_width_(parent_width), parent_height_(parent_height) {}

TPdfView::~TPdfView() { ClosePdfFile(); }

void TPdfView::OpenPdfFile(const std::string& file_name) {
  // Each open gets its own context, capped at kStoreLimit, so a failure can drop everything it
  // made without touching the context in use.
  fz_context* ctx = fz_new_context(nullptr, nullptr, kStoreLimit);
  if (ctx == nullptr) throw platform::Error(platform::ErrorKind::System, "the PDF renderer cannot start");
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  int count = 0;
  fz_rect box{};
  // fz_try rests on setjmp/longjmp, so fz_var keeps these locals valid in fz_catch after fz_try
  // has changed them.
  fz_var(doc);
  fz_var(page);
  fz_var(count);
  fz_var(box);
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, file_name.c_str());
    count = fz_count_pages(ctx, doc);
    // A zero-page document loads no page here; the check after the try block turns that into its
    // own error.
    if (count > 0) {
      page = fz_load_page(ctx, doc, 0);
      box = fz_bound_page(ctx, page);
    }
  }
  // The message is built before the context is dropped, since fz_caught_message reads from that
  // context; page and doc may still be null here, and mupdf's drop functions accept null.
  fz_catch(ctx) {
    std::string message = std::string("the PDF file \"") + file_name + "\" cannot be opened: " + fz_caught_message(ctx);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    throw platform::Error(platform::ErrorKind::Format, message);
  }
  // No page was loaded, so only the document and the context need dropping.
  if (count <= 0) {
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    throw platform::Error(platform::ErrorKind::Format, "the PDF file \"" + file_name + "\" has no pages");
  }
  // Only now is the old file released, because every failure above has already thrown with the
  // panel untouched; the zoom goes back to 100 on each open.
  ClosePdfFile();
  FCtx_ = ctx;
  FDoc_ = doc;
  FPage_ = page;
  FpageBox_ = {box.x0, box.y0, box.x1, box.y1};
  FPageNo_ = 0;
  FPageCount_ = count;
  FPdfFile_ = file_name;
  FZoomFactor_ = 100;
  size_and_place();
}

// The null check makes a second call, or a call before any open, do nothing; FPdfFile_, the page
// box and the zoom are left as they were.
void TPdfView::ClosePdfFile() {
  if (FCtx_ == nullptr) return;
  fz_drop_page(FCtx_, FPage_);
  fz_drop_document(FCtx_, FDoc_);
  fz_drop_context(FCtx_);
  FCtx_ = nullptr;
  FDoc_ = nullptr;
  FPage_ = nullptr;
  FPageCount_ = 0;
  FPageNo_ = 0;
}

// !(percent > 0) also catches NaN, which compares false, and isfinite rejects infinity; the zoom
// can be set before any file is open.
void TPdfView::SetzoomFactor(double percent) {
  if (!(percent > 0) || !std::isfinite(percent)) {
    throw platform::Error(platform::ErrorKind::Argument, "a zoom must be a positive percentage");
  }
  FZoomFactor_ = percent;
  size_and_place();
}

void TPdfView::FirstPage() { load_page(0); }
// PreviousPage and NextPage stop at the ends without loading; with no file FPageCount_ is 0, so
// NextPage's bound is -1 and it does nothing.
void TPdfView::PreviousPage() {
  if (FPageNo_ > 0) load_page(FPageNo_ - 1);
}
void TPdfView::NextPage() {
  if (FPageNo_ < FPageCount_ - 1) load_page(FPageNo_ + 1);
}
// With no file this asks for index -1, which load_page ignores.
void TPdfView::LastPage() { load_page(FPageCount_ - 1); }

// The new page is loaded before the old one is dropped, so a failed load keeps the current page
// and its number; the size is not recomputed, so every page shows at the rectangle set at the last
// open or zoom.
void TPdfView::load_page(int index) {
  if (FDoc_ == nullptr || index < 0) return;
  fz_page* page = nullptr;
  fz_rect box{};
  fz_var(page);
  fz_var(box);
  fz_try(FCtx_) {
    page = fz_load_page(FCtx_, FDoc_, index);
    box = fz_bound_page(FCtx_, page);
  }
  fz_catch(FCtx_) {
    fz_drop_page(FCtx_, page);
    raise_mupdf(FCtx_, "page " + std::to_string(index + 1) + " of \"" + FPdfFile_ + "\" cannot be loaded");
  }
  fz_drop_page(FCtx_, FPage_);
  FPage_ = page;
  FPageNo_ = index;
  FpageBox_ = {box.x0, box.y0, box.x1, box.y1};
}

// Page width and height are rounded to whole points before zooming, and the zoomed size and
// offsets are rounded again. At 50 percent in 1000 x 700: 595 gives 297.5, then 298 wide, and left
// is (1000 - 297.5) / 2 = 351.25, then 351. 842 gives 421 high and top 139.5, then 140. At 100
// percent, 842 exceeds 700, so top is clamped to 0.
void TPdfView::size_and_place() {
  double width = round_even(FpageBox_.x1 - FpageBox_.x0) * FZoomFactor_ / 100;
  double height = round_even(FpageBox_.y1 - FpageBox_.y0) * FZoomFactor_ / 100;
  double left = (parent_width_ - width) / 2;
  double top = (parent_height_ - height) / 2;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  left_ = static_cast<int>(round_even(left));
  top_ = static_cast<int>(round_even(top));
  width_ = static_cast<int>(round_even(width));
  height_ = static_cast<int>(round_even(height));
}

// No page, or a panel zero pixels in either direction, gives an empty picture.
RgbPicture TPdfView::render() const {
  RgbPicture out;
  if (FPage_ == nullptr || width_ <= 0 || height_ <= 0) return out;
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  fz_var(pix);
  fz_var(dev);
  float scale = static_cast<float>(FZoomFactor_ / 100);
  fz_try(FCtx_) {
    // The pixmap carries alpha, so each pixel is four bytes; filling it with 255 gives opaque
    // white paper before the page is drawn on it at the zoom scale.
    pix = fz_new_pixmap(FCtx_, fz_device_rgb(FCtx_), width_, height_, nullptr, 1);
    fz_clear_pixmap_with_value(FCtx_, pix, 255);
    dev = fz_new_draw_device(FCtx_, fz_identity, pix);
    fz_run_page(FCtx_, FPage_, dev, fz_scale(scale, scale), nullptr);
    fz_close_device(FCtx_, dev);
  }
  // fz_always drops the device on success and on failure alike; on failure the pixmap is dropped
  // too before the error is thrown.
  fz_always(FCtx_) { fz_drop_device(FCtx_, dev); }
  fz_catch(FCtx_) {
    fz_drop_pixmap(FCtx_, pix);
    raise_mupdf(FCtx_, "page " + std::to_string(FPageNo_ + 1) + " of \"" + FPdfFile_ + "\" cannot be drawn");
  }
  out.width = width_;
  out.height = height_;
  // Rows are read through the stride into a packed buffer of three bytes a pixel.
  out.rgb.resize(static_cast<size_t>(width_) * height_ * 3);
  const unsigned char* samples = fz_pixmap_samples(FCtx_, pix);
  ptrdiff_t stride = fz_pixmap_stride(FCtx_, pix);
  for (int y = 0; y < height_; ++y) {
    const unsigned char* row = samples + y * stride;
    uint8_t* dst = out.rgb.data() + static_cast<size_t>(y) * width_ * 3;
    for (int x = 0; x < width_; ++x) {  // red, green, blue, alpha: alpha dropped
      dst[x * 3] = row[x * 4];
      dst[x * 3 + 1] = row[x * 4 + 1];
      dst[x * 3 + 2] = row[x * 4 + 2];
    }
  }
  fz_drop_pixmap(FCtx_, pix);
  return out;
}

}  // namespace vellum::viewing
