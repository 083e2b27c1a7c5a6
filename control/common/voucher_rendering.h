#pragma once
// The steps that show a voucher in a report object: data objects, seal pictures in the picture
// boxes named by seal numbers, and the display report handed to the viewer. Showing a voucher
// (control/documents) and printing it run them in their own order.

#include <string>

#include "control/common/control_context.h"

namespace vellum::common {

// binaryData := a new data object of the display report.
void new_data_object(ControlContext& ctx);

// Seal picture `gif` (base64) into the display report's picture box named `stamp_no`, when the
// display report has such a control.
void place_seal_image(ControlContext& ctx, const std::string& stamp_no, const std::string& gif);

// Every seal of stampNoList/gifList whose control the display report has, into `target`'s
// control of that name, through the data object `data` (already made). Raises when `target`
// has no picture box of that name.
void place_all_seal_images(ControlContext& ctx, Report& target, ReportBinaryObject& data);

// Toolbar hidden, the display report set, the viewer started.
void present_display_report(ControlContext& ctx);

}  // namespace vellum::common
