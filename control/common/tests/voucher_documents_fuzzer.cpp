// The readers of documents that arrive from the page or the service: the stamp or certificate
// descriptor, the single-voucher MOF document, the voucher-and-signatures document, the voucher
// document and the template document. Any bytes either give a result or raise platform::Error.

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/common/template_document.h"
#include "control/common/voucher_documents.h"
#include "control/common/voucher_result.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/byte_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string byte_text = platform::stream_to_string(bytes);
  try {
    vellum::common::readStampXml(byte_text);
  } catch (const platform::Error&) {
  }
  try {
    // An empty kind stops before the diagnostic copy is written.
    vellum::common::getVoucherResultXml(byte_text, "", "1", "SN", "v");
  } catch (const platform::Error&) {
  }
  try {
    vellum::common::VoucherReaderCalls calls;
    calls.voucher_text = [](const std::string&) {};
    calls.stamp_provider = [] { return std::string("QM"); };
    calls.verify_mv = [](const std::string&, const std::string& seal) { return seal; };
    calls.verify_zk = calls.verify_mv;
    calls.verify_signature = [](const std::string&) {};
    calls.show_message = [](const std::string&) {};
    vellum::common::read_voucher_and_sign(byte_text, calls);
  } catch (const platform::Error&) {
  }
  try {
    vellum::common::getVoucher3Data(platform::gbk_to_utf8(bytes));
  } catch (const platform::Error&) {
  }
  try {
    const auto plies = vellum::common::ply_list(vellum::common::template_document_text(bytes));
    if (plies.size() > 1) vellum::common::decode_ply(plies, 0);
  } catch (const platform::Error&) {
  }
  return 0;
}
