#pragma once
// The EStamp component: makes and verifies signed seals at its own seal server. Loaded by name
// ("EStamp.dll"; the library file is libestamp.so) and held by the control's hidden EStamp form.
//
// Contract of every function:
// - Nothing throws. Text arguments and results are zero-terminated UTF-8 (the component's
//   strings are Unicode); lengths are counts of characters (Unicode code points), not bytes.
// - A text result is owned by the library and stays valid until the next call of any of these
//   functions on the same thread; the caller copies it. An empty text means failure, and
//   OCX_CSS_UK_GetLastError then says why.
// - The server address is process-wide: the one OCX_CSS_SetServerUrl accepted last.
//
// Formats (ours): a signed seal text is base64 without line breaks of a DER PKCS#7 signed-data
// over the UTF-8 bytes of the stamped characters, detached, made by the seal's certificate; a
// seal picture text is base64 without line breaks of a PNG. The server's pages are those of
// testkit/estampserver: "<address>/status", "<address>/sign?seal=<id>", "<address>/verify".

#include <stdint.h>

#if defined(__GNUC__)
#define ESTAMP_EXPORT __attribute__((visibility("default")))
#else
#define ESTAMP_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Results of OCX_CSS_SetServerUrl.
enum {
  ESTAMP_OK = 0,
  ESTAMP_ERR_ADDRESS = 1,      // not an http:// or https:// address
  ESTAMP_ERR_UNREACHABLE = 2,  // the server did not answer its status page with "ready"
};

// Checks that `server_url` answers and keeps it as the server address. 0 when accepted.
ESTAMP_EXPORT int32_t OCX_CSS_SetServerUrl(const char* server_url);

// The signed seal text of the first `data_chars` characters of `data` (all of them when the
// count is larger) with the seal `seal_id`, made at `server_url` (the kept address when empty).
// `cert_verify` is not used. Empty on failure.
ESTAMP_EXPORT const char* OCX_CSS_SignData(const char* data, int32_t data_chars, const char* seal_id,
                                           const char* server_url, const char* cert_verify);

// The seal picture text of a signed seal that holds for the first `data_chars` characters of
// `data`, checked at the kept server address; `signed_seal_chars` characters of `signed_seal`
// are read. Empty when the seal does not hold or cannot be checked.
ESTAMP_EXPORT const char* OCX_CSS_VerifyDataEx(const char* data, int32_t data_chars, const char* signed_seal,
                                               int32_t signed_seal_chars);

// The text of the last failure on this thread ("" when the last call succeeded).
ESTAMP_EXPORT const char* OCX_CSS_UK_GetLastError(void);

#ifdef __cplusplus
}
#endif
