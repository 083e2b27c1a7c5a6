// Feeds arbitrary bytes to the certificate input reader (PEM, DER, PKCS#7 and PKCS#12 forms) and
// renders every item of whatever certificate it accepts.

#include <cstddef>
#include <cstdint>

#include "platform/base/error.h"
#include "seal/records/certificate_items.h"
#include "seal/records/certificate_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace seal::records;
  const X509Ptr certificate = read_certificate({data, size});
  if (!certificate) return 0;
  for (int item = 1; item <= 6; ++item) {
    try {
      certificate_item_text(certificate.get(), item);
    } catch (const platform::Error&) {
      // Unrenderable names are refused; reading outside them is not.
    }
  }
  return 0;
}
