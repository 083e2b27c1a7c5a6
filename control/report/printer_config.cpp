/*
 * Parses printers.conf text into named IPP printers and an optional default, and reads that text
 * from a file. Each line is trimmed, and blanks and comments are skipped. The rest is split at its
 * first '=' and checked at once, so the first bad line throws. The default is checked against the
 * printers only after every line, so "default=" may come before the printer it names.
 */
#include "control/report/printer_config.h"

#include <fstream>
#include <sstream>

#include "platform/base/error.h"
#include "platform/paths/paths.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

std::string trimmed(std::string_view s) {
  // Strips spaces, tabs and carriage returns, so files with CRLF line ends parse the same; an
  // all-blank string gives "".
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  size_t last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

bool is_ipp_address(std::string_view uri) {
  return (uri.rfind("ipp://", 0) == 0 && uri.size() > 6) || (uri.rfind("ipps://", 0) == 0 && uri.size() > 7);
}

}  // namespace

PrinterConfig parse_printer_config(std::string_view text) {
  PrinterConfig config;
  int line_no = 0;
  // line_no counts every physical line, blanks and comments included, so the message points at the
  // line as it stands in the file.
  auto fail = [&line_no](const std::string& what) {
    throw Error(ErrorKind::Format, "printers.conf line " + std::to_string(line_no) + ": " + what);
  };
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') continue;
    size_t eq = content.find('=');
    if (eq == std::string::npos) fail("expected key=value");
    std::string key = trimmed(std::string_view(content).substr(0, eq));
    // Split at the first '=', so a value may itself contain '='.
    std::string value = trimmed(std::string_view(content).substr(eq + 1));
    if (key == "default") {
      // A later default line overrides an earlier one; an empty value keeps the rule that the
      // first printer is the default.
      config.default_printer = value;
    } else if (key == "printer") {
      // Split at the first '|': a name cannot contain '|', an address may.
      size_t bar = value.find('|');
      if (bar == std::string::npos) fail("expected printer=name|ipp://address");
      ConfiguredPrinter printer{trimmed(std::string_view(value).substr(0, bar)),
                                trimmed(std::string_view(value).substr(bar + 1))};
      if (printer.name.empty()) fail("the printer has no name");
      if (!is_ipp_address(printer.uri)) fail("\"" + printer.uri + "\" is not an ipp:// or ipps:// address");
      for (const ConfiguredPrinter& p : config.printers)
        if (p.name == printer.name) fail("the printer \"" + printer.name + "\" is named twice");
      config.printers.push_back(std::move(printer));
    } else {
      fail("unknown key \"" + key + "\"");
    }
  }
  if (!config.default_printer.empty()) {
    bool known = false;
    for (const ConfiguredPrinter& p : config.printers) known = known || p.name == config.default_printer;
    if (!known) throw Error(ErrorKind::Format, "printers.conf: the default \"" + config.default_printer + "\" names no printer");
  }
  return config;
}

PrinterConfig read_printer_config(const std::filesystem::path& file) {
  std::error_code ec;
  // With an error code, exists does not throw; a missing file, or one whose existence cannot be
  // determined, gives the empty configuration.
  if (!std::filesystem::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || in.bad()) throw Error(ErrorKind::System, "cannot read \"" + file.string() + "\"");
  return parse_printer_config(text.str());
}

std::filesystem::path machine_printer_config_file() { return platform::machine().system_dir / "printers.conf"; }

}  // namespace report_engine
