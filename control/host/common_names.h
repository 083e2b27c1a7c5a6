#pragma once
// The host works in control/common's terms (result codes, safe-call errors, the report-engine
// and events interfaces, messages, the client log, error codes) as in its own: the names are
// visible in vellum::host, so vellum::host::HRESULT, vellum::host::ReportEngineFactory, ...
// keep naming them for the control's callers.

#include "control/common/client_log.h"
#include "control/common/error_codes.h"
#include "control/common/hresult.h"
#include "control/common/ivellum_events.h"
#include "control/common/messages.h"
#include "control/common/report_engine.h"

namespace vellum::host {
using namespace vellum::common;
}  // namespace vellum::host
