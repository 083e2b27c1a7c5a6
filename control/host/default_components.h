#pragma once
// What a control gets when its settings name nothing else: our report engine (control/report)
// printing through the default print service. Tests and hosts replace them through
// ControlSettings.

#include <memory>

#include "control/host/common_names.h"
#include "control/report/print_service.h"

namespace vellum::host {


// Our report engine printing through default_print_service().
std::shared_ptr<ReportEngineFactory> default_report_engine();

// The machine's printers: its CUPS queues and the IPP printers of printers.conf in the system
// folder, read when the control is made.
std::shared_ptr<report_engine::PrintService> default_print_service();

}  // namespace vellum::host
