// readVoucherAndSignXml: the service's voucher-and-signatures document read into a held-voucher
// document, each seal verified through the provider the service names and each signature
// checked through the signing server.

#include <string>

#include "control/documents/voucher_documents.h"
#include "control/host/messages.h"
#include "control/host/tvellum.h"

namespace vellum::host {

std::string TVellum::readVoucherAndSignXml(const std::string& voucher) {
  documents::VoucherReaderCalls calls;
  calls.voucher_text = [this](const std::string& text) { voucherStr = text; };
  calls.stamp_provider = [this] { return connectStampServer(); };
  calls.verify_zk = [this](const std::string& data, const std::string& seal) { return verifyStampZK(data, seal); };
  calls.verify_mv = [this](const std::string& data, const std::string& seal) { return verifyStampMV(data, seal); };
  calls.verify_signature = [this](const std::string& signature) { PKCS7VerifyData(signature); };
  calls.show_message = [](const std::string& text) { show_message(text); };
  return documents::read_voucher_and_sign(voucher, calls);
}

}  // namespace vellum::host
