// Prints how long the report engine takes for one A4 voucher ply, and whether memory stays flat
// when voucher after voucher is loaded and shown.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include <png.h>

#include "bench/common/timing.h"
#include "control/report/report.h"
#include "platform/text/base64_text.h"
#include "testkit/report/picture_samples.h"
#include "testkit/report/report_samples.h"

namespace {

using bench::Timing;
using bench::time_ms;

// Prints one result row: the label left-aligned in 38 columns, then the cpu and wall figures of t
// in milliseconds, then the optional note.
void print_row(const char* what, Timing t, const std::string& note = "") {
  std::printf("  %-38s %8.2f ms cpu %8.2f ms wall  %s\n", what, t.cpu, t.wall, note.c_str());
}


// libpng at its default compression, the cost a plain PNG writer would have.
std::string default_png(const report_engine::RasterPage& page) {
  // Uses libpng's simplified write API, which needs the control struct zeroed with only the
  // version set; the page bytes are read as BGRA with page.stride given as the row stride.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(page.width);
  image.height = static_cast<png_uint_32>(page.height);
  image.format = PNG_FORMAT_BGRA;
  // The first call has no output buffer and only sets size to the room the PNG needs; the second
  // writes into a buffer of that size, and the resize keeps just the bytes written.
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, page.bytes.data(), page.stride, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, page.bytes.data(), page.stride, nullptr);
  out.resize(size);
  return out;
}

// Loads each base64 seal into a fresh binary object and hands it to the picture box of the control
// with that name; a template lacking either control just skips that seal.
void place_seals(report_engine::Report& report, const std::string& payer_seal, const std::string& bank_seal) {
  auto data = report.Utility().CreateBinaryObject();
  data->LoadFromBase64Text(payer_seal);
  if (auto c = report.ControlByName(testkit::kPayerSealNo)) c->AsPictureBox().LoadFromBinary(*data);
  data = report.Utility().CreateBinaryObject();
  data->LoadFromBase64Text(bank_seal);
  if (auto c = report.ControlByName(testkit::kBankSealNo)) c->AsPictureBox().LoadFromBinary(*data);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 20 rounds; a non-number or a value below 1 becomes 1.
  int iterations = argc > 1 ? std::atoi(argv[1]) : 20;
  if (iterations < 1) iterations = 1;
  const std::string tpl = testkit::payment_voucher_template(0);
  const std::string data = testkit::payment_voucher_data();
  const std::string payer_seal = platform::encode_base64_text(testkit::seal_gif("北京市教育委员会"));
  const std::string bank_seal = platform::encode_base64_text(testkit::seal_gif("工商银行营业部"));

  report_engine::Report report;
  report.LoadFromStr(tpl);
  report.LoadDataFromXML(data);
  place_seals(report, payer_seal, bank_seal);
  // This untimed first draw warms the caches and also supplies the page size printed in the
  // header.
  report_engine::RasterPage page = report.RenderPage(0, 1.0);  // warms fonts and caches

  // Each round parses the template again, so this figure covers template parsing, data loading and
  // both seal loads.
  Timing load = time_ms(iterations, [&] {
    report.LoadFromStr(tpl);
    report.LoadDataFromXML(data);
    place_seals(report, payer_seal, bank_seal);
  });
  Timing raster = time_ms(iterations, [&] { page = report.RenderPage(0, 1.0); });
  std::string png;
  Timing encode = time_ms(iterations, [&] { png = report_engine::encode_png(page); });
  std::string plain_png;
  // The slower comparisons run a quarter of the rounds, at least one: 20 rounds give 5, and 3
  // rounds give 1.
  Timing encode_default = time_ms(std::max(1, iterations / 4), [&] { plain_png = default_png(page); });
  Timing to_png = time_ms(iterations, [&] { png = report.RenderPagePng(0, 1.0); });
  Timing zoomed = time_ms(std::max(1, iterations / 4), [&] { report.RenderPagePng(0, 2.0); });
  Timing pdf_one = time_ms(iterations, [&] { report.RenderPdf(); });

  report_engine::Report ten_pages;
  ten_pages.LoadFromStr(tpl);
  // Sixty detail rows spread the voucher over what the per-page figure below takes to be ten
  // pages; the whole-document time is divided by 10.
  ten_pages.LoadDataFromXML(testkit::payment_voucher_data_with_details(60));
  place_seals(ten_pages, payer_seal, bank_seal);
  std::string pdf;
  Timing pdf_ten = time_ms(std::max(1, iterations / 4), [&] { pdf = ten_pages.RenderPdf(); });
  pdf_ten.cpu /= 10;
  pdf_ten.wall /= 10;

  std::printf("report engine, A4 voucher ply %dx%d px at 96 dpi (best of 3 rounds of %d)\n", page.width, page.height,
              iterations);
  print_row("load template + data + 2 seals", load);
  print_row("draw page to pixels", raster);
  print_row("PNG encode, ours", encode, std::to_string(png.size()) + " bytes");
  // The factor is libpng's cpu time over ours, so a value above 1 means our encoder was faster.
  print_row("PNG encode, libpng default level", encode_default,
            std::to_string(plain_png.size()) + " bytes, " + std::to_string(encode_default.cpu / encode.cpu) + "x ours");
  // Ratios to libpng's default level in the same run carry over between machines and loads.
  auto share = [&](Timing t) { return std::to_string(t.cpu / encode_default.cpu).substr(0, 5) + " of libpng default"; };
  print_row("one ply to PNG (draw + encode)", to_png, "target < 15 ms, " + share(to_png));
  print_row("one ply to PNG at zoom 2", zoomed);
  print_row("one ply to PDF (1-page document)", pdf_one, "target < 3 ms per page, " + share(pdf_one));
  print_row("PDF of 10 pages, per page", pdf_ten, std::to_string(pdf.size()) + " bytes in all");
  // This is the sum of two separately measured figures, not a timed run of its own.
  Timing shown{load.wall + to_png.wall, load.cpu + to_png.cpu};
  print_row("load + draw + PNG (voucher shown)", shown);

  // Odd rounds reload the plain data and even rounds the five-detail data, keeping the template;
  // comparing the readings after 300 and 600 vouchers shows whether resident size keeps growing
  // after the first batch.
  long before = bench::resident_kib();
  for (int i = 0; i < 300; ++i) {
    report.LoadDataFromXML(i % 2 ? data : testkit::payment_voucher_data_with_details(5));
    place_seals(report, payer_seal, bank_seal);
    report.RenderPagePng(0, 1.0);
  }
  long middle = bench::resident_kib();
  for (int i = 0; i < 300; ++i) {
    report.LoadDataFromXML(i % 2 ? data : testkit::payment_voucher_data_with_details(5));
    place_seals(report, payer_seal, bank_seal);
    report.RenderPagePng(0, 1.0);
  }
  long after = bench::resident_kib();
  std::printf("  resident memory: %ld kB, after 300 vouchers shown %ld kB, after 600 %ld kB\n", before, middle, after);
  return 0;
}
