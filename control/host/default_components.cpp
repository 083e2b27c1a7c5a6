/*
 * Builds the defaults a control uses: each default_report_engine call also calls
 * default_print_service for the engine's print service.
 */
#include "control/host/default_components.h"

#include "control/report/cups_print_service.h"
#include "control/report/host_adapter.h"

namespace vellum::host {

std::shared_ptr<ReportEngineFactory> default_report_engine() {
  return report_engine::make_report_engine_factory(default_print_service());
}

std::shared_ptr<report_engine::PrintService> default_print_service() {
  return report_engine::CupsPrintService::from_machine();
}

}  // namespace vellum::host
