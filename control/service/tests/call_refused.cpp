// Service calls that must not compile, one per function: each does not fit its operation. The
// test control_service_call_refused builds this file and expects the compiler to refuse every
// one with the call's own message.

#include <string>

#include "control/service/ocx_web_service_handler.h"

namespace vellum::service {

const std::string text;

void refused_unknown_operation(OCXWebServiceHandler& handler) { handler.call<"getDates">(); }

// getVoucherType takes one argument.
void refused_argument_count(OCXWebServiceHandler& handler) { handler.call<"getVoucherType">(text, text); }

// getVoucherAndSign takes stYear as an Integer.
void refused_argument_type(OCXWebServiceHandler& handler) {
  handler.call<"getVoucherAndSign">(text, text, text, text);
}

}  // namespace vellum::service
