/*
 * Parses web origins into a scheme, a lower-case host and a port, and keeps two kinds of origin
 * lists. parse_origin accepts https, or http only on a loopback host, with nothing after the
 * authority and a port from 1 to 65535; it fills in 443 or 80 when no port is given. AllowList
 * compares parsed origins, so case and an explicit default port do not matter. ConfirmedOrigins
 * keeps a file with one origin per line, which contains() rereads on each call and remember()
 * rewrites whole.
 */
#include "bridge/host/origins.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "platform/base/error.h"

namespace bridge {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; });
  return out;
}

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool is_loopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as a dotted quad.
  int parts = 0;
  size_t pos = 0;
  while (pos <= host.size()) {
    size_t dot = host.find('.', pos);
    std::string_view part = std::string_view(host).substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    int value = -1;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
  }
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

}  // namespace

std::string Origin::text() const {
  int default_port = scheme == "https" ? 443 : 80;
  return scheme + "://" + host + (port == default_port ? "" : ":" + std::to_string(port));
}

std::optional<Origin> parse_origin(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  Origin origin;
  origin.scheme = lower(text.substr(0, sep));
  if (origin.scheme != "https" && origin.scheme != "http") return std::nullopt;
  std::string_view authority = text.substr(sep + 3);
  // Nothing after the authority: no path (not even "/"), query, fragment or user info.
  if (authority.find_first_of("/?#@\\ ") != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  // A colon splits off a port only after the last ']', so "[::1]" has no port while "[::1]:8080"
  // has 8080.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!valid_host(host)) return std::nullopt;
  origin.host = lower(host);
  origin.port = origin.scheme == "https" ? 443 : 80;
  // A host shorter than the authority means a colon was split off, so "example.test:" fails on its
  // empty port text.
  if (colon != std::string_view::npos && host.size() != authority.size()) {
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      return std::nullopt;
    }
    origin.port = value;
  }
  if (origin.scheme == "http" && !is_loopback(origin.host)) return std::nullopt;
  return origin;
}

std::vector<std::string> AllowList::add_text(std::string_view text) {
  std::vector<std::string> skipped;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view entry = line;
    // Text after '#' is dropped; lines blank after trimming are skipped, and any other line that
    // fails to parse is returned for reporting.
    if (size_t hash = entry.find('#'); hash != std::string_view::npos) entry = entry.substr(0, hash);
    entry = trim(entry);
    if (entry.empty()) continue;
    if (auto origin = parse_origin(entry)) {
      origins_.insert(*origin);
    } else {
      skipped.emplace_back(entry);
    }
  }
  return skipped;
}

void AllowList::add_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file adds nothing and raises no error.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  for (const std::string& line : add_text(text.str())) {
    std::cerr << "vellum-host: " << file.string() << ": not an origin that can be allowed: " << line << "\n";
  }
}

bool AllowList::allows(std::string_view origin) const {
  auto parsed = parse_origin(origin);
  return parsed && origins_.count(*parsed) > 0;
}

bool ConfirmedOrigins::contains(std::string_view origin) const {
  auto wanted = parse_origin(origin);
  if (!wanted) return false;
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    // Rereading on every call means origins remembered by another host process are seen; a missing
    // file holds no origins.
    if (auto known = parse_origin(trim(line)); known && *known == *wanted) return true;
  }
  return false;
}

void ConfirmedOrigins::remember(std::string_view origin) {
  auto parsed = parse_origin(origin);
  if (!parsed) throw platform::Error(platform::ErrorKind::Argument, "not an origin: " + std::string(origin));
  if (contains(origin)) return;
  std::string text;
  {
    std::ifstream in(file_);
    std::stringstream existing;
    existing << in.rdbuf();
    text = existing.str();
  }
  // A last line with no newline gets one, so the new origin starts its own line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += parsed->text() + "\n";
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  std::filesystem::path temporary = file_;
  // The whole new text is written to a pid-suffixed temporary file and then renamed over the file,
  // so a reader never sees a half-written file.
  temporary += ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw platform::Error(platform::ErrorKind::System, "cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file_, ec);
  if (ec) throw platform::Error(platform::ErrorKind::System, "cannot write " + file_.string() + ": " + ec.message());
}

}  // namespace bridge
