/*
 * Maps each wire type to the type name written for it, and finds operations by exact name in the
 * table that operations() exposes.
 */
#include "control/service/operations.h"

namespace vellum::service {

const char* soap_type_name(SoapType type) noexcept {
  switch (type) {
    case SoapType::None:
      return "none";
    case SoapType::String:
      return "string";
    case SoapType::Int:
      return "Integer";
    case SoapType::Bytes:
      return "TByteDynArray";
    case SoapType::StringArray:
      return "ArrayOf_soapenc_string";
    case SoapType::AnyTypeArray:
      return "ArrayOf_xsd_anyType";
    case SoapType::Map:
      return "Map";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

std::span<const Operation> operations() { return kOperations; }

const Operation* find_operation(std::string_view name) {
  for (const Operation& op : operations()) {
    // The comparison is case-sensitive and the first entry with that name wins.
    if (name == op.name) return &op;
  }
  return nullptr;
}

}  // namespace vellum::service
