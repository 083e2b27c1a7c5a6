#pragma once
// Our report engine behind the control's report-engine interface (control/common/report_engine.h):
// the factory the control is given, and access from a control's report objects back to the
// engine objects, for hosts that show the rendered pages.

#include <memory>

#include "control/common/report_engine.h"
#include "control/report/print_service.h"

namespace report_engine {

class Report;
class PrintViewer;
class ReportDesigner;

// Makes report objects and viewers of this engine. Every report made prints through
// `print_service`; without one, printing raises an error (report.h).
std::shared_ptr<vellum::common::ReportEngineFactory> make_report_engine_factory(
    std::shared_ptr<PrintService> print_service = nullptr);

// The engine report behind a report object of the factory. Throws platform::Error(Argument)
// for an object this engine did not make.
std::shared_ptr<Report> engine_report(vellum::common::Report& report);
// The engine viewer behind a viewer of the factory (its current page as pixels or PNG).
// Throws platform::Error(Argument) for a viewer this engine did not make.
PrintViewer& engine_viewer(vellum::common::ReportViewer& viewer);
// The engine designer behind a designer of the factory.
ReportDesigner& engine_designer(vellum::common::ReportDesigner& designer);

}  // namespace report_engine
