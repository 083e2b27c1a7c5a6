#include "control/report/folder_print_service.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "control/report/report.h"
#include "platform/base/error.h"

namespace report_engine {
namespace {

// Writes next to the target and renames, so no reader ever sees half a document.
void write_whole_file(const std::filesystem::path& target, const std::string& bytes) {
  std::filesystem::path partial = target;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw platform::Error(platform::ErrorKind::System, "cannot write \"" + partial.string() + "\"");
  }
  std::error_code ec;
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    throw platform::Error(platform::ErrorKind::System, "cannot write \"" + target.string() + "\"");
  }
}

std::filesystem::path job_file(const std::filesystem::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "job-%04d.pdf", number);
  return folder / name;
}

}  // namespace

FolderPrintService::FolderPrintService(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw platform::Error(platform::ErrorKind::System, "cannot create the print folder \"" + folder_.string() + "\": " + ec.message());
}

bool FolderPrintService::BeginJob(bool) { return true; }

bool FolderPrintService::PrintDocument(const PrintJob& job) {
  int number = 1;
  while (std::filesystem::exists(job_file(folder_, number))) ++number;
  write_whole_file(job_file(folder_, number), job.pdf);
  return true;
}

void FolderPrintService::Preview(const Report& report, bool) { write_whole_file(folder_ / "preview.pdf", report.RenderPdf()); }

}  // namespace report_engine
