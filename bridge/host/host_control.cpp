#include "bridge/host/host_control.h"

#include "control/report/folder_print_service.h"
#include "control/report/host_adapter.h"

namespace bridge {

HostControl make_host_control(const HostPaths& paths) {
  vellum::host::ControlSettings settings;
  settings.report_engine = report_engine::make_report_engine_factory(
      std::make_shared<report_engine::FolderPrintService>(paths.printed()));
  HostControl control;
  control.dispatch = vellum::host::create_vellum(std::move(settings));
  control.viewer = &report_engine::engine_viewer(control.dispatch->object().context().GRPrintViewer1());
  control.documents = &control.dispatch->object().viewing();
  return control;
}

}  // namespace bridge
