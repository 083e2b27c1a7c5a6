#pragma once
// Addresses of the e-voucher service that the control derives or falls back to.
//
// The hosts are configuration values read from the environment on every call:
//   VELLUM_SERVICE_LOOPBACK_HOST  host of the default address (default "127.0.0.1")
//   VELLUM_SERVICE_CENTRAL_HOST   host of the central deployment (default "127.0.0.1")
// The ports and paths are fixed.

#include <string>
#include <string_view>

namespace vellum::service {

// "http://<loopback host>:8080/KRYN/services/OCXService", with "?wsdl" when `use_wsdl`.
std::string default_service_address(bool use_wsdl);

// "http://<central host>:8000/KRYN/services/VELLUMOCXService?wsdl".
std::string central_wsdl_address();

// The base address of a service URL: everything up to and including the "/" that begins the
// first "/services"; empty when the URL holds no "/services".
std::string service_base_address(std::string_view url);

// base + "services/OCXService?wsdl".
std::string wsdl_address_for_base(std::string_view base);

}  // namespace vellum::service
