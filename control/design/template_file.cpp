#include <optional>
#include <string_view>

#include "control/design/template_design.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/ui/ui.h"

namespace vellum::design {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

void TemplateDesign::saveGrfFile(const std::string& grfStr) {
  const std::string_view filter = kTemplateFileFilter;
  const std::string_view extension = filter.substr(filter.size() - 4);  // ".grd"
  const std::string_view file_kind = filter.substr(0, filter.find('|'));
  std::optional<std::string> chosen = platform::current_ui().ask_save_path(file_kind, "");
  if (!chosen) return;
  std::string file_name = *chosen;
  if (!ends_with(file_name, extension)) file_name += extension;

  // A character the ANSI code page lacks would be written as '?': refuse instead of writing a
  // template that differs from the one given.
  const std::string ansi = platform::utf8_to_gbk(grfStr);
  if (platform::gbk_to_utf8(ansi) != grfStr) {
    throw platform::Error(platform::ErrorKind::Argument,
                          "saveGrfFile: nothing was written to \"" + file_name +
                              "\": the template holds characters the ANSI code page (GBK) cannot write");
  }
  platform::write_file_atomically(file_name, ansi);
}

}  // namespace vellum::design
