#pragma once
// The viewer: shows one report page by page and keeps the shown page rendered for the host
// (pixels with their size, or PNG bytes). It also keeps the state of its toolbar, which the
// host draws.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/report/page_output.h"

namespace report_engine {

class Report;

// The viewer's toolbar buttons, by the type numbers RemoveToolbarControl takes.
enum class ToolbarControl {
  FirstPage = 1,
  PriorPage = 2,
  NextPage = 3,
  LastPage = 4,
  Print = 5,
  Export = 6,
  ZoomIn = 7,
  ZoomOut = 8,
};

class PrintViewer {
 public:
  PrintViewer();

  // The report shown; the viewer shares ownership. Takes effect at the next Start.
  void Report(std::shared_ptr<report_engine::Report> report);
  const std::shared_ptr<report_engine::Report>& Report() const { return report_; }

  // Renders and shows the report's first page. Throws platform::Error(Argument) when no report
  // is set, and passes on rendering errors (the viewer then stays stopped).
  void Start();
  // Stops showing: no page is kept until the next Start.
  void Stop();
  bool Running() const { return page_.has_value(); }

  // Renders the shown page again from the report's current template, data and pictures.
  // Nothing happens while stopped.
  void Refresh();
  // Shows the next or previous page; nothing happens at the last or first page or while stopped.
  void NextPage();
  void PriorPage();
  size_t PageIndex() const { return page_index_; }
  size_t PageCount() const { return page_count_; }

  // Zoom factor (1 = 96 dpi, range 0.1 to 8); a running viewer renders again at once.
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }

  // The shown page, or nullptr while stopped.
  const RasterPage* CurrentPage() const { return page_ ? &*page_ : nullptr; }
  // The shown page as PNG; throws platform::Error(Argument) while stopped.
  std::string CurrentPagePng() const;

  // Toolbar state. ShowToolbar (dispatch index 135 of the original viewer) shows or hides it;
  // RemoveToolbarControl takes a button out (unknown types are ignored); UpdateToolbar tells
  // the host to redraw the toolbar.
  void ShowToolbar(bool shown) { toolbar_shown_ = shown; }
  bool ShowToolbar() const { return toolbar_shown_; }
  void RemoveToolbarControl(int control_type);
  void UpdateToolbar();
  const std::vector<ToolbarControl>& ToolbarControls() const { return toolbar_; }

  // Called after every change of the shown page or the toolbar, for the host to repaint.
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

 private:
  void show(size_t page_index);
  void notify() const {
    if (changed_) changed_();
  }

  std::shared_ptr<report_engine::Report> report_;
  std::optional<RasterPage> page_;
  size_t page_index_ = 0;
  size_t page_count_ = 0;
  double zoom_ = 1.0;
  bool toolbar_shown_ = true;
  std::vector<ToolbarControl> toolbar_;
  std::function<void()> changed_;
};

}  // namespace report_engine
