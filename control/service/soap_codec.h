#pragma once
// SOAP 1.1 RPC/encoded envelopes of the e-voucher service: building requests and responses,
// reading them back. Both the client (OCXWebServiceHandler) and the service simulator use it.
//
// Values are written with their encoded type (xsi:type); byte arrays as xsd:base64Binary without
// line breaks; arrays as SOAP-encoded arrays with soapenc:arrayType; Map as the Apache SOAP map
// with "item" elements holding "key" and "value". Text is written UTF-8; a carriage return is
// written as a character reference so it survives the parser's line-end normalisation. Strings
// must be valid UTF-8 without control characters XML 1.0 cannot carry (platform::Error Argument).
//
// Readers accept any prefixes, multi-reference values (href="#id" pointing at an element with
// that id in the body, as Axis writes them) and xsi:nil (read as the type's empty value: "",
// no bytes, 0, empty array). Malformed envelopes, and any message with a document type
// declaration (SOAP forbids them; refusing them keeps entities from expanding), raise
// platform::Error(Format); a Fault body read as a response raises SoapFault.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/service/operations.h"
#include "control/service/soap_types.h"

namespace vellum::service {

inline constexpr const char* kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoapEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Request envelope for `op` with one argument per parameter; each argument's alternative must
// match the parameter's type (platform::Error Argument otherwise).
std::string build_request(const Operation& op, std::span<const SoapValue> arguments);

// The result of `op` from a response body (std::monostate for an operation without result).
SoapValue read_response(const Operation& op, std::string_view body);

struct SoapRequest {
  const Operation* operation = nullptr;
  std::vector<SoapValue> arguments;  // in parameter order
};

// The operation and arguments of a request body. Unknown operations, a wrong namespace and
// missing or misnamed parameters raise platform::Error(Format).
SoapRequest read_request(std::string_view body);

std::string build_response(const Operation& op, const SoapValue& result);
std::string build_fault(std::string_view fault_code, std::string_view fault_string);

// True when the value's alternative can carry the wire type.
bool value_matches(SoapType type, const SoapValue& value) noexcept;

}  // namespace vellum::service
