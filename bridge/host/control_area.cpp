/*
 * Tracks which of two sources, a report viewer or a document viewer, changed last, and turns the
 * page it shows into a numbered "view" message followed by base64 PNG chunks. Each attach installs
 * a change handler that sets changed_ and records which source fired. send_if_changed later clears
 * the flag and sends from that source, so several changes between two sends produce one picture.
 * act routes paging and zoom to the document viewer while it is the shown source, and to the
 * report viewer otherwise.
 */
#include "bridge/host/control_area.h"

#include "control/report/print_viewer.h"
#include "control/viewing/document_viewing.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"

namespace bridge {

void ControlArea::attach(report_engine::PrintViewer& viewer) {
  viewer_ = &viewer;
  viewer.SetChangedHandler([this] {
    changed_ = true;
    showing_document_ = false;
  });
}

void ControlArea::attach(vellum::viewing::DocumentViewing& documents) {
  documents_ = &documents;
  documents.SetChangedHandler([this] {
    changed_ = true;
    showing_document_ = true;
  });
}

void ControlArea::send_if_changed() {
  if (!changed_) return;
  changed_ = false;
  // A document change is sent only while a document viewer is attached; otherwise the report
  // viewer is sent, and with neither attached the change is dropped.
  if (showing_document_ && documents_) return send_document();
  if (viewer_) send();
}

void ControlArea::send() {
  const report_engine::RasterPage* page = viewer_->CurrentPage();
  // With no current page a view still goes out with zero size, page and pages and an empty PNG,
  // which makes zero chunks.
  std::string png = page ? viewer_->CurrentPagePng() : std::string();
  send_picture(page ? page->width : 0, page ? page->height : 0, page ? static_cast<int>(viewer_->PageIndex()) : 0,
               page ? static_cast<int>(viewer_->PageCount()) : 0, viewer_->Zoom(), png);
}

void ControlArea::send_document() {
  const vellum::viewing::ShownDocument& shown = documents_->shown();
  const Placement placement{shown.left, shown.top};
  send_picture(shown.picture.width, shown.picture.height, shown.page, shown.pages, shown.zoom,
               vellum::viewing::DocumentViewing::png_bytes(shown.picture), &placement);
}

void ControlArea::send_picture(int width, int height, int page, int pages, double zoom,
                               const std::string& png, const Placement* placement) {
  const long seq = ++seq_;
  // Ceiling division: 1,200,000 bytes at 524,288 per chunk gives 3 chunks, and an empty PNG gives
  // 0.
  const size_t chunks = (png.size() + kViewChunkBytes - 1) / kViewChunkBytes;
  json header{{"type", "view"},
              {"seq", seq},
              {"width", width},
              {"height", height},
              {"page", page},
              {"pages", pages},
              {"zoom", zoom},
              {"chunks", chunks}};
  if (placement) {
    header["left"] = placement->left;
    header["top"] = placement->top;
  }
  // Stops at the first failed write, so no chunk follows a header that did not go out; seq lets
  // the page match chunks to their header.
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
  if (showing_document_ && documents_) {
    // Documents get the same zoom range check as the report viewer; any other action goes to the
    // document viewer unchecked, and its result is returned as the page index.
    if (action == "zoom" && !(zoom >= 0.1 && zoom <= 8)) throw Error(ErrorKind::Argument, "zoom must be between 0.1 and 8");
    return documents_->act(std::string(action), zoom);
  }
  if (!viewer_ || !viewer_->Running()) throw Error(ErrorKind::Argument, "the control shows no page");
  report_engine::PrintViewer& v = *viewer_;
  if (action == "next") {
    v.NextPage();
  } else if (action == "prior") {
    v.PriorPage();
  } else if (action == "first" || action == "last") {
    const bool forward = action == "last";
    // Steps until the index stops moving. before starts one past the index so the loop runs at
    // least once: from page 2 toward "first" it steps to 1, then 0, and a step that leaves 0 at 0
    // ends it.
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
