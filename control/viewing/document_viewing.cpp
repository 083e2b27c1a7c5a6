/*
 * Places documents in the control's area and keeps what is shown as an RGB picture in shown_,
 * announcing each change through changed_. previewPdfFile and showFile open a new TPdfView panel,
 * showFile after converting the file to PDF; the panel becomes active_ and its rendered page is
 * copied into shown_. showPDFFile instead hands the file to the external viewer library, whose
 * drawing comes back through viewer_draws into the same shown_ with no active panel. act pages or
 * zooms only the active panel, and png_bytes encodes a picture with cairo.
 */
#include "control/viewing/document_viewing.h"

#include <cairo.h>

#include <cmath>

#include "platform/base/error.h"
#include "platform/codepage/codepage.h"

namespace vellum::viewing {

namespace {

using SumatraInit = intptr_t(intptr_t parent);
using SumatraLoadPDF = int32_t(intptr_t viewer, const char* path);

// This is cairo's PNG stream callback: it appends each chunk to the std::string given as closure
// and never reports an error, so encoding can fail only on cairo's side.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

DocumentViewing::DocumentViewing(common::ControlContext& ctx, int area_width, int area_height)
    : area_width_(area_width), area_height_(area_height) {
  // pnl2_window_ carries this object and viewer_draws; its address is what showPDFFile hands to
  // Sumatra_Init, so the library's drawing calls come back into viewer_draws.
  pnl2_window_ = ViewerWindow{this, area_width, area_height, &DocumentViewing::viewer_draws};
}

DocumentViewing::~DocumentViewing() = default;

void DocumentViewing::set_area_size(int width, int height) {
  area_width_ = width;
  area_height_ = height;
  // The viewer window follows the new size too, so the centring in viewer_draws and newly opened
  // panels use it; panels already open keep the size they were made with.
  pnl2_window_.width = width;
  pnl2_window_.height = height;
}

OfficeConverter& DocumentViewing::converter() {
  if (!converter_) converter_ = std::make_unique<OfficeConverter>();
  return *converter_;
}

void DocumentViewing::show_panel() {
  if (active_ == nullptr) return;
  shown_.picture = active_->render();
  shown_.left = active_->Left();
  shown_.top = active_->Top();
  shown_.page = active_->FPageNo();
  shown_.pages = active_->FPageCount();
  // FZoomFactor is in percent while shown_.zoom is a factor, e.g. 150 becomes 1.5.
  shown_.zoom = active_->FZoomFactor() / 100;
  if (changed_) changed_();
}

void DocumentViewing::open_in_panel(const std::string& pdf_file, double zoom_percent) {
  // Each call makes a new panel and keeps it in panels_, so earlier panels and pointers to them
  // stay valid.
  auto panel = std::make_unique<TPdfView>(area_width_, area_height_);
  panel->OpenPdfFile(pdf_file);  // a file that cannot be shown leaves the area as it was
  // SetzoomFactor is called only for a zoom other than 100, e.g. 50 for a Word file from showFile.
  if (zoom_percent != 100) panel->SetzoomFactor(zoom_percent);
  PdfView_ = panel.get();
  active_ = PdfView_;
  panels_.push_back(std::move(panel));
  show_panel();
}

int32_t DocumentViewing::previewPdfFile(const std::string& fileName) {
  visible_ = Panel::pnl2;
  open_in_panel(fileName, 100);
  return 0;
}

int32_t DocumentViewing::showPDFFile(const std::string& fileName) {
  visible_ = Panel::pnl2;
  if (!PdfViewLibHandle_) {
    // Loading and Sumatra_Init happen only while no library handle is held. Once the library is
    // loaded, a failed or zero init is not retried, and every later call throws "has no viewer".
    PdfViewLibHandle_ = platform::DynLib::try_load("SumatraPDF.dll");
    if (PdfViewLibHandle_ && winPdf_ == 0) {
      if (auto* init = PdfViewLibHandle_->function<SumatraInit>("Sumatra_Init")) {
        winPdf_ = init(reinterpret_cast<intptr_t>(&pnl2_window_));
      }
    }
  }
  if (!PdfViewLibHandle_) {
    throw platform::Error(platform::ErrorKind::System, "the PDF viewer library \"SumatraPDF.dll\" cannot be loaded");
  }
  auto* load = PdfViewLibHandle_->function<SumatraLoadPDF>("Sumatra_LoadPDF");
  if (winPdf_ == 0 || load == nullptr) {
    throw platform::Error(platform::ErrorKind::System, "the PDF viewer library \"SumatraPDF.dll\" has no viewer");
  }
  // With no active panel, act throws until a panel is opened again; the picture now comes only
  // from viewer_draws.
  active_ = nullptr;
  // The library takes a narrow path, so the UTF-8 name is converted to GBK first.
  std::string ansi = platform::utf8_to_gbk(fileName);
  load(winPdf_, ansi.c_str());
  return 0;
}

int32_t DocumentViewing::showFile(const std::string& fileName) {
  visible_ = Panel::pnl3;
  std::filesystem::path pdf = converter().convert_to_pdf(fileName);
  // This is a substring test, so "a.docx" and "a.doc" both open at 50 percent, while "a.xlsx"
  // opens at 100.
  bool word = fileName.find(".doc") != std::string::npos;
  open_in_panel(pdf.string(), word ? 50 : 100);
  return 0;
}

void DocumentViewing::viewer_draws(void* owner, const uint8_t* rgb, int32_t width, int32_t height, int32_t page,
                                   int32_t pages) {
  auto* self = static_cast<DocumentViewing*>(owner);
  // A call without pixels or with an empty size leaves the shown picture as it was.
  if (width <= 0 || height <= 0 || rgb == nullptr) return;
  ShownDocument& s = self->shown_;
  s.picture.width = width;
  s.picture.height = height;
  // The buffer is read as tightly packed RGB of width*height*3 bytes, e.g. an 800x600 page copies
  // 1,440,000 bytes.
  s.picture.rgb.assign(rgb, rgb + static_cast<size_t>(width) * height * 3);
  // The picture is centred in the area and clamped at 0: in a 1000-wide area an 800-wide page
  // starts at 100, and a 1200-wide one at 0.
  s.left = std::max(0, (self->area_width_ - width) / 2);
  s.top = std::max(0, (self->area_height_ - height) / 2);
  s.page = page;
  s.pages = pages;
  // The library reports no zoom, so the shown zoom is reset to 1.0.
  s.zoom = 1.0;
  if (self->changed_) self->changed_();
}

int DocumentViewing::act(const std::string& action, double zoom) {
  if (active_ == nullptr) {
    throw platform::Error(platform::ErrorKind::Argument, "no document panel is shown");
  }
  // Only these five names are accepted. The zoom arrives as a factor and is given to the panel in
  // percent, e.g. 0.75 becomes 75.
  if (action == "first") active_->FirstPage();
  else if (action == "prior") active_->PreviousPage();
  else if (action == "next") active_->NextPage();
  else if (action == "last") active_->LastPage();
  else if (action == "zoom") active_->SetzoomFactor(zoom * 100);
  else throw platform::Error(platform::ErrorKind::Argument, "unknown view action \"" + action + "\"");
  // shown_ is refreshed before answering, so the page's picture and the returned page number
  // agree.
  show_panel();
  return active_->FPageNo();
}

std::string DocumentViewing::png_bytes(const RgbPicture& picture) {
  std::string out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  // CAIRO_FORMAT_RGB24 stores each pixel as a native 32-bit word with the top byte unused, hence
  // the packing into uint32_t below.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  // The surface is flushed before its memory is written directly and marked dirty afterwards, as
  // cairo requires around direct pixel access.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    // Rows are addressed by cairo's stride, which can be wider than width*4, while source rows are
    // exactly width*3 bytes.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* src = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
    for (int x = 0; x < picture.width; ++x) {
      row[x] = (0xFFu << 24) | (uint32_t(src[x * 3]) << 16) | (uint32_t(src[x * 3 + 1]) << 8) | src[x * 3 + 2];
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_png, &out);
  // The surface is destroyed before the status check, so the throw below leaves no surface
  // allocated.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw platform::Error(platform::ErrorKind::Library, "a page picture cannot be encoded");
  return out;
}

}  // namespace vellum::viewing
