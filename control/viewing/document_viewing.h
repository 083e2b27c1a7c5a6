#pragma once
// Document viewing: a PDF, a PDF through the external viewer library, or an office file shown in
// the control's area in place of the voucher viewer.
//
//   previewPdfFile  our PDF panel (mupdf), the first page at 100 percent, centred
//   showPDFFile     "SumatraPDF.dll" loaded by name; `Sumatra_Init` right after the load only,
//                   its viewer handle reused; the viewer draws into the PDF area
//   showFile        converted to PDF by a warm LibreOffice, then shown like previewPdfFile; a
//                   name containing ".doc" at 50 percent
//
// What the area shows is kept as a picture (`shown()`) for the page's <vellum-view>; view
// actions page and zoom the panel shown. A file that cannot be shown raises platform::Error,
// which the dispatch layer turns into a failed call with the message.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/common/control_context.h"
#include "control/viewing/office_converter.h"
#include "control/viewing/pdf_view.h"
#include "control/viewing/viewer_window.h"
#include "platform/dynlib/dynlib.h"

namespace vellum::viewing {

enum class Panel { pnl1, pnl2, pnl3 };

// What the control's area shows: a picture placed in an area of `area_width` x `area_height`.
struct ShownDocument {
  RgbPicture picture;
  int left = 0, top = 0;
  int page = 0, pages = 0;
  double zoom = 1.0;
};

class DocumentViewing {
 public:
  explicit DocumentViewing(common::ControlContext& ctx, int area_width = 1000, int area_height = 700);
  ~DocumentViewing();

  int32_t previewPdfFile(const std::string& fileName);
  int32_t showPDFFile(const std::string& fileName);
  int32_t showFile(const std::string& fileName);

  // View actions of the page on the panel shown: "first", "prior", "next", "last", "zoom"
  // (`zoom` 1.0 = 100 percent). Answers the page index shown. Throws when no panel is shown.
  int act(const std::string& action, double zoom);

  // The panel visible in the area (pnl1, the voucher viewer, until a document is shown).
  Panel visible() const { return visible_; }
  const ShownDocument& shown() const { return shown_; }
  // The PDF panel of the last previewPdfFile/showFile; null before.
  TPdfView* PdfView() const { return PdfView_; }
  bool PdfViewLibLoaded() const { return PdfViewLibHandle_.has_value(); }
  intptr_t winPdf() const { return winPdf_; }
  void set_area_size(int width, int height);
  // Called whenever what the area shows has changed (the page's <vellum-view> follows it).
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }
  // The converter of showFile (started on first use).
  OfficeConverter& converter();

  // PNG bytes of a picture (for the page and for tests' artefacts).
  static std::string png_bytes(const RgbPicture& picture);

 private:
  void open_in_panel(const std::string& pdf_file, double zoom_percent);
  void show_panel();
  static void viewer_draws(void* owner, const uint8_t* rgb, int32_t width, int32_t height, int32_t page,
                           int32_t pages);

  int area_width_, area_height_;
  Panel visible_ = Panel::pnl1;
  std::vector<std::unique_ptr<TPdfView>> panels_;  // every panel lives until the control goes
  TPdfView* PdfView_ = nullptr;
  TPdfView* active_ = nullptr;  // the panel the view actions move (null while the viewer library draws)
  std::optional<platform::DynLib> PdfViewLibHandle_;
  intptr_t winPdf_ = 0;
  ViewerWindow pnl2_window_{};
  std::unique_ptr<OfficeConverter> converter_;
  ShownDocument shown_;
  std::function<void()> changed_;
};

}  // namespace vellum::viewing
