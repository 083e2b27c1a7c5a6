#pragma once
// The control's own area as the page shows it in <vellum-view>: the page the viewer shows,
// sent as PNG after every call that changed it, and the paging and zoom the page asks for.
//
// A picture goes out as one "view" message (sequence number, size, page, pages, zoom, number of
// chunks) and then its PNG bytes in "view_chunk" messages, base64, each well under the message
// cap. A document page also carries where the control placed it in its area ("left", "top"),
// so the page draws it where the control would. A stopped viewer is sent as a view with no
// pages and no chunks (the page clears).

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/host/framing.h"

namespace report_engine {
class PrintViewer;
}

namespace vellum::viewing {
class DocumentViewing;
}

namespace bridge {

using json = nlohmann::json;

// Raw PNG bytes per chunk: base64 makes 4/3 of it, well under kMaxMessageBytes with the JSON.
inline constexpr size_t kViewChunkBytes = 512 * 1024;

class ControlArea {
 public:
  explicit ControlArea(FrameWriter& out) : out_(out) {}

  // Follows this viewer's changes from now on.
  void attach(report_engine::PrintViewer& viewer);
  // Follows the documents the control shows (PDF and office files); the area shows whichever
  // of the two changed last.
  void attach(vellum::viewing::DocumentViewing& documents);

  // Sends the shown page when it changed since the last send.
  void send_if_changed();

  // A view action of the page: "first", "prior", "next", "last" or "zoom" (with `zoom` from 0.1
  // to 8). Answers the shown page's index; throws platform::Error(Argument) for an unknown
  // action or a zoom out of range, and (Argument) when the control shows nothing.
  int act(std::string_view action, double zoom);

 private:
  void send();
  void send_document();
  struct Placement {
    int left = 0, top = 0;
  };
  void send_picture(int width, int height, int page, int pages, double zoom, const std::string& png,
                    const Placement* placement = nullptr);

  FrameWriter& out_;
  report_engine::PrintViewer* viewer_ = nullptr;
  vellum::viewing::DocumentViewing* documents_ = nullptr;
  bool showing_document_ = false;
  bool changed_ = false;
  long seq_ = 0;
};

}  // namespace bridge
