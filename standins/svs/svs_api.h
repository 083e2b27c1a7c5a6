#pragma once
// The sign-server client: connects to a signing server and has it make and check PKCS#7
// signatures. Loaded by name ("SureCSPAPI.dll"; the library file is libsurecspapi.so).
//
// Contract of every function:
// - Returns SVS_OK (0) on success, else one of the SVS_ERR_* codes below; nothing throws.
// - Text arguments are zero-terminated GBK; data and signatures are byte buffers with 32-bit
//   lengths. The caller owns every buffer; the library keeps none of them after returning.
// - A context is made by SVS_InitServerConnect and released by SVS_FinalizeServerConnect; a
//   null context is SVS_ERR_NOT_CONNECTED. One context is used by one thread at a time.
//
// Configuration file (UTF-8 XML). Its path is a Windows path such as "c:\SureCryptoCfg.xml" in
// GBK, mapped to this machine through the drive table platform/paths reads from the environment
// (VOUCHER_DRIVES, VOUCHER_ROOT) at each connection; a path without a drive is on drive C:
//
//     <SureCryptoCfg>
//       <SignServer url="http://127.0.0.1:8090/svs" connectTimeoutMs="5000" readTimeoutMs="30000"/>
//     </SureCryptoCfg>
//
// "url" is required; the timeouts are optional (defaults 10000 and 30000 ms). Connecting
// checks that the server answers "<url>/status".

#include <stdint.h>

#if defined(__GNUC__)
#define SVS_EXPORT __attribute__((visibility("default")))
#else
#define SVS_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SVS_OK = 0,
  SVS_ERR_PARAM = 0x20000001,             // null pointer or negative length
  SVS_ERR_CONFIG = 0x20000002,            // configuration file missing, unreadable or without url
  SVS_ERR_CONNECT = 0x20000003,           // signing server unreachable or not answering
  SVS_ERR_NOT_CONNECTED = 0x20000004,     // null context
  SVS_ERR_BUFFER_TOO_SMALL = 0x20000005,  // signature longer than the capacity (*length says how long)
  SVS_ERR_CERT_NOT_FOUND = 0x20000006,    // the server holds no certificate of that identifier
  SVS_ERR_SIGN = 0x20000007,              // the server could not sign
  SVS_ERR_VERIFY = 0x20000008,            // signature invalid or its signer not trusted
  SVS_ERR_FORMAT = 0x20000009,            // not a PKCS#7 signed-data with attached content
  SVS_ERR_SERVER = 0x2000000A,            // the server answered something unexpected
  SVS_ERR_ALGORITHM = 0x2000000B,         // algorithm code other than 17 (SHA-256 with RSA)
  SVS_ERR_INTERNAL = 0x2000000C,          // out of memory or another failure inside the library
};

// Reads the configuration, checks the server and stores a new context in *context.
SVS_EXPORT int32_t SVS_InitServerConnect(void** context, const char* config_path);

// Releases *context and sets it to null.
SVS_EXPORT int32_t SVS_FinalizeServerConnect(void** context);

// Signs the first `data_length` bytes of `data` with the certificate `cert_id` names. `detached`
// 0 puts the content into the signature. `algorithm` must be 17. On entry *signature_length is
// the capacity of `signature`; on success it is the signature's length (DER signed-data). When
// the capacity is too small: SVS_ERR_BUFFER_TOO_SMALL with the needed length in
// *signature_length.
SVS_EXPORT int32_t SVS_PKCS7SignData(void* context, int32_t detached, const char* cert_id, int32_t algorithm,
                                     const unsigned char* data, int32_t data_length, unsigned char* signature,
                                     int32_t* signature_length);

// Verifies a signature that carries its content. `detached` and `reserved` must be 0, `data`
// null and `data_length` 0 (detached signatures are not supported: SVS_ERR_PARAM).
SVS_EXPORT int32_t SVS_PKCS7VerifyData(void* context, int32_t detached, int32_t reserved,
                                       const unsigned char* data, int32_t data_length,
                                       const unsigned char* signature, int32_t signature_length);

#ifdef __cplusplus
}
#endif
