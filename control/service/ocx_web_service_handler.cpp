/*
 * Calls operations of a SOAP service over HTTP. The constructor records either a fixed endpoint or
 * a WSDL location. invoke builds the request, resolves the endpoint from the WSDL on first use,
 * posts with fixed SOAP 1.1 headers and reads the reply, turning a failing reply into a SoapFault
 * or a system error. GetOCXWebServiceHandler fills in the default address when none is given.
 */
#include "control/service/ocx_web_service_handler.h"

#include "control/service/operations.h"
#include "control/service/service_address.h"
#include "control/service/soap_codec.h"
#include "control/service/wsdl.h"

namespace vellum::service {
namespace {

const std::vector<std::string>& soap_headers() {
  static const std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                                   "SOAPAction: \"\""};
  return headers;
}

}  // namespace

// Only one of wsdl_location_ and endpoint_ is set; an empty endpoint_ is what tells load_wsdl
// there is still a WSDL to read.
OCXWebServiceHandler::OCXWebServiceHandler(bool use_wsdl, std::string address, platform::HttpOptions options)
    : http_(std::make_unique<platform::HttpClient>(std::move(options))) {
  if (use_wsdl) {
    wsdl_location_ = std::move(address);
  } else {
    endpoint_ = std::move(address);
  }
}

OCXWebServiceHandler::~OCXWebServiceHandler() = default;

void OCXWebServiceHandler::load_wsdl() {
  // Once an endpoint is known, whether from the constructor or an earlier successful load, no
  // request for the WSDL is made.
  if (!endpoint_.empty()) return;
  platform::HttpResponse response;
  try {
    response = http_->get(wsdl_location_);
  } catch (const platform::Error& error) {
    throw WsdlError(platform::ErrorKind::System,
                    "WSDL could not be fetched from " + wsdl_location_ + ": " + error.what());
  }
  if (response.status != 200) {
    throw WsdlError(platform::ErrorKind::System, "WSDL could not be fetched from " + wsdl_location_ +
                                                     ": HTTP status " + std::to_string(response.status));
  }
  endpoint_ = read_wsdl_endpoint(response.body, kServiceName, kPortName);
}

SoapValue OCXWebServiceHandler::invoke(const Operation& op, std::vector<SoapValue> arguments) {
  // The request is built before the endpoint is resolved, so a request that cannot be built fails
  // before any network traffic.
  const std::string request = build_request(op, arguments);
  load_wsdl();
  const platform::HttpResponse response = http_->post(endpoint_, request, soap_headers());
  if (response.status == 200) return read_response(op, response.body);
  // A fault comes with an error status (500 under SOAP 1.1); anything else is an HTTP failure.
  try {
    // The body is read only to find a fault; any other read error is dropped in favour of the HTTP
    // status error below.
    read_response(op, response.body);
  } catch (const SoapFault&) {
    throw;
  } catch (const platform::Error&) {
  }
  throw platform::Error(platform::ErrorKind::System, std::string(op.name) + ": the service at " + endpoint_ +
                                                         " answered HTTP status " +
                                                         std::to_string(response.status));
}

std::unique_ptr<OCXWebServiceHandler> GetOCXWebServiceHandler(bool use_wsdl, const std::string& address,
                                                              platform::HttpOptions options) {
  return std::make_unique<OCXWebServiceHandler>(
      use_wsdl, address.empty() ? default_service_address(use_wsdl) : address, std::move(options));
}

}  // namespace vellum::service
