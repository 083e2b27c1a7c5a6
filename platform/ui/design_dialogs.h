#pragma once
// What the template designer window is shown and answers. The control opens it modally with a
// report template (control/report's text format); the window edits a copy and hands the text
// back when it is closed. The host shows it in a trusted window (bridge/PROTOCOL.md: kind
// "designer").

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct DesignRequest {
  std::string caption;                  // the window's caption ("模板设计")
  std::string template_text;            // the template as opened (UTF-8 template text)
  std::vector<std::string> data_fields;  // names a field box or grid column may bind to
  // The page of `template_text` drawn by the report engine, as PNG at `zoom` (1 = 96 dpi,
  // 0.1 to 8), with the data fields empty. Throws platform::Error naming the line for text the
  // engine refuses, so the window can say what is wrong while the user edits.
  std::function<std::string(const std::string& template_text, double zoom)> page_png;
};

// The window's state when it was closed. `text` is the edited template; `dirty` is true when
// the user changed anything (the text may still equal the opening text after an undo).
struct DesignAnswer {
  std::string text;
  bool dirty = false;
  bool operator==(const DesignAnswer&) const = default;
};

}  // namespace platform
