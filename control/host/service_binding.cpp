// The two IVellum methods that bind the control to an e-voucher service address.

#include <string>

#include "control/host/client_log.h"
#include "control/host/error_codes.h"
#include "control/host/messages.h"
#include "control/host/tvellum.h"
#include "control/service/ocx_web_service_handler.h"
#include "control/service/service_address.h"
#include "platform/base/error.h"

namespace vellum::host {

std::shared_ptr<service::OCXWebServiceHandler> TVellum::bind_service(const std::string& wsdl_url) {
  if (settings_.bind_service) return settings_.bind_service(wsdl_url);
  return service::GetOCXWebServiceHandler(true, wsdl_url);
}

service::OCXWebServiceHandler& TVellum::service() {
  if (!VellumOcxWebServiceObj) {
    throw platform::Error(platform::ErrorKind::Argument,
                          "no e-voucher service is bound: set the service address first");
  }
  return *VellumOcxWebServiceObj;
}

int32_t TVellum::SetEvoucherServiceUrl(const std::string& url) {
  VellumVoucherUrl = service::service_base_address(url);
  erroCode = kErrServiceAddressEmpty;
  if (VellumVoucherUrl.empty()) return erroCode;
  try {
    std::shared_ptr<service::OCXWebServiceHandler> bound = bind_service(service::wsdl_address_for_base(VellumVoucherUrl));
    if (!bound) {
      erroCode = kErrServiceConnectFailed;
      return erroCode;
    }
    VellumOcxWebServiceObj = std::move(bound);
    connectSignServer();
    erroCode = kErrNone;
  } catch (const std::exception& e) {
    WriteLog("SetEvoucherServiceUrl", kTagMethod);
    WriteLog("url:" + url, kTagInput);
    if (std::string(e.what()).find("WSDL") != std::string::npos) {
      WriteLog(error_message(kErrServiceUnreachable), kTagError);
      erroCode = kErrServiceUnreachable;
    } else {
      show_message(e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return erroCode;
}

int32_t TVellum::setVellumEvoucherServiceUrl(const std::string& voucherUrl) {
  VellumVoucherUrl = voucherUrl;
  std::string wsdl;
  if (VellumVoucherUrl.find("/Vellum/") != std::string::npos) {
    // The central deployment: its fixed address, whatever else the given address says. A
    // binding that raises there obtained no reference either.
    wsdl = service::central_wsdl_address();
    erroCode = kErrServiceConnectFailed;
  } else {
    VellumVoucherUrl = service::service_base_address(VellumVoucherUrl);
    erroCode = kErrServiceAddressEmpty;
    if (VellumVoucherUrl.empty()) return erroCode;
    wsdl = service::wsdl_address_for_base(VellumVoucherUrl);
  }
  try {
    std::shared_ptr<service::OCXWebServiceHandler> bound = bind_service(wsdl);
    if (bound) {
      VellumOcxWebServiceObj = std::move(bound);
      erroCode = kErrNone;
    } else {
      erroCode = kErrServiceConnectFailed;
    }
  } catch (const std::exception& e) {
    show_message(e.what());
  }
  return erroCode;
}

}  // namespace vellum::host
