#pragma once
// The control a page connection gets: TVellum with every part wired (our report engine with
// its print service, the seal and key libraries the control links), and the viewer whose
// pages the page shows.

#include <memory>

#include "bridge/host/host_paths.h"
#include "control/host/dispatch.h"

namespace report_engine {
class PrintViewer;
}

namespace vellum::viewing {
class DocumentViewing;
}

namespace bridge {

struct HostControl {
  std::unique_ptr<vellum::host::VellumDispatch> dispatch;
  report_engine::PrintViewer* viewer = nullptr;  // owned by the control
  vellum::viewing::DocumentViewing* documents = nullptr;  // owned by the control
};

// A whole control: our report engine printing on the machine's printers (CUPS queues and the
// IPP printers of printers.conf in the layout's system folder), with the print dialog shown
// through the host's trusted dialogs.
HostControl make_host_control(const HostPaths& paths);

}  // namespace bridge
