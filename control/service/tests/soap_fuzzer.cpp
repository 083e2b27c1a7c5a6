// Feeds arbitrary bytes to the SOAP response, request and WSDL readers: they must raise
// platform::Error or succeed, never crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/service/operations.h"
#include "control/service/soap_codec.h"
#include "control/service/wsdl.h"
#include "platform/base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto table = vellum::service::operations();
  // The first byte picks the operation whose answer the rest is read as.
  const auto& op = table[data[0] % table.size()];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    vellum::service::read_response(op, body);
  } catch (const platform::Error&) {
  }
  try {
    vellum::service::read_request(body);
  } catch (const platform::Error&) {
  }
  try {
    vellum::service::read_wsdl_endpoint(body, vellum::service::kServiceName, vellum::service::kPortName);
  } catch (const platform::Error&) {
  }
  return 0;
}
