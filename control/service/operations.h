#pragma once
// The operations of the e-voucher service interface OCXWebServiceHandler, in interface order,
// with parameter names and wire types. The SOAP client checks every call against this table and
// the service simulator reads requests and writes its WSDL from it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/service/soap_types.h"

namespace vellum::service {

struct Parameter {
  const char* name;
  SoapType type;
};

struct Operation {
  int number;  // 1-based position in the interface
  const char* name;
  std::vector<Parameter> parameters;
  SoapType result;

  // The answer element: operations answering a Map name it "<name>Return" (the registered return
  // part); the others are answered the same way by the service and read by position.
  std::string return_element() const { return std::string(name) + "Return"; }
  std::string response_element() const { return std::string(name) + "Response"; }
};

// All 67 operations, in interface order.
std::span<const Operation> operations();

// The operation with this exact name, or nullptr.
const Operation* find_operation(std::string_view name);

// Namespace of the interface, its operations and its two array types.
inline constexpr const char* kServiceNamespace = "urn:evoucher:OCXWebServiceHandler";
// Namespace of the Apache SOAP "Map" and "mapItem" types.
inline constexpr const char* kApacheSoapNamespace = "http://xml.apache.org/xml-soap";
inline constexpr const char* kServiceName = "OCXWebServiceHandlerService";
inline constexpr const char* kPortName = "OCXService";

}  // namespace vellum::service
