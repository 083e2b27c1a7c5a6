/*
 * Packs a PIN, key serial and time into a fixed 64-byte record, then scrambles it into registry
 * text and reads it back, with the clock coming from the middleware discovery. Scrambling
 * compresses the record with gzip and runs the whole 8-byte blocks through two-key triple DES
 * under a key derived from a one-byte salt. The salt and the stream length go in front, and the
 * whole is base64 encoded. PinCache writes that text under HKEY_CLASSES_ROOT. On load it accepts
 * the value only when the middleware kind, the first 26 serial bytes and the storing time all
 * match the current key and clock.
 */
#include "seal/keys/pin_cache.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/error.h"
#include "platform/base/openssl_handles.h"
#include "platform/registry/registry.h"
#include "platform/text/base64_text.h"
#include "seal/keys/gzip_buffer.h"

namespace seal::keys {
namespace {

// The library's fixed constant behind the derived keys. Values scrambled under another constant
// cannot be read back and are ignored.
constexpr std::array<uint8_t, 16> kKeyConstant = {0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x6B, 0xF4, 0x38,
                                                  0x0D, 0xA2, 0x7F, 0x44, 0xE9, 0x1C, 0xB5, 0x63};

// Each of bytes 0-14 is computed in int, then truncated to 8 bits, and a zero result becomes i +
// 1. Byte 15 is the constant's own last byte. Example for salt '0' (48), byte 0: (0x5A·48 + 1) / 2
// = 2160, which truncates to 112.
std::array<uint8_t, 16> derive_key(uint8_t salt) {
  std::array<uint8_t, 16> key{};
  for (int i = 0; i < 15; ++i) {
    auto byte = static_cast<uint8_t>((kKeyConstant[i] * salt + i + 1) / 2);
    key[i] = byte != 0 ? byte : static_cast<uint8_t>(i + 1);
  }
  key[15] = kKeyConstant[15];
  return key;
}

// Two-key triple DES in ECB over the whole 8-byte blocks of `bytes`, in place.
bool transform(uint8_t* bytes, size_t length, const std::array<uint8_t, 16>& key, bool encrypt) {
  // Only whole blocks are transformed, and any tail stays as it is. Example: length 37 transforms
  // 32 bytes and leaves the last 5 unchanged; a length under 8 returns true without touching
  // anything.
  const size_t whole = length - length % 8;
  if (whole == 0) return true;
  platform::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
    return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int out_length = 0;
  // The output is one block larger than the input because that is the room EVP_CipherUpdate may
  // use. With padding off, exactly `whole` bytes must come back, or the call fails.
  std::vector<uint8_t> out(whole + 8);
  if (EVP_CipherUpdate(ctx.get(), out.data(), &out_length, bytes, static_cast<int>(whole)) != 1 ||
      static_cast<size_t>(out_length) != whole)
    return false;
  std::memcpy(bytes, out.data(), whole);
  return true;
}

// The value is read as canonical base64 only, nothing skipped.
constexpr platform::Base64Policy kValuePolicy = platform::Base64Policy::Canonical;

// Any decoding error that platform::decode_base64 reports as platform::Error becomes "no value",
// so callers never see an exception from a malformed string.
std::optional<std::vector<uint8_t>> unbase64(std::string_view text) {
  try {
    const std::string bytes = platform::decode_base64(text, kValuePolicy);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  } catch (const platform::Error&) {
    return std::nullopt;
  }
}

}  // namespace

// Unset bytes stay zero. That keeps byte 27 and byte 63 zero, so both the serial and the PIN
// always end with a terminator even at their limits. The serial is copied up to its first NUL,
// with at most 26 bytes. The time goes in little-endian: 0x12345678 is stored as 78 56 34 12.
PinRecord make_pin_record(MiddlewareKind kind, std::string_view serial, time_t when, std::string_view pin) {
  PinRecord record{};
  record[0] = static_cast<uint8_t>(static_cast<int32_t>(kind) & 0xFF);
  std::memcpy(record.data() + 1, serial.data(), std::min<size_t>(strnlen(serial.data(), serial.size()), 26));
  const auto stamp = static_cast<uint32_t>(when);
  for (int i = 0; i < 4; ++i) record[28 + i] = static_cast<uint8_t>(stamp >> (8 * i));
  std::memcpy(record.data() + 32, pin.data(), std::min(pin.size(), kPinRecordPinLimit));
  return record;
}

std::string ScramblePinRecord(const PinRecord& record, int random_value) {
  std::vector<uint8_t> stream = GzipCompress(record);
  // The double modulo keeps negative values in range. For example, -5 gives 195 and a salt of 243.
  // Salts run from 48 to 247, and value 12 ('<') is moved to '>'.
  uint8_t salt = static_cast<uint8_t>('0' + (random_value % 200 + 200) % 200);
  if (salt == '<') salt = '>';
  // The decryption direction is used here; UnscramblePinRecord undoes it with the encryption
  // direction. An empty return means failure, and PinCacheStore reports it as 0.
  if (!transform(stream.data(), stream.size(), derive_key(salt), false)) return {};
  std::vector<uint8_t> bytes{salt, static_cast<uint8_t>(stream.size() & 0xFF),
                             static_cast<uint8_t>((stream.size() >> 8) & 0xFF)};
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return platform::encode_base64(bytes);
}

std::optional<PinRecord> UnscramblePinRecord(std::string_view text) {
  // Text under 8 characters cannot hold the 3-byte header plus a gzip stream, so it is rejected
  // before decoding.
  if (text.size() < 8) return std::nullopt;
  auto bytes = unbase64(text);
  if (!bytes || bytes->size() < 3) return std::nullopt;
  const size_t length = (*bytes)[1] | (size_t((*bytes)[2]) << 8);
  // The 16-bit length must account for every byte after the header, with none extra and none
  // missing.
  if (length != bytes->size() - 3) return std::nullopt;
  if (!transform(bytes->data() + 3, length, derive_key((*bytes)[0]), true)) return std::nullopt;
  const std::vector<uint8_t> plain = GzipDecompress({bytes->data() + 3, length});
  // Data without the gzip magic would pass through undecompressed: it is not a record.
  if (plain.empty() || length < 2 || (*bytes)[3] != 0x1F || (*bytes)[4] != 0x8B) return std::nullopt;
  PinRecord record{};
  // At most 64 bytes are copied; a shorter output leaves the rest of the record zero.
  std::memcpy(record.data(), plain.data(), std::min(plain.size(), record.size()));
  return record;
}

// Without a supplied source, salts come from C rand().
PinCache::PinCache(MiddlewareDiscovery& keys, std::function<int()> random)
    : keys_(keys), random_(random ? std::move(random) : [] { return std::rand(); }) {}

int PinCache::PinCacheStore(std::string_view pin, std::string_view serial) {
  KeyMiddleware& state = keys_.state();
  if (state.kind == MiddlewareKind::None) return 0;
  const time_t now = keys_.environment().now();
  // Writes are throttled per process. Example: a last store at 1000 skips calls up to 1015 and
  // writes again at 1016. A zero stamp never throttles, so the first store writes at once.
  if (state.pin_cache_last_store != 0 && now <= state.pin_cache_last_store + kPinCacheWriteInterval) return 1;
  if (pin.size() > kPinRecordPinLimit) return 1;
  try {
    platform::Registry registry = platform::Registry::open_default();
    registry.create_key(platform::Hive::ClassesRoot, kPinCacheKey);
    const std::string text = ScramblePinRecord(make_pin_record(state.kind, serial, now, pin), random_());
    if (text.empty()) return 0;
    // On any exception pin_cache_last_store is left unchanged, so the next call tries to write
    // again.
    registry.write_string(platform::Hive::ClassesRoot, kPinCacheKey, kPinCacheValue, text);
  } catch (const std::exception&) {
    return 0;
  }
  state.pin_cache_last_store = now;
  return 1;
}

int PinCache::PinCacheLoad(std::string& pin, std::string_view serial) {
  const KeyMiddleware& state = keys_.state();
  if (state.kind == MiddlewareKind::None) return 0;
  std::string text;
  try {
    platform::Registry registry = platform::Registry::open_default();
    text = registry.read_string(platform::Hive::ClassesRoot, kPinCacheKey, kPinCacheValue).value_or("");
  } catch (const std::exception&) {
    return 0;
  }
  // Only the first 255 characters are considered, and anything longer is cut before decoding.
  if (text.size() > kPinCacheReadLimit) text.resize(kPinCacheReadLimit);
  if (text.size() < 2) return 0;
  const auto record = UnscramblePinRecord(text);
  if (!record) return 0;
  // A value stored under another middleware kind is ignored, not deleted.
  if ((*record)[0] != static_cast<uint8_t>(static_cast<int32_t>(state.kind) & 0xFF)) return 0;
  const std::string stored_serial(reinterpret_cast<const char*>(record->data() + 1), strnlen(reinterpret_cast<const char*>(record->data() + 1), 26));
  const std::string wanted(serial.substr(0, std::min<size_t>(strnlen(serial.data(), serial.size()), 26)));
  if (stored_serial != wanted) return 0;
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= uint32_t((*record)[28 + i]) << (8 * i);
  const auto now = static_cast<int64_t>(keys_.environment().now());
  // The record is valid only from its own timestamp up to 1800 seconds later. Example: stored at
  // 1000, it is accepted from 1000 through 2800. A clock reading earlier than the stamp rejects
  // the value.
  if (now < stored || now > static_cast<int64_t>(stored) + kPinCacheLifetime) return 0;
  const char* stored_pin = reinterpret_cast<const char*>(record->data() + 32);
  pin.assign(stored_pin, strnlen(stored_pin, kPinRecordPinLimit));
  return 1;
}

}  // namespace seal::keys
