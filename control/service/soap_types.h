#pragma once
// Value types of the e-voucher service interface as the C++ side sees them.
//
//   string                  -> std::string (UTF-8 text)
//   Integer                 -> int32_t
//   TByteDynArray           -> TByteDynArray, a std::string holding raw bytes (xsd:base64Binary)
//   ArrayOf_soapenc_string  -> std::vector<std::string> (SOAP-encoded array of soapenc:string)
//   ArrayOf_xsd_anyType     -> std::vector<AnyValue> (SOAP-encoded array of xsd:anyType)
//   Map / mapItem           -> Map, a std::vector<MapItem> (Apache SOAP map, items named "item")

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vellum::service {

using TByteDynArray = std::string;
using ArrayOf_soapenc_string = std::vector<std::string>;

// Bytes carried inside an anyType value (xsd:base64Binary), kept apart from text.
struct AnyBytes {
  std::string bytes;
  bool operator==(const AnyBytes&) const = default;
};

// One simple value of any type: nil, xsd:string, xsd:int, xsd:long, xsd:double, xsd:boolean or
// xsd:base64Binary. Types a peer sends that are none of these are read as their text.
using AnyValue = std::variant<std::monostate, std::string, int32_t, int64_t, double, bool, AnyBytes>;
using ArrayOf_xsd_anyType = std::vector<AnyValue>;

struct MapItem {
  AnyValue key;
  AnyValue value;
  bool operator==(const MapItem&) const = default;
};
using Map = std::vector<MapItem>;

// Wire type of a parameter or result.
enum class SoapType {
  None,          // an operation without result
  String,        // xsd:string
  Int,           // xsd:int
  Bytes,         // xsd:base64Binary
  StringArray,   // ArrayOf_soapenc_string
  AnyTypeArray,  // ArrayOf_xsd_anyType
  Map,           // apachesoap:Map
};

// A parameter or result value; the alternative matches the SoapType (String and Bytes both
// travel as std::string, the SoapType says which).
using SoapValue =
    std::variant<std::monostate, std::string, int32_t, ArrayOf_soapenc_string, ArrayOf_xsd_anyType, Map>;

const char* soap_type_name(SoapType type) noexcept;

}  // namespace vellum::service
