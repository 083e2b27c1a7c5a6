/*
 * Runs a PIN-entry program as a child process over two pipes and speaks the Assuan line protocol
 * with it. Session owns the child and both pipe ends. It reads the greeting and sends the
 * non-empty texts, then reads one command's replies up to OK or ERR, unescaping data lines into
 * the caller's string. get_pin and confirm each start a fresh Session under IgnorePipeSignal, so
 * every request starts and ends its own program.
 */
#include "seal/keys/pinentry.h"

#include "seal/keys/key_dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

extern char** environ;

namespace seal::keys {
namespace {

// The longest Assuan line taken (the protocol's own limit is 1000 bytes).
constexpr size_t kLineLimit = 4096;

// One running PIN-entry program with its two pipes; ended (BYE, then reaped) on destruction.
class Session {
 public:
  // On any failure the descriptors stay -1, so started() reports false and the destructor has
  // nothing to end. Both pipes are close-on-exec; the child keeps only the ends that dup2 places
  // on its stdin and stdout.
  explicit Session(const std::string& program) {
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    if (pipe2(to_child, O_CLOEXEC) != 0) return;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends at once, so a read sees end of file when the child exits
    // instead of blocking on its own open write end.
    close(to_child[0]);
    close(from_child[1]);
    if (rc != 0) {
      pid_ = -1;
      close(to_child[1]);
      close(from_child[0]);
      return;
    }
    out_ = to_child[1];
    in_ = from_child[0];
  }
  // BYE asks the program to quit before the pipe closes; waitpid then reaps it, retrying when a
  // signal interrupts, so no zombie is left.
  ~Session() {
    if (out_ >= 0) {
      send("BYE");
      close(out_);
    }
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool started() const { return out_ >= 0 && in_ >= 0; }

  // Writes may be partial, so the loop resumes at the byte reached; a zero or failed write other
  // than EINTR gives false.
  bool send(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(out_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads one byte at a time, so nothing past the newline is consumed; end of file, a read error
  // or a line over kLineLimit bytes gives nullopt.
  std::optional<std::string> read_line() {
    std::string line;
    char c = 0;
    while (true) {
      ssize_t n = ::read(in_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      if (c == '\n') return line;
      line.push_back(c);
      if (line.size() > kLineLimit) return std::nullopt;
    }
  }

  // Sends a command and reads to its OK / ERR. Data lines ("D ...") are collected into `data`.
  bool command(const std::string& line, std::string* data = nullptr) {
    if (!send(line)) return false;
    while (auto reply = read_line()) {
      if (reply->rfind("OK", 0) == 0) return true;
      if (reply->rfind("ERR", 0) == 0) return false;
      if (reply->rfind("D ", 0) == 0 && data != nullptr) {
        auto text = assuan_unescape(reply->substr(2));
        if (!text) return false;
        *data += *text;
      }
      // "S" status and "#" comment lines are skipped; "INQUIRE" is answered with END.
      if (reply->rfind("INQUIRE", 0) == 0 && !send("END")) return false;
    }
    return false;
  }

  // The greeting "OK ..." that the program sends first, then the texts.
  bool prepare(const PinEntryTexts& texts) {
    // Without the opening OK the program is not answering in protocol, and no command is sent.
    auto greeting = read_line();
    if (!greeting || greeting->rfind("OK", 0) != 0) return false;
    const std::pair<const char*, const std::string*> settings[] = {
        {"SETTITLE", &texts.title},   {"SETDESC", &texts.description}, {"SETPROMPT", &texts.prompt},
        {"SETOK", &texts.ok_button},  {"SETCANCEL", &texts.cancel_button}};
    for (const auto& [name, value] : settings) {
      // Empty texts are not sent, so the program keeps its own default for that field.
      if (value->empty()) continue;
      if (!command(std::string(name) + " " + assuan_escape(*value))) return false;
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
};

// A PIN-entry program that dies must not take the caller down with SIGPIPE.
struct IgnorePipeSignal {
  // SIGPIPE's disposition is process-wide: it is ignored for the guard's lifetime and the previous
  // action is restored afterwards.
  IgnorePipeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
  }
  ~IgnorePipeSignal() { sigaction(SIGPIPE, &previous, nullptr); }
  struct sigaction previous {};
};

}  // namespace

std::string assuan_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  return out;
}

// A refused text has its partly decoded bytes wiped with forget_pin first. Example: "a%2525"
// decodes to "a%25", because the first %25 gives '%' and the following "25" is plain text.
std::optional<std::string> assuan_unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());  // no reallocation: the text may be a PIN
  const auto refuse = [&out]() -> std::optional<std::string> {
    forget_pin(out);
    return std::nullopt;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return refuse();
    char* end = nullptr;
    const std::string hex = text.substr(i + 1, 2);
    const long value = std::strtol(hex.c_str(), &end, 16);
    // end must sit exactly two characters in; for "%4G" strtol stops after "4", so the escape is
    // refused.
    if (hex.size() != 2 || end != hex.c_str() + 2) return refuse();
    out.push_back(static_cast<char>(value));
    i += 2;
  }
  return out;
}

// An unset or empty VOUCHER_PINENTRY falls back to "pinentry", which posix_spawnp looks up on the
// search path.
PinEntry::PinEntry(std::string program) : program_(std::move(program)) {
  if (program_.empty()) {
    const char* configured = std::getenv("VOUCHER_PINENTRY");
    program_ = configured != nullptr && *configured != '\0' ? configured : "pinentry";
  }
}

// The guard is declared before the session, so it is destroyed after it, and the BYE written by
// Session's destructor also runs with SIGPIPE ignored.
std::optional<std::string> PinEntry::get_pin(const PinEntryTexts& texts) const {
  IgnorePipeSignal guard;
  Session session(program_);
  if (!session.started() || !session.prepare(texts)) return std::nullopt;
  std::string pin;
  if (!session.command("GETPIN", &pin)) return std::nullopt;
  return pin;
}

// A cancel arrives as ERR, so it gives false like any failure.
bool PinEntry::confirm(const PinEntryTexts& texts) const {
  IgnorePipeSignal guard;
  Session session(program_);
  if (!session.started() || !session.prepare(texts)) return false;
  return session.command("CONFIRM");
}

}  // namespace seal::keys
