// Coercion of page-supplied text to every declared parameter type: any input either converts or
// is refused with an OleSysError, and a converted number reads back as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/host/common_names.h"
#include "control/host/variant.h"

using vellum::host::OleSysError;
using vellum::host::Variant;
using vellum::host::VarType;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Variant text(std::string(reinterpret_cast<const char*>(data), size));
  for (VarType target : {VarType::I2, VarType::I4, VarType::Int, VarType::UI4, VarType::R8, VarType::Bool,
                         VarType::Bstr, VarType::Dispatch}) {
    try {
      Variant converted = text.change_type(target);
      if (converted.type() != target) std::abort();
      if (target == VarType::I4) {
        Variant back = converted.change_type(VarType::Bstr).change_type(VarType::I4);
        if (!(back == converted)) std::abort();
      }
    } catch (const OleSysError&) {
    }
  }
  return 0;
}
