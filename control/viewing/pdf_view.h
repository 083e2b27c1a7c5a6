#pragma once
// TPdfView: the control's PDF panel. It opens a PDF with mupdf, sizes and centres itself in its
// parent (the scroll box of the PDF area), renders the current page at its zoom and moves
// between pages. Every mupdf call runs inside fz_try/fz_catch: a file mupdf cannot open, a
// document without pages or a page that fails to render becomes a platform::Error, never a
// crash, and the panel keeps what it showed before.
//
// Sizing: width = round(x1 - x0) * zoom / 100, height likewise (halves to even, held as real
// numbers); left/top centre the panel in the parent's client area, never below 0; the panel's
// rectangle is those values rounded to whole pixels (halves to even). Page moves keep the size.

#include <cstdint>
#include <string>
#include <vector>

struct fz_context;
struct fz_document;
struct fz_page;

namespace vellum::viewing {

struct PageBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A rendered page: `width` x `height` pixels, three bytes each (red, green, blue), rows top down.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

class TPdfView {
 public:
  // `parent_width` x `parent_height` is the client area of the scroll box holding the panel.
  TPdfView(int parent_width, int parent_height);
  ~TPdfView();
  TPdfView(const TPdfView&) = delete;
  TPdfView& operator=(const TPdfView&) = delete;

  // Opens the file (UTF-8 path) and shows its first page at 100 percent. Throws
  // platform::Error(Format) when mupdf cannot open it or it has no pages; the panel is then
  // left as it was.
  void OpenPdfFile(const std::string& file_name);
  void ClosePdfFile();
  void SetzoomFactor(double percent);
  void FirstPage();
  void PreviousPage();
  void NextPage();
  void LastPage();

  // The current page at the panel's size; an empty picture when no page is loaded.
  RgbPicture render() const;

  int FPageNo() const { return FPageNo_; }
  int FPageCount() const { return FPageCount_; }
  double FZoomFactor() const { return FZoomFactor_; }
  const PageBox& FpageBox() const { return FpageBox_; }
  const std::string& FPdfFile() const { return FPdfFile_; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void load_page(int index);
  void size_and_place();

  int parent_width_;
  int parent_height_;
  fz_context* FCtx_ = nullptr;
  fz_document* FDoc_ = nullptr;
  fz_page* FPage_ = nullptr;
  PageBox FpageBox_;
  int FPageNo_ = 0;
  int FPageCount_ = 0;
  std::string FPdfFile_;
  double FZoomFactor_ = 100;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

}  // namespace vellum::viewing
