#pragma once
// Office files (Word, spreadsheet, presentation) to PDF through a headless LibreOffice that is
// kept warm: the first conversion starts the resident converter (office_to_pdf.py, which runs
// LibreOffice with a private profile and drives it over its own pipe), later files are handed
// to the same process, so only the first pays LibreOffice's start-up. A converter that has died
// is started again on the next file.
//
// The helper script is found at $VELLUM_OFFICE_CONVERTER, else where the build put it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace vellum::viewing {

class OfficeConverter {
 public:
  OfficeConverter();
  ~OfficeConverter();
  OfficeConverter(const OfficeConverter&) = delete;
  OfficeConverter& operator=(const OfficeConverter&) = delete;

  // Converts `file` and answers the path of its PDF (in the converter's own folder; the next
  // file replaces it). Throws platform::Error(System) when the file is missing, LibreOffice
  // cannot be started, or no LibreOffice filter opens the file.
  std::filesystem::path convert_to_pdf(const std::filesystem::path& file);

  // True while the resident converter runs.
  bool warm();

 private:
  void start();
  void stop();

  std::filesystem::path work_dir_;  // profile/ and the PDFs
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  unsigned serial_ = 0;
};

}  // namespace vellum::viewing
