/*
 * Appends timestamped lines to one log file per day. On each call, WriteLog resolves the documents
 * folder from the registry and builds that day's path. It creates the folder only when the file is
 * missing, then writes the line in GBK, checking the write, flush and close. A replaceable clock
 * held in a function-local static supplies both the file's date and the line's timestamp. The last
 * path built is kept for last_log_file.
 */
#include "control/common/client_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"

namespace vellum::common {

namespace {

LogClock& log_clock() {
  static LogClock clock;
  return clock;
}

std::filesystem::path& file_name() {
  static std::filesystem::path path;
  return path;
}

std::tm local_time() {
  // An empty LogClock falls back to the system clock.
  auto now = log_clock() ? log_clock()() : std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string format_time(const char* format) {
  std::tm tm = local_time();
  // 32 bytes is enough for both formats used here, which produce 10 and 19 characters.
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

[[noreturn]] void raise_io_error(const std::string& what, const std::filesystem::path& path, int error) {
  throw platform::Error(platform::ErrorKind::System,
                        what + " " + path.string() + ": " + std::strerror(error));
}

std::filesystem::path documents_folder() {
  std::string personal = GetShellFolders("Personal");
  if (personal.empty()) return platform::machine().documents_dir;
  return platform::resolve_windows_path(personal);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string GetShellFolders(std::string_view strDir) {
  platform::Registry registry = platform::Registry::open_default();
  if (!registry.key_exists(platform::Hive::CurrentUser, kShellFoldersKey)) return {};
  return registry.read_string(platform::Hive::CurrentUser, kShellFoldersKey, strDir).value_or("");
}

void WriteLog(std::string_view strlog, std::string_view tag) {
  std::filesystem::path folder = documents_folder() / kLogFolderName;
  // The path is recorded before any I/O, so last_log_file reports it even when the write then
  // fails.
  file_name() = folder / (format_time("%Y-%m-%d") + ".txt");
  const std::filesystem::path& path = file_name();

  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) raise_io_error("cannot create the log folder", folder, ec.value());
  }
  // Binary append mode writes CR LF exactly as given and adds to the day's existing lines.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ab"));
  if (!file) raise_io_error("cannot open the log file", path, errno);

  std::string line = format_time("%Y-%m-%d %H:%M:%S") + " " + std::string(tag) + ":" + std::string(strlog) + "\r\n";
  std::string ansi = platform::utf8_to_gbk(line);
  // Flushing inside the check makes buffered write errors show up here with errno, before the
  // close. If this throws, the unique_ptr still closes the file.
  if (std::fwrite(ansi.data(), 1, ansi.size(), file.get()) != ansi.size() || std::fflush(file.get()) != 0) {
    raise_io_error("cannot write the log file", path, errno);
  }
  // The file is released first so FileCloser does not close it a second time, and a failed close
  // can still be raised.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) raise_io_error("cannot close the log file", path, errno);
}

std::filesystem::path last_log_file() { return file_name(); }

LogClock set_log_clock(LogClock clock) {
  LogClock previous = std::move(log_clock());
  log_clock() = std::move(clock);
  return previous;
}

}  // namespace vellum::common
