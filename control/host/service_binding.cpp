// The two IVellum methods that bind the control to an e-voucher service address.

#include <string>

#include "control/host/tvellum.h"
#include "control/service/ocx_web_service_handler.h"
#include "control/service/service_address.h"
#include "platform/base/error.h"

namespace vellum::host {

// A binder in the settings replaces the default handler factory for every binding made through
// this method.
std::shared_ptr<service::OCXWebServiceHandler> TVellum::bind_service(const std::string& wsdl_url) {
  if (settings_.bind_service) return settings_.bind_service(wsdl_url);
  return service::GetOCXWebServiceHandler(true, wsdl_url);
}

int32_t TVellum::SetEvoucherServiceUrl(const std::string& url) {
  VellumVoucherUrl = service::service_base_address(url);
  // Set in advance, so an empty base address, and a failure that raises without "WSDL" in its
  // text, both report the address as empty.
  context_.erroCode = kErrServiceAddressEmpty;
  if (VellumVoucherUrl.empty()) return context_.erroCode;
  try {
    std::shared_ptr<service::OCXWebServiceHandler> bound = bind_service(service::wsdl_address_for_base(VellumVoucherUrl));
    if (!bound) {
      context_.erroCode = kErrServiceConnectFailed;
      return context_.erroCode;
    }
    // The previous handler is replaced only when binding succeeds.
    context_.VellumOcxWebServiceObj = std::move(bound);
    // Signing connects only after a handler is bound. The other setter never does this.
    signing_.connectSignServer();
    context_.erroCode = kErrNone;
  } catch (const std::exception& e) {
    WriteLog("SetEvoucherServiceUrl", kTagMethod);
    WriteLog("url:" + url, kTagInput);
    // For example, a raised message that mentions "WSDL" is logged and yields
    // kErrServiceUnreachable. Any other message is shown to the user, and the code stays at
    // kErrServiceAddressEmpty.
    if (std::string(e.what()).find("WSDL") != std::string::npos) {
      WriteLog(error_message(kErrServiceUnreachable), kTagError);
      context_.erroCode = kErrServiceUnreachable;
    } else {
      show_message(e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return context_.erroCode;
}

int32_t TVellum::setVellumEvoucherServiceUrl(const std::string& voucherUrl) {
  VellumVoucherUrl = voucherUrl;
  std::string wsdl;
  // A match keeps the raw address in VellumVoucherUrl instead of reducing it to a base address.
  if (VellumVoucherUrl.find("/Vellum/") != std::string::npos) {
    // The central deployment: its fixed address, whatever else the given address says. A
    // binding that raises there obtained no reference either.
    wsdl = service::central_wsdl_address();
    context_.erroCode = kErrServiceConnectFailed;
  } else {
    VellumVoucherUrl = service::service_base_address(VellumVoucherUrl);
    context_.erroCode = kErrServiceAddressEmpty;
    if (VellumVoucherUrl.empty()) return context_.erroCode;
    wsdl = service::wsdl_address_for_base(VellumVoucherUrl);
  }
  try {
    std::shared_ptr<service::OCXWebServiceHandler> bound = bind_service(wsdl);
    if (bound) {
      context_.VellumOcxWebServiceObj = std::move(bound);
      context_.erroCode = kErrNone;
    } else {
      context_.erroCode = kErrServiceConnectFailed;
    }
  } catch (const std::exception& e) {
    // Unlike SetEvoucherServiceUrl, nothing is logged here, and the preset code is returned.
    show_message(e.what());
  }
  return context_.erroCode;
}

}  // namespace vellum::host
