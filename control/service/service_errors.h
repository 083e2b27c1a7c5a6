#pragma once
// Errors raised by the e-voucher service client.
//
//   SoapFault  the service answered a SOAP fault; what() is the fault string exactly.
//   WsdlError  the service description could not be fetched or read; what() contains "WSDL".
//   platform::HttpError (from platform/http) is raised unchanged for transport failures, and
//   platform::Error(Format) for an answer that is not a readable SOAP response.

#include <string>

#include "platform/base/error.h"

namespace vellum::service {

class SoapFault : public platform::Error {
 public:
  SoapFault(std::string fault_code, std::string fault_string)
      : platform::Error(platform::ErrorKind::Library, fault_string),
        fault_code_(std::move(fault_code)),
        fault_string_(std::move(fault_string)) {}
  const std::string& fault_code() const noexcept { return fault_code_; }
  const std::string& fault_string() const noexcept { return fault_string_; }

 private:
  std::string fault_code_;
  std::string fault_string_;
};

class WsdlError : public platform::Error {
 public:
  WsdlError(platform::ErrorKind kind, const std::string& message) : platform::Error(kind, message) {}
};

}  // namespace vellum::service
