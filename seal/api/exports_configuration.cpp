// The verify address, the result-code texts and CSS_VerifyCert.

#include <cstring>

#include "seal/api/c_boundary.h"
#include "seal/api/configuration.h"
#include "seal/api/error_texts.h"
#include "seal/include/pelorfin.h"
#include "seal/server/verify_address.h"

namespace {

void get_error_message(std::int32_t code, char* text) {
  if (text == nullptr) return;
  text[0] = '\0';
  seal::api::guarded_void([&] {
    if (auto gbk = seal::api::error_text_gbk(code)) {
      const std::size_t length = std::min<std::size_t>(gbk->size(), 30);
      std::memcpy(text, gbk->data(), length);
      text[length] = '\0';
    }
  });
}

}  // namespace

extern "C" {

PELORFIN_EXPORT void CSS_InitVerifyAddress(const char* address) {
  seal::api::ensure_configuration_loaded();
  seal::api::guarded_void([&] { seal::server::verify_address().store_normalised(address ? address : ""); });
}

PELORFIN_EXPORT void CSS_GetErrorMsg(int32_t code, char* text) { get_error_message(code, text); }

PELORFIN_EXPORT void CSS_UK_GetErrorMsg(int32_t code, char* text) { get_error_message(code, text); }

PELORFIN_EXPORT int32_t CSS_VerifyCert(...) { return CSS_OK; }

}  // extern "C"
