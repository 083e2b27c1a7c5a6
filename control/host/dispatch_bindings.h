#pragma once
// The member bodies behind the IVellum entries: one handler per (DISPID, kind) that the control
// implements. Arguments arrive already coerced to the declared parameter types.

#include <cstdint>
#include <functional>
#include <vector>

#include "control/host/ivellum_table.h"
#include "control/host/tvellum.h"
#include "control/host/variant.h"

namespace vellum::host {

using MemberHandler = std::function<Variant(TVellum&, const std::vector<Variant>&)>;

// The handler of an entry, or nullptr when the member is not available yet.
const MemberHandler* find_handler(int32_t dispid, InvokeKind kind);

}  // namespace vellum::host
