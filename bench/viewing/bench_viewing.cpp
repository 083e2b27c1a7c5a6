// bench-viewing: one PDF page drawn by the control's PDF panel against `mutool draw` for the same
// page at the same size, and an office file shown on a cold and on a warm converter.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/timing.h"
#include "control/common/control_context.h"
#include "control/viewing/document_viewing.h"
#include "control/viewing/pdf_view.h"

namespace fs = std::filesystem;
using vellum::viewing::DocumentViewing;
using vellum::viewing::TPdfView;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  fs::path docx = fs::path(BENCH_DATA) / "payment_memo.docx";
  vellum::common::ControlContext ctx(nullptr);
  DocumentViewing viewing(ctx);

  auto cold_start = std::chrono::steady_clock::now();
  viewing.showFile(docx.string());
  double cold = seconds_since(cold_start);
  double warm = 1e300;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    viewing.showFile(docx.string());
    warm = std::min(warm, seconds_since(start));
  }
  std::printf("office file shown (two-page .docx): cold %.2f s, warm %.2f s (target under 1.5 s warm)\n", cold,
              warm);

  // The memo as PDF (text, a table): page 1 at 100 percent, 595 x 842.
  fs::path pdf = fs::temp_directory_path() / "bench-viewing-memo.pdf";
  fs::copy_file(viewing.converter().convert_to_pdf(docx), pdf, fs::copy_options::overwrite_existing);
  TPdfView view(1000, 700);
  view.OpenPdfFile(pdf.string());
  bench::Timing ours = bench::time_ms(20, [&] { (void)view.render(); });
  bench::Timing ours_open = bench::time_ms(10, [&] {
    TPdfView fresh(1000, 700);
    fresh.OpenPdfFile(pdf.string());
    (void)fresh.render();
  });
  std::string cmd = "mutool draw -q -F pnm -o /dev/null -w " + std::to_string(view.Width()) + " -h " +
                    std::to_string(view.Height()) + " " + pdf.string() + " 1";
  bench::Timing mutool = bench::time_ms(5, [&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "mutool draw failed\n");
  });
  std::printf("page %dx%d: panel paint %.2f ms wall, open+paint %.2f ms wall; mutool draw %.2f ms wall\n",
              view.Width(), view.Height(), ours.wall, ours_open.wall, mutool.wall);
  std::printf("ratio open+paint / mutool draw: %.2f (target at most 1.2)\n", ours_open.wall / mutool.wall);
  fs::remove(pdf);
  return 0;
}
