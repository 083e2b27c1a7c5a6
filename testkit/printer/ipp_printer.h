#pragma once
// A real IPP printer on loopback for tests and benchmarks: ippeveprinter (CUPS's IPP Everywhere
// printer application) on an ephemeral 127.0.0.1 port, taking PDF and keeping every document
// it receives in its spool folder. Its service announcements go to a private D-Bus daemon
// started with it, so no system services are needed.
//
//   testkit::IppPrinter printer;                  // ready when constructed
//   config.printers.push_back({"loopback", printer.uri()});
//   ... print ...
//   auto files = printer.received_documents();    // one PDF per job, in job order
//   EXPECT_EQ(testkit::pdf_page_count(files[0]), 2);
//
// Both processes are ended (by their ids) when the object goes.

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "testkit/core/temp_dir.h"

namespace testkit {

class IppPrinter {
 public:
  struct Options {
    std::string name = "Vellum Test Printer";
    // The command the printer runs for each received document (its path is the argument; the
    // job's attributes are IPP_* environment variables; its output is kept next to the
    // document as ".prn"). "/bin/false" makes the printer abort every job.
    std::string command = "/bin/true";
  };

  IppPrinter();
  explicit IppPrinter(Options options);
  ~IppPrinter();
  IppPrinter(const IppPrinter&) = delete;
  IppPrinter& operator=(const IppPrinter&) = delete;

  std::string uri() const;  // "ipp://127.0.0.1:<port>/ipp/print"
  int port() const { return port_; }
  const std::filesystem::path& spool_dir() const { return spool_.path(); }
  // The PDF documents received so far, by job number.
  std::vector<std::filesystem::path> received_documents() const;
  // What the printer's command wrote for a received document.
  static std::string command_output(const std::filesystem::path& document);
  // What the printer has logged (for failure messages).
  std::string log() const;

 private:
  struct Log;
  void start(const Options& options);
  void stop() noexcept;

  TempDir spool_;
  int port_ = 0;
  pid_t dbus_pid_ = -1;
  pid_t printer_pid_ = -1;
  std::shared_ptr<Log> log_;
};

// Readings of a PDF file by poppler's tools (pdfinfo, pdftotext, pdftoppm); each throws
// platform::Error(System) with the tool's output when the tool fails.
int pdf_page_count(const std::filesystem::path& pdf);
std::string pdf_text(const std::filesystem::path& pdf);  // every page, layout kept
// The first page as a PNG at `dpi`, written to `png` (for people to look at).
void pdf_first_page_png(const std::filesystem::path& pdf, const std::filesystem::path& png, int dpi = 60);

}  // namespace testkit
