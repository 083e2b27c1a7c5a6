/*
 * Keeps one rendered page of a shared report, with the toolbar state beside it. Every render goes
 * through show(): it reads the page count, clamps the index, renders at the current zoom, and only
 * then records the index and notifies. Start, Refresh, NextPage, PriorPage and SetZoom all end in
 * show(). An empty page_ is what "stopped" means, which is why navigation does nothing while
 * stopped.
 */
#include "control/report/print_viewer.h"

#include <algorithm>

#include "control/report/report.h"
#include "platform/base/error.h"

namespace report_engine {

using platform::Error;
using platform::ErrorKind;

PrintViewer::PrintViewer()
    : toolbar_{ToolbarControl::FirstPage, ToolbarControl::PriorPage, ToolbarControl::NextPage,
               ToolbarControl::LastPage,  ToolbarControl::Print,     ToolbarControl::Export,
               ToolbarControl::ZoomIn,    ToolbarControl::ZoomOut} {}

void PrintViewer::Report(std::shared_ptr<report_engine::Report> report) { report_ = std::move(report); }

void PrintViewer::show(size_t page_index) {
  if (!report_) {
    Stop();
    throw Error(ErrorKind::Argument, "the viewer has no report to show");
  }
  page_count_ = report_->PageCount();
  // Clamps to the last page, so a Refresh after the data shrank shows the new last page: index 7
  // with 5 pages renders index 4.
  page_index = std::min(page_index, page_count_ - 1);
  try {
    page_ = report_->RenderPage(page_index, zoom_);
  } catch (...) {
    page_.reset();  // never keep showing a page that no longer matches the report
    throw;
  }
  // The index is recorded only after a successful render.
  page_index_ = page_index;
  notify();
}

void PrintViewer::Start() {
  // Reset first so that a failed first render leaves the viewer stopped instead of showing the
  // previous report's page.
  page_.reset();
  show(0);
}

void PrintViewer::Stop() {
  if (!page_) return;
  page_.reset();
  notify();
}

void PrintViewer::Refresh() {
  if (page_) show(page_index_);
}

void PrintViewer::NextPage() {
  if (page_ && page_index_ + 1 < page_count_) show(page_index_ + 1);
}

void PrintViewer::PriorPage() {
  if (page_ && page_index_ > 0) show(page_index_ - 1);
}

void PrintViewer::SetZoom(double zoom) {
  // Written as a negated range test so that NaN is rejected too.
  if (!(zoom >= 0.1 && zoom <= 8.0))
    throw Error(ErrorKind::Argument, "zoom " + std::to_string(zoom) + " is outside 0.1 to 8");
  zoom_ = zoom;
  if (page_) show(page_index_);
}

std::string PrintViewer::CurrentPagePng() const {
  if (!page_) throw Error(ErrorKind::Argument, "the viewer shows no page (it is stopped)");
  return encode_png(*page_);
}

void PrintViewer::RemoveToolbarControl(int control_type) {
  // Erase-remove drops every matching button. An unknown type changes nothing and, unlike
  // UpdateToolbar, never notifies.
  toolbar_.erase(std::remove(toolbar_.begin(), toolbar_.end(), static_cast<ToolbarControl>(control_type)), toolbar_.end());
}

void PrintViewer::UpdateToolbar() { notify(); }

}  // namespace report_engine
