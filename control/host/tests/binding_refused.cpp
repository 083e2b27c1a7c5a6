// Bindings that must not compile, one per function: each binds a handler to a row it does not
// fit. The test control_binding_refused builds this file and expects the compiler to refuse
// every one with the binding's own message.

#include <cstdint>
#include <string>

#include "control/host/dispatch_bindings.h"

namespace vellum::host {
namespace {

int32_t takes_a_number(TVellum&, int32_t) { return 0; }

}  // namespace

Binding refused_unknown_name() { return bind<"Initialise">(&TVellum::Initialize); }

Binding refused_method_as_property() {
  return bind<"GetLastErr", InvokeKind::PropertyGet>(&TVellum::GetLastErr);
}

Binding refused_argument_count() { return bind<"pageUp">(&TVellum::SetCurrentVoucher); }

Binding refused_parameter_type() { return bind<"PKCS7VerifyData">(&takes_a_number); }

Binding refused_result_type() { return bind<"GetLastErr">(&TVellum::GetPageCount); }

}  // namespace vellum::host
