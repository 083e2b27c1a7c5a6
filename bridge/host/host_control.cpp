/*
 * Creates the dispatch and takes the viewer and document-viewing pointers from its object, which
 * the control owns; they are valid only while dispatch lives.
 */
#include "bridge/host/host_control.h"

#include "control/report/host_adapter.h"

namespace bridge {

HostControl make_host_control(const HostPaths&) {
  HostControl control;
  control.dispatch = vellum::host::create_vellum();
  control.viewer = &report_engine::engine_viewer(control.dispatch->object().context().GRPrintViewer1());
  control.documents = &control.dispatch->object().viewing();
  return control;
}

}  // namespace bridge
