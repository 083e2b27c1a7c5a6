/*
 * Reads, looks up and rewrites the name map file in the system directory, where each entry line
 * maps a Windows library name to a shared-object path. Names are only ever compared in normalised
 * form, so lookups and replacements ignore ASCII case and slash direction. parse builds the
 * in-memory map, and lookup resolves relative paths against the system directory. add_dll_mapping
 * rewrites the whole file through a scratch file and a rename, keeping every other line, comments
 * included.
 */
#include "platform/dynlib/dll_name_map.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/error.h"
#include "platform/dynlib/dynlib.h"

namespace platform::dynlib_detail {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse like LF ones; text
// that is all whitespace gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool is_comment_or_blank(std::string_view line) {
  const std::string_view content = trimmed(line);
  return content.empty() || content.front() == '#';
}

// The name of a map line, normalised; empty when the line is blank, a comment or malformed.
std::string line_name(std::string_view line) {
  if (is_comment_or_blank(line)) return {};
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return normalised_name(trimmed(line.substr(0, equals)));
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    // A missing file reads as no lines; a file that exists but cannot be opened is an error.
    if (!std::filesystem::exists(file)) return lines;
    throw Error(ErrorKind::System, "cannot read " + file.string() + ": " + std::strerror(errno));
  }
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  // getline ending at end of file sets only eofbit and failbit; badbit marks a real read error.
  if (stream.bad())
    throw Error(ErrorKind::System, "cannot read " + file.string() + ": " + std::strerror(errno));
  return lines;
}

}  // namespace

std::string normalised_name(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string_view base_name(std::string_view name) {
  const auto separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

std::string shared_object_name(std::string_view name) {
  std::string base = normalised_name(base_name(name));
  // Worked example: "C:\Tools\Foo.DLL" gives the base "foo.dll", then "foo", then "libfoo.so".
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
    base.resize(base.size() - 4);
  return "lib" + base + ".so";
}

DllNameMap DllNameMap::read(const std::filesystem::path& system_dir) {
  const std::filesystem::path file = system_dir / kMapFileName;
  std::string text;
  // Lines are rejoined with newlines so parse can number them; a missing final newline in the file
  // makes no difference.
  for (const std::string& line : read_lines(file)) text += line + '\n';
  return parse(text, system_dir, file.string());
}

DllNameMap DllNameMap::parse(std::string_view text, const std::filesystem::path& system_dir,
                             const std::string& file) {
  DllNameMap map;
  map.system_dir_ = system_dir;
  size_t line_number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // With no further newline, the rest of the text is the last line and the loop ends after it.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (is_comment_or_blank(line)) continue;
    const auto equals = line.find('=');
    const std::string_view name =
        equals == std::string_view::npos ? std::string_view{} : trimmed(line.substr(0, equals));
    const std::string_view path =
        equals == std::string_view::npos ? std::string_view{} : trimmed(line.substr(equals + 1));
    // A line without '=', or with nothing on either side of it, stops the whole read with
    // Error(Format) naming the line number.
    if (name.empty() || path.empty())
      throw Error(ErrorKind::Format, file + " line " + std::to_string(line_number) +
                                         ": expected \"Name.dll = /path/to/library.so\", got \"" +
                                         std::string(line) + "\"");
    // A repeated name keeps the path of its last line.
    map.entries_[normalised_name(name)] = std::string(path);
  }
  return map;
}

std::optional<std::filesystem::path> DllNameMap::lookup(std::string_view name) const {
  const auto found = entries_.find(normalised_name(name));
  if (found == entries_.end()) return std::nullopt;
  const std::filesystem::path path(found->second);
  // Example: "lib/x.so" with system_dir /sys gives /sys/lib/x.so, while "/opt/x.so" is returned as
  // it is.
  return path.is_absolute() ? path : system_dir_ / path;
}

}  // namespace platform::dynlib_detail

namespace platform {

void add_dll_mapping(const std::filesystem::path& system_dir, std::string_view windows_name,
                     const std::filesystem::path& so_path) {
  using namespace dynlib_detail;
  const std::string wanted = normalised_name(trimmed(windows_name));
  // Rejects names that would break the line format: '=' would split the name, and a newline would
  // start another line.
  if (wanted.empty() || windows_name.find_first_of("=\n\r") != std::string_view::npos)
    throw Error(ErrorKind::Argument, "unusable library name for the map: \"" +
                                         std::string(windows_name) + "\"");
  std::error_code error;
  std::filesystem::create_directories(system_dir, error);
  if (error)
    throw Error(ErrorKind::System, "cannot create " + system_dir.string() + ": " + error.message());

  const std::filesystem::path file = system_dir / kMapFileName;
  std::ostringstream text;
  for (const std::string& line : read_lines(file))
    if (line_name(line) != wanted) text << line << '\n';
  text << trimmed(windows_name) << " = " << so_path.string() << '\n';

  // A name unique to this process and call, so concurrent writers never share a scratch file.
  static std::atomic<int> counter{0};
  const std::filesystem::path scratch =
      file.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
      std::filesystem::remove(scratch, error);
      throw Error(ErrorKind::System, "cannot write " + scratch.string());
    }
  }
  // The rename replaces the file in one step, so a reader sees either the old map or the new one,
  // never a half-written file.
  std::filesystem::rename(scratch, file, error);
  if (error) {
    const std::string reason = error.message();
    std::filesystem::remove(scratch, error);
    throw Error(ErrorKind::System, "cannot replace " + file.string() + ": " + reason);
  }
}

}  // namespace platform
