/*
 * Builds the service's fixed addresses around a host read from the environment, and takes the base
 * out of a service URL so the WSDL address can be built again on it.
 */
#include "control/service/service_address.h"

#include <cstdlib>

namespace vellum::service {
namespace {

std::string host_from(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset variable and an empty one both fall back to the loopback address.
  return value != nullptr && *value != '\0' ? value : "127.0.0.1";
}

}  // namespace

std::string default_service_address(bool use_wsdl) {
  std::string address =
      "http://" + host_from("VELLUM_SERVICE_LOOPBACK_HOST") + ":8080/KRYN/services/OCXService";
  if (use_wsdl) address += "?wsdl";
  return address;
}

std::string central_wsdl_address() {
  return "http://" + host_from("VELLUM_SERVICE_CENTRAL_HOST") + ":8000/KRYN/services/VELLUMOCXService?wsdl";
}

std::string service_base_address(std::string_view url) {
  const size_t at = url.find("/services");
  if (at == std::string_view::npos) return {};
  return std::string(url.substr(0, at + 1));
}

std::string wsdl_address_for_base(std::string_view base) {
  return std::string(base) + "services/OCXService?wsdl";
}

}  // namespace vellum::service
