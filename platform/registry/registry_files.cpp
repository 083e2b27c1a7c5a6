/*
 * Implements the on-disk pieces the registry is built on. Names are folded to lower case and
 * escaped into a file-system form, and can be turned back. Values are encoded into, and decoded
 * from, a file holding a header line, then the name, then the data. Files can be read whole or
 * only up to the value's name. Writes go through replace_file_atomically, which creates a
 * temporary with temporary_name, fills and flushes it, and renames it over the target. Decoding
 * refuses any file whose size disagrees with its header, so a damaged file raises Error(Format)
 * instead of yielding a wrong value.
 */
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

// Checked after escaping, so a name of 67 bytes that all need escaping (201 bytes) is refused,
// while 200 plain letters pass.
constexpr std::size_t kMaxEscapedLength = 200;

// The message is the action, the path and strerror's reason, as in "cannot write <path>:
// <reason>". The error number is passed in from the failing call, so building the string cannot
// disturb it.
[[noreturn]] void throw_system(const std::string& what, const fs::path& path, int error) {
  throw Error(ErrorKind::System, what + " " + path.string() + ": " + std::strerror(error));
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  // A negative descriptor means none is held, either because open failed or because release()
  // handed it over.
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor to the caller, who must close it; used where close's own result has to be
  // checked, after which the destructor closes nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Uppercase ASCII is not in this set, so an unfolded name still escapes ('A' becomes %41). '.' and
// '/' always become %2E and %2F, so no escaped name can spell "." or ".." or hold a path
// separator.
bool keeps_byte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
         byte == ' ' || byte >= 0x80;
}

// Accepts hex digits in either case and returns -1 otherwise; unescape_name then leaves a '%' that
// is not followed by two hex digits as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Loops because write may store only part of the buffer. An interrupted call (EINTR) is retried;
// any other failure throws, naming `path`.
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

// Only A-Z change, so multi-byte UTF-8 sequences pass through byte for byte and non-ASCII letters
// keep their case.
std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Every byte outside keeps_byte becomes '%' plus two uppercase hex digits, so '%' itself becomes
// %25 and the result can be reversed; for example "a/b" gives "a%2Fb". The limit is checked after
// escaping because escaping can triple a name's length.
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

// Reverses escape_name: a '%' followed by two hex digits becomes one byte (i skips the two
// digits), and any other byte is copied. For example "100%25" gives "100%".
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

// decode_value_header accepts exactly these three spellings. The "?" after the switch is reached
// only for a value outside the enum.
const char* value_type_name(ValueType type) {
  switch (type) {
    case ValueType::String: return "REG_SZ";
    case ValueType::Dword: return "REG_DWORD";
    case ValueType::Binary: return "REG_BINARY";
  }
  return "?";
}

// The header line comes first, then the name and the data with no separator; the lengths in the
// header let the name hold spaces and newlines. For example, a REG_SZ named "Pin" holding "1234"
// encodes as "REG_SZ 3 4\nPin1234".
std::string encode_value_file(const ValueFile& value) {
  std::string bytes = value_type_name(value.type);
  bytes += ' ' + std::to_string(value.name.size()) + ' ' + std::to_string(value.data.size()) + '\n';
  bytes += value.name;
  bytes += value.data;
  return bytes;
}

namespace {

// Parsed header line; size is the offset at which the name starts in the file.
struct ValueHeader {
  ValueType type;
  std::size_t name_length;
  std::size_t data_length;
  std::size_t size;  // of the header line, newline included
};

// Parses only the header line; callers check the name and data lengths against the file's size.
ValueHeader decode_value_header(std::string_view bytes, const fs::path& path) {
  auto damaged = [&](const char* why) {
    return Error(ErrorKind::Format, "registry value file " + path.string() + " is damaged: " + why);
  };
  std::size_t newline = bytes.find('\n');
  // The longest valid line, "REG_BINARY" with two 12-digit lengths, is 36 bytes, so a first
  // newline past 64 bytes means no value file. The first newline always ends the header, because
  // the name is written after it.
  if (newline == std::string_view::npos || newline > 64) throw damaged("no header line");
  std::string_view line = bytes.substr(0, newline);
  std::size_t first_space = line.find(' ');
  // The second space is searched for only when a first exists, so npos here covers a line with no
  // space or with only one.
  std::size_t second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) throw damaged("header line incomplete");

  ValueHeader header{};
  std::string_view type_name = line.substr(0, first_space);
  if (type_name == "REG_SZ") {
    header.type = ValueType::String;
  } else if (type_name == "REG_DWORD") {
    header.type = ValueType::Dword;
  } else if (type_name == "REG_BINARY") {
    header.type = ValueType::Binary;
  } else {
    throw damaged("unknown value type");
  }
  // At most 12 digits keeps stoull far from overflow, and refusing a leading zero gives each
  // length exactly one spelling. "x", "-1", "01" and a 14-digit length are all refused.
  auto number = [&](std::string_view text) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos ||
        (text.size() > 1 && text[0] == '0')) {
      throw damaged("bad length in the header line");
    }
    return static_cast<std::size_t>(std::stoull(std::string(text)));
  };
  header.name_length = number(line.substr(first_space + 1, second_space - first_space - 1));
  header.data_length = number(line.substr(second_space + 1));
  header.size = newline + 1;
  // A REG_DWORD is always 4 bytes, so any other length counts as damage.
  if (header.type == ValueType::Dword && header.data_length != 4) throw damaged("a number needs 4 bytes");
  return header;
}

}  // namespace

// The name is the first name_length bytes after the header, and the data is everything left, which
// must be exactly data_length bytes. For example "REG_SZ 1 1\nab" gives name "a" and data "b",
// while "REG_SZ 1 1\nabc" is refused.
ValueFile decode_value_file(std::string_view bytes, const fs::path& path) {
  ValueHeader header = decode_value_header(bytes, path);
  // header.size is one past a newline found in bytes, so this substr is always in range.
  std::string_view rest = bytes.substr(header.size);
  // Lengths are checked one at a time so that no sum can overflow.
  if (header.name_length > rest.size() || header.data_length != rest.size() - header.name_length) {
    throw Error(ErrorKind::Format, "registry value file " + path.string() +
                                       " is damaged: its size does not match its header line");
  }
  return ValueFile{header.type, std::string(rest.substr(0, header.name_length)),
                   std::string(rest.substr(header.name_length))};
}

// Reads in 64 KiB chunks until read returns 0, retrying EINTR. ENOTDIR counts as absent because it
// arises when a component above the file is a file, not a folder. O_CLOEXEC keeps the descriptor
// out of programs started with exec.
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

// Reads at most 4096 bytes, looping because one read may return fewer, then decodes the header
// from that prefix. A name that is not wholly inside what was read is reported as damaged rather
// than returned cut short.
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
  ValueHeader header = decode_value_header(head, path);
  // header.size never exceeds head.size, since the header's newline was found in head, so the
  // subtraction cannot wrap.
  if (header.name_length > head.size() - header.size) {
    throw Error(ErrorKind::Format, "registry value file " + path.string() + " is damaged: name cut short");
  }
  return head.substr(header.size, header.name_length);
}

// The process id separates processes, the shared atomic counter separates calls within one
// process, and a per-thread generator seeded from random_device guards against a reused process id
// or a leftover file.
fs::path temporary_name(const fs::path& folder) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  return folder / ("tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
                   std::to_string(random()));
}

// The temporary is made in the target's own folder, so the rename stays within one file system and
// replaces the target in a single step.
void replace_file_atomically(const fs::path& target, std::string_view content) {
  const fs::path folder = target.parent_path();
  fs::path temporary;
  int raw_fd = -1;
  // Only EEXIST, a name already taken, is retried with a fresh name, up to 100 times. O_EXCL makes
  // the create fail instead of reusing a file another writer holds. The 0600 mode carries over to
  // the target through the rename.
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temporary = temporary_name(folder);
    raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw_fd < 0 && errno != EEXIST) throw_system("cannot create", temporary, errno);
  }
  if (raw_fd < 0) throw_system("cannot create", temporary, EEXIST);
  FileDescriptor fd(raw_fd);
  // Any failure after the create removes the temporary before rethrowing, so no tmp. file stays
  // behind. After a successful rename the unlink is not reached.
  try {
    write_all(fd.get(), content, temporary);
    // The data is flushed before the rename so that it is on disk before the name points at it.
    // Without this, a crash could leave the target renamed to an empty or partial file.
    if (::fsync(fd.get()) != 0) throw_system("cannot flush", temporary, errno);
    // release() comes before close, so a failed close is reported once and the destructor does not
    // close the number again.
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
