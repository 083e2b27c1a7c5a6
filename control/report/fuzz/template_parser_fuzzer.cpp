// Any text either parses into a template whose elements lie in sane bounds or fails with
// platform::Error; nothing else may happen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "control/report/template_parser.h"
#include "platform/base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    report_engine::ReportTemplate tpl = report_engine::parse_template(
        std::string_view(reinterpret_cast<const char*>(data), size));
    for (const report_engine::Element& e : tpl.elements) {
      if (e.kind == report_engine::ElementKind::Grid) {
        double used = 0;
        for (const auto& c : e.columns) used += c.width_mm;
        if (e.columns.empty() || e.rows < 1 || used > e.rect.w + 1e-6) std::abort();
      }
    }
  } catch (const platform::Error&) {
  }
  return 0;
}
