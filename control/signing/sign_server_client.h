#pragma once
// The sign-server client library, "SureCSPAPI.dll", loaded by name through the dynlib layer the
// first time the control needs it and kept for the life of the process.
//
// Its four functions, as the control calls them (every result: 0 = success, else the client's
// error code):
//   SVS_InitServerConnect(&context, config_file)        connects; stores the handle
//   SVS_FinalizeServerConnect(&context)                 closes the connection
//   SVS_PKCS7SignData(context, detached, cert_id, alg, data, data_len, out, &out_len)
//        in: out_len = capacity of out; out: the signature's length
//   SVS_PKCS7VerifyData(context, 0, 0, data, data_len, signature, signature_len)

#include <cstdint>

namespace vellum::signing {

inline constexpr const char* kSignServerLibrary = "SureCSPAPI.dll";

struct SignServerApi {
  int32_t (*SVS_InitServerConnect)(void** context, const char* config_file);
  int32_t (*SVS_FinalizeServerConnect)(void** context);
  int32_t (*SVS_PKCS7SignData)(void* context, int32_t detached, const char* cert_id, int32_t algorithm,
                               const unsigned char* data, int32_t data_len, unsigned char* out,
                               int32_t* out_len);
  int32_t (*SVS_PKCS7VerifyData)(void* context, int32_t detached, int32_t algorithm, const unsigned char* data,
                                 int32_t data_len, const unsigned char* signature, int32_t signature_len);
};

// The loaded client. Raises platform::Error when the library or one of its functions is missing.
const SignServerApi& sign_server_api();

}  // namespace vellum::signing
