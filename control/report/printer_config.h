#pragma once
// The printers the control offers besides the CUPS queues of the machine: IPP printers named
// in "printers.conf" in the machine's system directory (platform/paths). Where no CUPS
// server runs they are the only destinations.
//
//   # name|IPP address; the default is the printer named by "default", else the first
//   printer=柜台|ipp://192.168.1.20/ipp/print
//   printer=loopback|ipp://127.0.0.1:8631/ipp/print
//   default=柜台
//
// Blank lines and lines starting with '#' are ignored; spaces around names and values too.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace report_engine {

struct ConfiguredPrinter {
  std::string name;
  std::string uri;  // ipp:// or ipps://
  bool operator==(const ConfiguredPrinter&) const = default;
};

struct PrinterConfig {
  std::vector<ConfiguredPrinter> printers;
  std::string default_printer;  // empty: the first
};

// Throws platform::Error(Format) naming the line for an unknown key, a printer without a name
// or with an address that is not ipp:// or ipps://, a name given twice, or a default that names
// no printer.
PrinterConfig parse_printer_config(std::string_view text);

// The file's configuration; a missing file is an empty one. Throws platform::Error(System) when
// the file exists but cannot be read, and what parse_printer_config throws.
PrinterConfig read_printer_config(const std::filesystem::path& file);

// "printers.conf" in the machine's system directory.
std::filesystem::path machine_printer_config_file();

}  // namespace report_engine
