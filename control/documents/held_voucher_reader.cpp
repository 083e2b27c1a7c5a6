// readVoucherAndSignXml: the service's voucher-and-signatures document read into a held-voucher
// document, each seal verified through the provider the service names and each signature
// checked through the signing server (both reached through the context's feature calls).

#include <string>

#include "control/common/messages.h"
#include "control/common/voucher_documents.h"
#include "control/documents/voucher_list.h"

namespace vellum::documents {

std::string VoucherList::readVoucherAndSignXml(const std::string& voucher) {
  const common::FeatureCalls& features = ctx_.calls;
  common::VoucherReaderCalls calls;
  calls.voucher_text = [this](const std::string& text) { ctx_.vouchers.voucherStr = text; };
  calls.stamp_provider = [&features] { return features.connectStampServer(); };
  calls.verify_zk = [&features](const std::string& data, const std::string& seal) {
    return features.verifyStampZK(data, seal);
  };
  calls.verify_mv = [&features](const std::string& data, const std::string& seal) {
    return features.verifyStampMV(data, seal);
  };
  calls.verify_signature = [&features](const std::string& signature) { features.PKCS7VerifyData(signature); };
  calls.show_message = [](const std::string& text) { common::show_message(text); };
  return common::read_voucher_and_sign(voucher, calls);
}

}  // namespace vellum::documents
