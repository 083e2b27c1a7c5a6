#pragma once
// What a control gets when its settings name nothing else: our report engine (control/report)
// printing through the default print service. Tests and hosts replace them through
// ControlSettings.

#include <memory>

#include "control/host/common_names.h"
#include "control/report/print_service.h"

namespace vellum::host {

// Folder of the documents folder that default printing writes to.
inline constexpr const char* kDefaultPrintFolder = "Vellum_Print";

// Our report engine printing through default_print_service().
std::shared_ptr<ReportEngineFactory> default_report_engine();

// One PDF file per print job ("job-0001.pdf", ...) and the last preview ("preview.pdf") in
// kDefaultPrintFolder of the documents folder the machine has when printing starts (made then).
std::shared_ptr<report_engine::PrintService> default_print_service();

}  // namespace vellum::host
