#include "control/report/folder_print_service.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/base/error.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

std::filesystem::path job_file(const std::filesystem::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "job-%04d.pdf", number);
  return folder / name;
}

class FileJobStream : public PrintJobStream {
 public:
  explicit FileJobStream(std::filesystem::path folder) : folder_(std::move(folder)) {
    for (int n = 1;; ++n) {
      partial_ = job_file(folder_, n);
      partial_ += ".partial";
      if (!std::filesystem::exists(partial_)) break;
    }
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_) throw Error(ErrorKind::System, "cannot write \"" + partial_.string() + "\"");
  }
  ~FileJobStream() override {
    if (out_.is_open()) out_.close();
    std::error_code ec;
    if (!finished_) std::filesystem::remove(partial_, ec);
  }
  void write(const char* data, size_t size) override {
    out_.write(data, static_cast<std::streamsize>(size));
    if (!out_) throw Error(ErrorKind::System, "cannot write \"" + partial_.string() + "\"");
  }
  bool finish() override {
    out_.close();
    if (!out_) throw Error(ErrorKind::System, "cannot write \"" + partial_.string() + "\"");
    int number = 1;
    while (std::filesystem::exists(job_file(folder_, number))) ++number;
    std::error_code ec;
    std::filesystem::rename(partial_, job_file(folder_, number), ec);
    if (ec) throw Error(ErrorKind::System, "cannot write \"" + job_file(folder_, number).string() + "\": " + ec.message());
    finished_ = true;
    return true;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path partial_;
  std::ofstream out_;
  bool finished_ = false;
};

}  // namespace

FolderPrintService::FolderPrintService(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw Error(ErrorKind::System, "cannot create the print folder \"" + folder_.string() + "\": " + ec.message());
}

std::optional<PrintSettings> FolderPrintService::choose_printer(bool, const std::string&) {
  PrintSettings settings;
  settings.printer = folder_.string();
  return settings;
}

std::unique_ptr<PrintJobStream> FolderPrintService::start_job(const PrintSettings&, const PrintJobInfo&) {
  return std::make_unique<FileJobStream>(folder_);
}

}  // namespace report_engine
