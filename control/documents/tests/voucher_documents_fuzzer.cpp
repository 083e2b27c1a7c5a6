// The readers of page-supplied documents: the stamp or certificate descriptor and the
// single-voucher MOF document. Any bytes either give a result or raise platform::Error.

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/documents/voucher_result.h"
#include "platform/base/error.h"
#include "platform/text/byte_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string byte_text = platform::stream_to_string(std::string(reinterpret_cast<const char*>(data), size));
  try {
    vellum::documents::readStampXml(byte_text);
  } catch (const platform::Error&) {
  }
  try {
    // An empty kind stops before the diagnostic copy is written.
    vellum::documents::getVoucherResultXml(byte_text, "", "1", "SN", "v");
  } catch (const platform::Error&) {
  }
  return 0;
}
