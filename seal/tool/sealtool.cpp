// sealtool: the seals on a USB key and stamping, from the command line, over libpelorfin.so's
// C API.
//
//   sealtool list                                   key owner and the seals on the key
//   sealtool add SEAL_FILE [--pin PIN]              store a seal (DER) on the key
//   sealtool delete SEAL_ID [--confirm]             remove a seal from the key
//   sealtool sign SEAL_ID IN OUT [--server ADDRESS] [--pin PIN]
//                                                   stamp the bytes of IN, the signed seal to OUT
//   sealtool verify IN SIGNED [--server ADDRESS] [--picture GIF]
//                                                   check a signed seal, write the seal picture
//   sealtool make-seal OUT --id ID --name NAME --owner OWNER_CERT --issuer ISSUER_CERT
//            --issuer-key ISSUER_KEY [--from "YYYY-MM-DD HH:MM:SS"] [--to "..."]
//                                                   a new seal signed by its issuer (seal_maker.h)
//
// Texts on the command line and in the output are UTF-8; the tool converts at the library's
// GBK boundary. The key's PIN: --pin, else $SEALTOOL_PIN, else asked on the terminal without
// echo; the tool answers the library's PIN dialog with it (pelorfin_pin_dialog). Results are
// printed with the library's own text for each code; the exit status is 0 on success, 1 on a
// library failure and 2 on a usage error.

#include <iconv.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

std::optional<std::string> g_pin;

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

std::optional<Bytes> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const unsigned char* data, size_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return static_cast<bool>(out);
}

std::optional<std::string> ask_terminal(const char* prompt) {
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
  if (!ok) return std::nullopt;
  return line;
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
  if (!seal) {
    std::cerr << "sealtool: cannot read " << args.positional[0] << '\n';
    return 2;
  }
  return with_device([&](int32_t device) {
    return report("add seal", CSS_UK_AddStamp(device, seal->data(), static_cast<int32_t>(seal->size())));
  });
}

int command_delete(const Arguments& args) {
  const std::string id = to_gbk(args.positional.at(0));
  return with_device([&](int32_t device) {
    return report("delete seal", CSS_UK_DelStamp(device, id.c_str(), args.has("--confirm") ? 1 : 0));
  });
}

int command_sign(const Arguments& args) {
  const std::string id = to_gbk(args.positional.at(0));
  auto data = read_file(args.positional.at(1));
  if (!data) {
    std::cerr << "sealtool: cannot read " << args.positional[1] << '\n';
    return 2;
  }
  int32_t size = 0;
  CSS_SignData(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &size);
  Bytes out(static_cast<size_t>(size));
  int32_t length = 0;
  const std::string server = args.get("--server");
  const int32_t rc = CSS_SignData(reinterpret_cast<const char*>(data->data()), static_cast<int32_t>(data->size()),
                                  id.c_str(), server.c_str(), "", out.data(), &length);
  if (rc != 0) return report("stamp", rc);
  if (!write_file(args.positional.at(2), out.data(), static_cast<size_t>(length))) {
    std::cerr << "sealtool: cannot write " << args.positional[2] << '\n';
    return 2;
  }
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
  auto signed_seal = read_file(args.positional.at(1));
  if (!data || !signed_seal) {
    std::cerr << "sealtool: cannot read the input files\n";
    return 2;
  }
  const std::string server = args.get("--server");
  CSS_InitVerifyAddress(server.c_str());
  Bytes picture(256 * 1024);
  int32_t picture_length = static_cast<int32_t>(picture.size());
  const int32_t rc = CSS_VerifyDataEx(data->data(), static_cast<int32_t>(data->size()), signed_seal->data(),
                                      static_cast<int32_t>(signed_seal->size()), picture.data(), &picture_length);
  const std::string where = server.empty() ? "verify locally" : "verify at the seal server";
  if (args.has("--picture") && picture_length > 0) {
    if (!write_file(args.get("--picture"), picture.data(), static_cast<size_t>(picture_length))) {
      std::cerr << "sealtool: cannot write " << args.get("--picture") << '\n';
      return 2;
    }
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
    if (!write_file(args.positional.at(0), seal.data(), seal.size())) {
      std::cerr << "sealtool: cannot write " << args.positional[0] << '\n';
      return 2;
    }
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
      {"add", {1, {"--pin"}, {}, command_add}},
      {"delete", {1, {"--pin"}, {"--confirm"}, command_delete}},
      {"sign", {3, {"--server", "--pin"}, {}, command_sign}},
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
               "       (--pin PIN, or $SEALTOOL_PIN, answers the key's PIN dialog)\n";
  return 2;
}

}  // namespace

// The library's PIN dialog, answered by the tool (see pelorfin.h's host hooks).
extern "C" __attribute__((visibility("default"))) int32_t pelorfin_pin_dialog(const char* title, const char* prompt,
                                                                               char* pin, int32_t capacity) {
  if (!g_pin) {
    if (const char* from_environment = std::getenv("SEALTOOL_PIN")) g_pin = from_environment;
  }
  if (!g_pin) g_pin = ask_terminal((to_utf8(title) + " " + to_utf8(prompt) + " ").c_str());
  if (!g_pin || capacity <= 0) return 0;
  const std::string text = to_gbk(*g_pin);
  std::snprintf(pin, static_cast<size_t>(capacity), "%s", text.c_str());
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
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      args.positional.push_back(arg);
    }
  }
  if (args.positional.size() != command.positional) return usage();
  if (args.has("--pin")) g_pin = args.get("--pin");
  return command.run(args);
}
