#pragma once
// PinCache: the PIN of a BJCA key remembered across processes for 1800 seconds, in the registry
// value HKEY_CLASSES_ROOT "SOFTWARE\PelorFinance" "HctSBUZyr" (a string, at most 255 bytes read).
//
// The value carries a 64-byte PinRecord in scrambled form:
//   byte 0       MiddlewareKind (low byte) in use when stored
//   bytes 1-26   the first 26 bytes of the BJCA device serial, byte 27 zero
//   bytes 28-31  time of storing (seconds), 32-bit little-endian
//   bytes 32-63  the PIN, zero-terminated (at most 31 bytes)
// Scrambled text: standard base64 (no line breaks) of salt (1 byte), m (16-bit little-endian)
// and the m bytes of the record's gzip stream transformed with two-key triple DES in ECB mode
// (key derived from the salt and a fixed constant; the decryption direction when scrambling,
// the encryption direction when unscrambling; the last m mod 8 bytes stay as they are).
//
// The value is read with the lenient base64 codec of the seal library (line breaks and spaces
// dropped, '-' read as '/'), and a stream without the gzip magic is taken as stored.
// A value is written at most once per 15 seconds per process (the middleware record's
// pin_cache_last_store); one that cannot be decoded, or belongs to another kind or key, is
// ignored and left in place; one found expired is deleted, and so is the value when the PIN
// cache is cleared (Forget). A PIN longer than 31 bytes is not cached.
// Clock: the middleware discovery's; salt: the random source given here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "seal/keys/middleware_discovery.h"

namespace seal::keys {

inline constexpr const char* kPinCacheKey = "SOFTWARE\\PelorFinance";
inline constexpr const char* kPinCacheValue = "HctSBUZyr";
inline constexpr time_t kPinCacheLifetime = 1800;
inline constexpr time_t kPinCacheWriteInterval = 15;
inline constexpr size_t kPinCacheReadLimit = 255;
inline constexpr size_t kPinRecordPinLimit = 31;

using PinRecord = std::array<uint8_t, 64>;

// The record of a PIN for a key of `kind` with device serial `serial`, stored at `when`.
PinRecord make_pin_record(MiddlewareKind kind, std::string_view serial, time_t when, std::string_view pin);

// `random_value`: a C rand() value; the salt is '0' + value % 200, '<' becoming '>'.
std::string ScramblePinRecord(const PinRecord& record, int random_value);
// Nothing for text that is too short, not base64, of the wrong length or not a gzip stream of
// at least one byte. A stream shorter than 64 bytes leaves the rest of the record zero.
std::optional<PinRecord> UnscramblePinRecord(std::string_view text);

class PinCache {
 public:
  explicit PinCache(MiddlewareDiscovery& keys, std::function<int()> random = {});

  // 1 stored or skipped (within the write interval, no middleware, PIN too long), 0 failed.
  int PinCacheStore(std::string_view pin, std::string_view serial);
  // 1 and the PIN when a usable value is stored, else 0.
  int PinCacheLoad(std::string& pin, std::string_view serial);
  // Deletes the stored value (if any), so that no later login can use it; the next store writes
  // at once.
  void Forget();

 private:
  MiddlewareDiscovery& keys_;
  std::function<int()> random_;
};

}  // namespace seal::keys
