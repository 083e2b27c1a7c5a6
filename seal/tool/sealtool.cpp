// sealtool: the seals on a USB key and stamping, from the command line, over libpelorfin.so's
// C API.
//
//   sealtool list                                   key owner and the seals on the key
//   sealtool add SEAL_FILE                          store a seal (DER) on the key
//   sealtool delete SEAL_ID [--confirm]             remove a seal from the key
//   sealtool sign SEAL_ID IN OUT [--server ADDRESS]
//                                                   stamp the bytes of IN, the signed seal to OUT
//   sealtool verify IN SIGNED [--server ADDRESS] [--picture GIF]
//                                                   check a signed seal, write the seal picture
//   sealtool make-seal OUT --id ID --name NAME --owner OWNER_CERT --issuer ISSUER_CERT
//            --issuer-key ISSUER_KEY [--from "YYYY-MM-DD HH:MM:SS"] [--to "..."]
//                                                   a new seal signed by its issuer (seal_maker.h)
//
// Texts on the command line and in the output are UTF-8; the tool converts at the library's
// GBK boundary. The key's PIN: $SEALTOOL_PIN, else asked on the terminal without echo; never
// from the command line, where every user of the machine could read it; the tool answers the
// library's PIN dialog with it (pelorfin_pin_dialog) and wipes it at exit. Results are printed
// with the library's own text for each code; the exit status is 0 on success, 1 on a library
// failure and 2 on a usage error or an unusable input or output file.
//
// Nothing is left half-written: input files must be regular files no larger than the library
// takes (directories, devices, FIFOs are refused before anything is read); output files are
// written whole (platform/files); and SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while the tool
// changes the key or writes an output file, so an interrupted run ends after that change.

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/secret_text.h"
#include "platform/files/files.h"
#include "seal/include/pelorfin.h"
#include "seal/tool/seal_maker.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
  bool has(const std::string& name) const { return options.count(name) != 0; }
  std::string get(const std::string& name, const std::string& fallback = "") const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

std::optional<platform::SecretText> g_pin;

// The library takes lengths as 32-bit signed numbers.
constexpr uint64_t kInputLimit = INT32_MAX;

std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string in = text, out(text.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size(), dst_left = out.size();
  while (src_left > 0 && iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
    if (dst_left == 0) break;
    ++src;  // a character the other side lacks becomes '?'
    --src_left;
    *dst++ = '?';
    --dst_left;
  }
  iconv_close(cd);
  explicit_bzero(in.data(), in.size());  // the text may be a PIN
  out.resize(out.size() - dst_left);
  return out;
}
std::string to_gbk(const std::string& utf8) { return convert(utf8, "GBK", "UTF-8"); }
std::string to_utf8(const std::string& gbk) { return convert(gbk, "UTF-8", "GBK"); }

std::string result_text(int32_t code) {
  char text[64] = {};
  CSS_GetErrorMsg(code, text);
  return std::to_string(code) + " " + (text[0] ? to_utf8(text) : "(no text)");
}

int report(const std::string& what, int32_t code) {
  std::cout << what << ": " << result_text(code) << '\n';
  return code == 0 ? 0 : 1;
}

// Signals that end the tool wait while it changes the key or writes a file; they take effect
// when the change is done.
class SignalsDeferred {
 public:
  SignalsDeferred() {
    sigset_t deferred;
    sigemptyset(&deferred);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&deferred, signal);
    sigprocmask(SIG_BLOCK, &deferred, &saved_);
  }
  ~SignalsDeferred() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;

 private:
  sigset_t saved_{};
};

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The bytes of a regular file, or nullopt after telling why not. The file is opened without
// waiting (a FIFO would block the open) and its kind and size are checked before it is read; a
// file that grows past the limit while it is read is refused too.
std::optional<Bytes> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "sealtool: cannot read " << path << ": " << std::strerror(errno) << '\n';
    return std::nullopt;
  }
  struct stat info {};
  std::optional<Bytes> bytes;
  if (::fstat(fd, &info) != 0) {
    std::cerr << "sealtool: cannot read " << path << ": " << std::strerror(errno) << '\n';
  } else if (!S_ISREG(info.st_mode)) {
    std::cerr << "sealtool: cannot read " << path << ": it is " << kind_of(info.st_mode) << ", not a file\n";
  } else if (static_cast<uint64_t>(info.st_size) > kInputLimit) {
    std::cerr << "sealtool: cannot read " << path << ": it holds " << static_cast<uint64_t>(info.st_size)
              << " bytes, more than the " << kInputLimit << " the seal library takes\n";
  } else {
    bytes.emplace(static_cast<size_t>(info.st_size));
    size_t used = 0;
    for (;;) {
      if (used == bytes->size()) bytes->resize(std::min<uint64_t>(kInputLimit + 1, bytes->size() + 65536));
      const ssize_t got = ::read(fd, bytes->data() + used, bytes->size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        std::cerr << "sealtool: cannot read " << path << ": " << std::strerror(errno) << '\n';
        bytes.reset();
        break;
      }
      if (got == 0) {
        bytes->resize(used);
        break;
      }
      used += static_cast<size_t>(got);
      if (used > kInputLimit) {
        std::cerr << "sealtool: cannot read " << path << ": it grows past the " << kInputLimit
                  << " bytes the seal library takes\n";
        bytes.reset();
        break;
      }
    }
  }
  ::close(fd);
  return bytes;
}

// Writes the file whole; false after telling why not.
bool write_file(const std::string& path, const unsigned char* data, size_t length) {
  try {
    const SignalsDeferred deferred;
    platform::write_file_atomically(path, {reinterpret_cast<const char*>(data), length});
    return true;
  } catch (const platform::Error& e) {
    std::cerr << "sealtool: " << e.what() << '\n';
    return false;
  }
}

std::optional<platform::SecretText> ask_terminal(const char* prompt) {
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::fprintf(stderr, "%s", prompt);
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::string line;
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::fprintf(stderr, "\n");
  std::optional<platform::SecretText> pin;
  if (ok) pin.emplace(line);
  explicit_bzero(line.data(), line.size());
  return pin;
}

// Connects, runs `body` with the device value, disconnects.
int with_device(const std::function<int(int32_t)>& body) {
  int32_t device = 0;
  const int32_t rc = CSS_UK_ConnectDev(&device);
  if (rc != 0) return report("connect to the key", rc);
  const int status = body(device);
  CSS_UK_DisconnectDev(device);
  return status;
}

int command_list(const Arguments&) {
  return with_device([](int32_t device) {
    int32_t length = 0;
    int32_t rc = CSS_UK_GetCertInfo(device, nullptr, &length, 0);
    if (rc == 0 && length > 0) {
      Bytes certificate(static_cast<size_t>(length));
      rc = CSS_UK_GetCertInfo(device, certificate.data(), &length, 0);
      char subject[512] = {};
      int32_t subject_length = sizeof subject;
      if (rc == 0 && CSS_GetCertItemInfo(certificate.data(), length, 6, subject, &subject_length) == 0)
        std::cout << "key owner: " << to_utf8(subject) << '\n';
    } else {
      std::cout << "key owner: " << result_text(rc) << '\n';
    }
    std::vector<char> names(4096, '\0');
    int32_t count = 0;
    rc = CSS_UK_GetAllStampName(device, names.data(), &count);
    if (rc != 0 && rc != CSS_ERR_NO_SEAL_ON_KEY) return report("list seals", rc);
    std::cout << "seals on the key: " << count << '\n';
    std::string text = to_utf8(names.data());
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      std::cout << "  " << text.substr(at, end - at) << '\n';
    return 0;
  });
}

int command_add(const Arguments& args) {
  auto seal = read_file(args.positional.at(0));
  if (!seal) return 2;
  return with_device([&](int32_t device) {
    const SignalsDeferred deferred;
    return report("add seal", CSS_UK_AddStamp(device, seal->data(), static_cast<int32_t>(seal->size())));
  });
}

int command_delete(const Arguments& args) {
  const std::string id = to_gbk(args.positional.at(0));
  return with_device([&](int32_t device) {
    const SignalsDeferred deferred;
    return report("delete seal", CSS_UK_DelStamp(device, id.c_str(), args.has("--confirm") ? 1 : 0));
  });
}

int command_sign(const Arguments& args) {
  const std::string id = to_gbk(args.positional.at(0));
  auto data = read_file(args.positional.at(1));
  if (!data) return 2;
  int32_t size = 0;
  CSS_SignData(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &size);
  Bytes out(static_cast<size_t>(size));
  int32_t length = 0;
  const std::string server = args.get("--server");
  const int32_t rc = CSS_SignData(reinterpret_cast<const char*>(data->data()), static_cast<int32_t>(data->size()),
                                  id.c_str(), server.c_str(), "", out.data(), &length);
  if (rc != 0) return report("stamp", rc);
  if (!write_file(args.positional.at(2), out.data(), static_cast<size_t>(length))) return 2;
  SignedSeal* parsed = static_cast<SignedSeal*>(std::calloc(1, sizeof(SignedSeal)));
  if (parsed != nullptr && CSS_GetSignInfo(out.data(), length, parsed) > 0) {
    std::cout << "signed seal: " << length << " bytes, seal " << to_utf8(parsed->seal.seal_id) << " ("
              << to_utf8(parsed->seal.seal_name) << "), signing time " << parsed->signing_time << '\n';
  }
  std::free(parsed);
  return report("stamp", rc);
}

int command_verify(const Arguments& args) {
  auto data = read_file(args.positional.at(0));
  if (!data) return 2;
  auto signed_seal = read_file(args.positional.at(1));
  if (!signed_seal) return 2;
  const std::string server = args.get("--server");
  CSS_InitVerifyAddress(server.c_str());
  Bytes picture(256 * 1024);
  int32_t picture_length = static_cast<int32_t>(picture.size());
  const int32_t rc = CSS_VerifyDataEx(data->data(), static_cast<int32_t>(data->size()), signed_seal->data(),
                                      static_cast<int32_t>(signed_seal->size()), picture.data(), &picture_length);
  const std::string where = server.empty() ? "verify locally" : "verify at the seal server";
  if (args.has("--picture") && picture_length > 0) {
    if (!write_file(args.get("--picture"), picture.data(), static_cast<size_t>(picture_length))) return 2;
    std::cout << "seal picture: " << args.get("--picture") << " (" << picture_length << " bytes)\n";
  }
  return report(where, rc);
}

int command_make_seal(const Arguments& args) {
  sealtool::SealRequest request;
  request.id = to_gbk(args.get("--id"));
  request.name = to_gbk(args.get("--name"));
  request.owner_certificate = args.get("--owner");
  request.issuer_certificate = args.get("--issuer");
  request.issuer_key = args.get("--issuer-key");
  request.valid_from = args.get("--from", "2020-01-01 00:00:00");
  request.valid_to = args.get("--to", "2099-12-31 23:59:59");
  try {
    const std::vector<uint8_t> seal = sealtool::make_seal(request);
    if (!write_file(args.positional.at(0), seal.data(), seal.size())) return 2;
    std::cout << "seal " << args.get("--id") << ": " << seal.size() << " bytes, valid " << request.valid_from
              << " to " << request.valid_to << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "sealtool: " << e.what() << '\n';
    return 1;
  }
}

struct Command {
  size_t positional;
  std::vector<std::string> options;  // options that take a value
  std::vector<std::string> flags;
  int (*run)(const Arguments&);
};

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = {
      {"list", {0, {}, {}, command_list}},
      {"add", {1, {}, {}, command_add}},
      {"delete", {1, {}, {"--confirm"}, command_delete}},
      {"sign", {3, {"--server"}, {}, command_sign}},
      {"verify", {2, {"--server", "--picture"}, {}, command_verify}},
      {"make-seal", {1, {"--id", "--name", "--owner", "--issuer", "--issuer-key", "--from", "--to"}, {},
                     command_make_seal}},
  };
  return table;
}

int usage() {
  std::cerr << "usage: sealtool list | add SEAL_FILE | delete SEAL_ID [--confirm] |\n"
               "       sign SEAL_ID IN OUT [--server ADDRESS] | verify IN SIGNED [--server ADDRESS] [--picture GIF] |\n"
               "       make-seal OUT --id ID --name NAME --owner CERT --issuer CERT --issuer-key KEY [--from T] [--to T]\n"
               "       (the key's PIN: $SEALTOOL_PIN, else asked on the terminal)\n";
  return 2;
}

}  // namespace

// The library's PIN dialog, answered by the tool (see pelorfin.h's host hooks).
extern "C" __attribute__((visibility("default"))) int32_t pelorfin_pin_dialog(const char* title, const char* prompt,
                                                                               char* pin, int32_t capacity) {
  if (!g_pin) {
    if (const char* from_environment = std::getenv("SEALTOOL_PIN")) g_pin.emplace(from_environment);
  }
  if (!g_pin) g_pin = ask_terminal((to_utf8(title) + " " + to_utf8(prompt) + " ").c_str());
  if (!g_pin || capacity <= 0) return 0;
  std::string typed(g_pin->view());
  std::string text = to_gbk(typed);
  std::snprintf(pin, static_cast<size_t>(capacity), "%s", text.c_str());
  explicit_bzero(typed.data(), typed.size());
  explicit_bzero(text.data(), text.size());
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  auto found = commands().find(argv[1]);
  if (found == commands().end()) return usage();
  const Command& command = found->second;
  Arguments args;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto takes = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), arg) != list.end();
    };
    if (takes(command.options) && i + 1 < argc) {
      args.options[arg] = argv[++i];
    } else if (takes(command.flags)) {
      args.options[arg] = "";
    } else if (arg == "--pin") {
      // A PIN on the command line is visible to every user of the machine (ps, /proc).
      std::cerr << "sealtool: the PIN is not taken from the command line: set SEALTOOL_PIN or answer the prompt\n";
      return 2;
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      args.positional.push_back(arg);
    }
  }
  if (args.positional.size() != command.positional) return usage();
  return command.run(args);
}
