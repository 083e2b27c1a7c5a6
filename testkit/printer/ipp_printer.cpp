#include "testkit/printer/ipp_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/error.h"

extern char** environ;

namespace testkit {
namespace {

using platform::Error;
using platform::ErrorKind;

constexpr auto kStartLimit = std::chrono::seconds(30);

// A free TCP port on 127.0.0.1 (the kernel's choice; released for the printer to take).
int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Error(ErrorKind::System, "socket() failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw Error(ErrorKind::System, "cannot find a free loopback port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

struct Spawned {
  pid_t pid = -1;
  int out = -1;  // read end of the child's standard output and error
};

// Starts `argv` with standard output (and error, unless `quiet`) into a pipe; `env` entries are
// added to the environment.
Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool quiet = false) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(ErrorKind::System, "pipe() failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Spawned child;
  int rc = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw Error(ErrorKind::System, "cannot start " + argv[0] + " (is it installed?)");
  }
  child.out = fds[0];
  return child;
}

void end_process(pid_t& pid) noexcept {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// Runs a tool to its end; its standard output, or an error with what it wrote.
std::string run_tool(const std::vector<std::string>& argv) {
  Spawned child = spawn(argv);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(child.out);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Error(ErrorKind::System, argv[0] + " failed on " + argv.back() + ": " + out);
  return out;
}

}  // namespace

// The printer's output, read by a thread of its own so that the printer never blocks on a
// full pipe; start() waits on it until the printer has announced its address.
struct IppPrinter::Log {
  std::mutex mutex;
  std::condition_variable changed;
  std::string text;
  bool ended = false;
  std::thread reader;
};

IppPrinter::IppPrinter() : IppPrinter(Options()) {}

IppPrinter::IppPrinter(Options options) {
  // The port is free when chosen but another process may take it before the printer does;
  // a second port then serves.
  for (int attempt = 1;; ++attempt) {
    try {
      start(options);
      return;
    } catch (...) {
      stop();
      if (attempt == 3) throw;
    }
  }
}

IppPrinter::~IppPrinter() { stop(); }

void IppPrinter::start(const Options& options) {
  // A private message bus for the printer's service announcements: its address is the first
  // line the daemon prints.
  Spawned bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, true);
  dbus_pid_ = bus.pid;
  std::string address;
  for (char c; ::read(bus.out, &c, 1) == 1 && c != '\n';) address += c;
  ::close(bus.out);
  if (address.empty()) throw Error(ErrorKind::System, "the private D-Bus daemon gave no address");

  port_ = free_loopback_port();
  Spawned printer = spawn({"ippeveprinter", "-r", "off", "-k", "-v", "-d", spool_.path().string(), "-f",
                           "application/pdf", "-c", options.command, "-p",
                           std::to_string(port_), options.name},
                          {"DBUS_SYSTEM_BUS_ADDRESS=" + address});
  printer_pid_ = printer.pid;
  log_ = std::make_shared<Log>();
  log_->reader = std::thread([log = log_, fd = printer.out] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      std::lock_guard<std::mutex> lock(log->mutex);
      log->text.append(buffer, static_cast<size_t>(n));
      log->changed.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->ended = true;
    log->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(log_->mutex);
  bool ready = log_->changed.wait_for(lock, kStartLimit, [this] {
    return log_->ended || log_->text.find("printer-uri-supported=") != std::string::npos;
  });
  if (!ready || log_->ended)
    throw Error(ErrorKind::System, "ippeveprinter did not start on port " + std::to_string(port_) + ": " + log_->text);
}

void IppPrinter::stop() noexcept {
  end_process(printer_pid_);
  end_process(dbus_pid_);
  if (log_ && log_->reader.joinable()) log_->reader.join();
}

std::string IppPrinter::uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }

std::vector<std::filesystem::path> IppPrinter::received_documents() const {
  std::vector<std::pair<long, std::filesystem::path>> found;
  for (const auto& entry : std::filesystem::directory_iterator(spool_.path())) {
    const std::filesystem::path& p = entry.path();
    if (p.extension() != ".pdf") continue;
    found.emplace_back(std::strtol(p.filename().c_str(), nullptr, 10), p);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::string IppPrinter::command_output(const std::filesystem::path& document) {
  std::filesystem::path output = document;
  output.replace_extension(".prn");
  std::ifstream in(output, std::ios::binary);
  if (!in) throw Error(ErrorKind::System, "the printer kept no command output for " + document.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string IppPrinter::log() const {
  if (!log_) return "";
  std::lock_guard<std::mutex> lock(log_->mutex);
  return log_->text;
}

int pdf_page_count(const std::filesystem::path& pdf) {
  std::string info = run_tool({"pdfinfo", pdf.string()});
  size_t at = info.find("\nPages:");
  if (at == std::string::npos) throw Error(ErrorKind::Format, "pdfinfo gave no page count for " + pdf.string());
  return std::atoi(info.c_str() + at + 7);
}

std::string pdf_text(const std::filesystem::path& pdf) { return run_tool({"pdftotext", "-layout", pdf.string(), "-"}); }

void pdf_first_page_png(const std::filesystem::path& pdf, const std::filesystem::path& png, int dpi) {
  std::filesystem::path stem = png;
  stem.replace_extension();
  run_tool({"pdftoppm", "-png", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile", pdf.string(),
            stem.string()});
}

}  // namespace testkit
