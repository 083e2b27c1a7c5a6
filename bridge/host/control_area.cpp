#include "bridge/host/control_area.h"

#include "control/report/print_viewer.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"

namespace bridge {

void ControlArea::attach(report_engine::PrintViewer& viewer) {
  viewer_ = &viewer;
  viewer.SetChangedHandler([this] { changed_ = true; });
}

void ControlArea::send_if_changed() {
  if (!viewer_ || !changed_) return;
  changed_ = false;
  send();
}

void ControlArea::send() {
  const long seq = ++seq_;
  const report_engine::RasterPage* page = viewer_->CurrentPage();
  std::string png = page ? viewer_->CurrentPagePng() : std::string();
  const size_t chunks = (png.size() + kViewChunkBytes - 1) / kViewChunkBytes;
  json header{{"type", "view"},
              {"seq", seq},
              {"width", page ? page->width : 0},
              {"height", page ? page->height : 0},
              {"page", page ? viewer_->PageIndex() : 0},
              {"pages", page ? viewer_->PageCount() : 0},
              {"zoom", viewer_->Zoom()},
              {"chunks", chunks}};
  if (!out_.write(header.dump())) return;
  for (size_t i = 0; i < chunks; ++i) {
    json chunk{{"type", "view_chunk"},
               {"seq", seq},
               {"index", i},
               {"data", platform::encode_base64(std::string_view(png).substr(i * kViewChunkBytes, kViewChunkBytes))}};
    if (!out_.write(chunk.dump())) return;
  }
}

int ControlArea::act(std::string_view action, double zoom) {
  using platform::Error;
  using platform::ErrorKind;
  if (!viewer_ || !viewer_->Running()) throw Error(ErrorKind::Argument, "the control shows no page");
  report_engine::PrintViewer& v = *viewer_;
  if (action == "next") {
    v.NextPage();
  } else if (action == "prior") {
    v.PriorPage();
  } else if (action == "first" || action == "last") {
    const bool forward = action == "last";
    for (size_t before = v.PageIndex() + 1; before != v.PageIndex();) {
      before = v.PageIndex();
      forward ? v.NextPage() : v.PriorPage();
    }
  } else if (action == "zoom") {
    if (!(zoom >= 0.1 && zoom <= 8)) throw Error(ErrorKind::Argument, "zoom must be between 0.1 and 8");
    v.SetZoom(zoom);
  } else {
    throw Error(ErrorKind::Argument, "unknown view action '" + std::string(action) + "'");
  }
  return static_cast<int>(v.PageIndex());
}

}  // namespace bridge
