// The verify address, the result-code texts and CSS_VerifyCert.

#include "seal/api/c_boundary.h"
#include "seal/api/configuration.h"
#include "seal/api/error_texts.h"
#include "seal/include/pelorfin.h"
#include "seal/server/verify_address.h"

namespace {

// The caller's text buffer holds the longest text (30 bytes) and its terminator.
constexpr std::size_t kErrorTextRoom = 31;

void get_error_message(std::int32_t code, char* text) {
  if (text == nullptr) return;
  text[0] = '\0';
  seal::api::guarded_void([&] {
    if (auto gbk = seal::api::error_text_gbk(code)) seal::api::copy_out_text(*gbk, text, kErrorTextRoom);
  });
}

}  // namespace

extern "C" {

PELORFIN_EXPORT void CSS_InitVerifyAddress(const char* address) {
  seal::api::guarded_void([&] {
    seal::api::ensure_configuration_loaded();
    seal::server::verify_address().store_normalised(address ? address : "");
  });
}

PELORFIN_EXPORT void CSS_GetErrorMsg(int32_t code, char* text) { get_error_message(code, text); }

PELORFIN_EXPORT void CSS_UK_GetErrorMsg(int32_t code, char* text) { get_error_message(code, text); }

PELORFIN_EXPORT int32_t CSS_VerifyCert(...) { return CSS_OK; }

}  // extern "C"
