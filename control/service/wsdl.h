#pragma once
// Reading the service description: the endpoint address of a named port of a named service.

#include <string>
#include <string_view>

namespace vellum::service {

// The soap:address location of port `port` of service `service` in the WSDL document `wsdl`.
// Raises WsdlError (message containing "WSDL") when the document is not XML, is not a WSDL 1.1
// description, or lacks the service, the port or its address.
std::string read_wsdl_endpoint(std::string_view wsdl, std::string_view service, std::string_view port);

}  // namespace vellum::service
