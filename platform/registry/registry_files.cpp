#include "platform/registry/registry_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/base/error.h"

namespace fs = std::filesystem;

namespace platform::registry_files {
namespace {

constexpr std::size_t kMaxEscapedLength = 200;

[[noreturn]] void throw_system(const std::string& what, const fs::path& path, int error) {
  throw Error(ErrorKind::System, what + " " + path.string() + ": " + std::strerror(error));
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool keeps_byte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
         byte == ' ' || byte >= 0x80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void write_all(int fd, std::string_view content, const fs::path& path) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_system("cannot write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string escape_name(std::string_view folded) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (char c : folded) {
    auto byte = static_cast<unsigned char>(c);
    if (keeps_byte(byte)) {
      escaped.push_back(c);
    } else {
      escaped += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  if (escaped.size() > kMaxEscapedLength) {
    throw Error(ErrorKind::Limit, "registry name is too long to store (" + std::to_string(escaped.size()) +
                                      " bytes escaped, at most " + std::to_string(kMaxEscapedLength) + ")");
  }
  return escaped;
}

std::string unescape_name(std::string_view escaped) {
  std::string name;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%' && i + 2 < escaped.size() && hex_value(escaped[i + 1]) >= 0 &&
        hex_value(escaped[i + 2]) >= 0) {
      name.push_back(static_cast<char>(hex_value(escaped[i + 1]) * 16 + hex_value(escaped[i + 2])));
      i += 2;
    } else {
      name.push_back(escaped[i]);
    }
  }
  return name;
}

const char* value_type_name(ValueType type) {
  switch (type) {
    case ValueType::String: return "REG_SZ";
    case ValueType::Dword: return "REG_DWORD";
    case ValueType::Binary: return "REG_BINARY";
  }
  return "?";
}

std::string encode_value_file(const ValueFile& value) {
  std::string bytes = value_type_name(value.type);
  bytes += ' ';
  bytes += std::to_string(value.name.size());
  bytes += '\n';
  bytes += value.name;
  bytes += value.data;
  return bytes;
}

ValueFile decode_value_file(std::string_view bytes, const fs::path& path) {
  auto damaged = [&](const char* why) {
    return Error(ErrorKind::Format, "registry value file " + path.string() + " is damaged: " + why);
  };
  std::size_t space = bytes.find(' ');
  std::size_t newline = bytes.find('\n');
  if (space == std::string_view::npos || newline == std::string_view::npos || space > newline) {
    throw damaged("no header line");
  }
  std::string_view type_name = bytes.substr(0, space);
  std::string_view length_text = bytes.substr(space + 1, newline - space - 1);
  ValueFile value{};
  if (type_name == "REG_SZ") {
    value.type = ValueType::String;
  } else if (type_name == "REG_DWORD") {
    value.type = ValueType::Dword;
  } else if (type_name == "REG_BINARY") {
    value.type = ValueType::Binary;
  } else {
    throw damaged("unknown value type");
  }
  if (length_text.empty() || length_text.size() > 6 ||
      length_text.find_first_not_of("0123456789") != std::string_view::npos) {
    throw damaged("bad name length");
  }
  std::size_t name_length = std::stoul(std::string(length_text));
  std::string_view rest = bytes.substr(newline + 1);
  if (name_length > rest.size()) throw damaged("name cut short");
  value.name = rest.substr(0, name_length);
  value.data = rest.substr(name_length);
  if (value.type == ValueType::Dword && value.data.size() != 4) throw damaged("a number needs 4 bytes");
  return value;
}

std::optional<std::string> read_file(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw_system("cannot open", path, errno);
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_system("cannot read", path, errno);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::optional<std::string> read_value_name(const fs::path& path) {
  // Names are at most a few hundred bytes; 4 KiB holds any header and name we write.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw_system("cannot open", path, errno);
  }
  std::string head(4096, '\0');
  std::size_t used = 0;
  while (used < head.size()) {
    ssize_t got = ::read(fd.get(), head.data() + used, head.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_system("cannot read", path, errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  head.resize(used);
  ValueFile value = decode_value_file(head, path);
  return value.name;
}

fs::path temporary_name(const fs::path& folder) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  return folder / ("tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
                   std::to_string(random()));
}

void replace_file_atomically(const fs::path& target, std::string_view content) {
  const fs::path folder = target.parent_path();
  fs::path temporary;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temporary = temporary_name(folder);
    raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw_fd < 0 && errno != EEXIST) throw_system("cannot create", temporary, errno);
  }
  if (raw_fd < 0) throw_system("cannot create", temporary, EEXIST);
  FileDescriptor fd(raw_fd);
  try {
    write_all(fd.get(), content, temporary);
    if (::fsync(fd.get()) != 0) throw_system("cannot flush", temporary, errno);
    if (::close(fd.release()) != 0) throw_system("cannot close", temporary, errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw_system("cannot replace", target, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename is durable once the folder itself is flushed.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace platform::registry_files
