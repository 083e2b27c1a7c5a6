/*
 * Converts office files to PDF through a long-lived helper process. A Python script runs as a
 * child with its stdin and stdout on pipes; it is given the LibreOffice program and a profile
 * folder inside a private temporary work directory. The protocol is line based: the helper first
 * writes "ready", each request is "source<TAB>target" and each answer is "ok" or "error <reason>".
 * convert_to_pdf starts the helper whenever warm() finds none alive, and stop() ends it by closing
 * its input and waiting for it. The destructor also removes the work directory.
 */
#include "control/viewing/office_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/base/error.h"

extern char** environ;

namespace vellum::viewing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string helper_script() {
  // A non-empty VELLUM_OFFICE_CONVERTER overrides the script path built in at compile time.
  if (const char* env = std::getenv("VELLUM_OFFICE_CONVERTER"); env != nullptr && *env != '\0') return env;
  return VELLUM_OFFICE_CONVERTER_SCRIPT;
}

// LibreOffice's program next to the `soffice` found on PATH (or its Debian place).
std::string office_program() {
  std::error_code ec;
  // Only these two fixed folders are searched, in this order, and the first soffice.bin found is
  // used.
  for (const char* dir : {"/usr/lib/libreoffice/program", "/opt/libreoffice/program"}) {
    fs::path p = fs::path(dir) / "soffice.bin";
    if (fs::exists(p, ec)) return p.string();
  }
  throw platform::Error(platform::ErrorKind::System, "LibreOffice is not installed: office files cannot be shown");
}

[[noreturn]] void raise(const std::string& what) { throw platform::Error(platform::ErrorKind::System, what); }

}  // namespace

OfficeConverter::OfficeConverter() {
  std::string pattern = (fs::temp_directory_path() / "vellum-office-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's name.
  if (mkdtemp(pattern.data()) == nullptr) raise("no folder for office conversions");
  work_dir_ = pattern;
}

OfficeConverter::~OfficeConverter() {
  stop();
  std::error_code ec;
  fs::remove_all(work_dir_, ec);
}

bool OfficeConverter::warm() {
  if (pid_ <= 0) return false;
  // WNOHANG returns 0 while the child still runs; any other result means it ended and was reaped,
  // or cannot be waited for.
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;  // reaped: it died
  // With pid_ already -1, stop() only closes the streams, so the ended child is not waited for a
  // second time.
  stop();
  return false;
}

void OfficeConverter::start() {
  std::string program = office_program();
  std::string script = helper_script();
  std::string profile = (work_dir_ / "profile").string();
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions below give the child
  // its own copies as fds 0 and 1.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) raise("no pipe to the office converter");
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    raise("no pipe to the office converter");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The helper's stderr is discarded; only stdout carries protocol lines.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(kPython), script.data(), program.data(), profile.data(), nullptr};
  int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so reading from_ sees end of file once the helper exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    pid_ = -1;
    raise("the office converter cannot be started");
  }
  to_ = fdopen(in_pipe[1], "w");
  from_ = fdopen(out_pipe[0], "r");
  char line[512];
  // Startup counts as complete only when the first line is exactly "ready\n"; any other line is
  // reported as the reason.
  if (from_ == nullptr || to_ == nullptr || fgets(line, sizeof line, from_) == nullptr ||
      std::string(line) != "ready\n") {
    std::string reason = from_ != nullptr && line[0] != '\0' ? std::string(line) : "no answer";
    stop();
    raise("LibreOffice cannot be started: " + reason);
  }
}

void OfficeConverter::stop() {
  if (to_ != nullptr) fclose(to_);  // end of input: the converter closes LibreOffice and ends
  if (from_ != nullptr) fclose(from_);
  to_ = from_ = nullptr;
  if (pid_ > 0) {
    int status = 0;
    // waitpid is retried when a signal interrupts it, so stop returns only after the helper has
    // ended.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

fs::path OfficeConverter::convert_to_pdf(const fs::path& file) {
  std::error_code ec;
  fs::path source = fs::absolute(file, ec);
  if (!fs::is_regular_file(source, ec)) raise("the file \"" + file.string() + "\" does not exist");
  std::string request = source.string();
  // A tab or newline in the path would break the one-line request format.
  if (request.find_first_of("\t\n") != std::string::npos) raise("the file name \"" + file.string() + "\" cannot be converted");
  if (!warm()) start();
  // The output name alternates between two files as serial_ grows, e.g. 1 gives document-1.pdf and
  // 2 gives document-0.pdf, so this conversion does not overwrite the previous call's PDF.
  fs::path pdf = work_dir_ / ("document-" + std::to_string(++serial_ % 2) + ".pdf");
  // An earlier PDF of that name is removed first, so a file there afterwards comes from this
  // conversion.
  fs::remove(pdf, ec);
  request += "\t" + pdf.string() + "\n";
  char line[512] = {};
  // A failed write or read means the helper died mid-request; it is stopped so that the next call
  // starts a fresh one.
  if (fputs(request.c_str(), to_) < 0 || fflush(to_) != 0 || fgets(line, sizeof line, from_) == nullptr) {
    stop();
    raise("the office converter stopped while converting \"" + file.string() + "\"");
  }
  std::string answer(line);
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  if (answer != "ok") {
    // For an answer "error X" only X is reported; any other text but "ok" is reported whole.
    std::string reason = answer.rfind("error ", 0) == 0 ? answer.substr(6) : answer;
    raise("the file \"" + file.string() + "\" cannot be shown: " + reason);
  }
  return pdf;
}

}  // namespace vellum::viewing
