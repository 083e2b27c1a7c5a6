#pragma once
// StampStore: the seals kept on the user's key, one named object per seal, in the layout of the
// key's middleware (MiddlewareKind of key_middleware.h):
//
//   kind 8  HaiTai file API: stamp file StampFileId(name) holding a 32-bit little-endian length n
//           and n bytes (n <= 29,996, so a file never exceeds 30,000 bytes); index file 0x311
//           holding a 32-bit little-endian L and L bytes of entries "<" name "V,V" id "," n ">"
//           back to back, in the order added, header included at most 1024 bytes.
//   kinds 1, 2  PKCS#11: one token data object per seal, CKA_LABEL "Pelor", CKA_APPLICATION the
//           name, CKA_VALUE the bytes (no terminators).
//   kind 7  BJCA SOF: device file "MVSL" + name holding the bytes; a file of one byte or less
//           counts as absent (a deletion writes one zero byte).
//
// Names are byte strings (GBK as callers hand them over). Stored bytes are exactly the caller's.
//
// Where this store is stricter than the layouts require, so that no seal is lost or mistaken
// for another:
//   - a name is matched exactly (PKCS#11 application value, HaiTai index entry): an object whose
//     name only begins like the requested one, or an unnamed object, is not a match;
//   - a HaiTai write is refused (-17) when another stored name has the same file id (their data
//     would share one file) or when the index would exceed 1024 bytes; both are checked before
//     anything is written. A HaiTai read needs the name's index entry;
//   - a HaiTai change (write or delete) is first written whole to the journal file 0x310, then
//     carried out, then the journal is deleted; every HaiTai operation first finishes a change a
//     pulled key or an ended process left there, so an interrupted replace leaves the old or the
//     new seal, and an interrupted index rewrite loses no entry. A BJCA replace is one
//     SOF_WriteFile of the whole file (no deletion marker first);
//   - a HaiTai delete of a name missing from the index deletes its stamp file all the same (a
//     file left behind would still stamp), unless a listed name owns that file;
//   - writing or deleting a seal drops a cache entry of that name, so a later read never answers
//     bytes that are no longer on the key;
//   - reads give the whole stored bytes (the exports copy them out with the size-query rule of
//     the C API, nothing cut short);
//   - the names text is bounded: it stops before a name that would make it reach kNamesLimit
//     bytes (terminator included), on every kind; BJCA files that count as absent are not listed;
//   - PKCS#11: a replacement creates the new object before it destroys the old one, and each
//     object carries a generation (CKA_OBJECT_ID) so that readers take the newest object of a
//     name and the listing names it once (stamp_store_pkcs11.cpp). Which token is the key is
//     platform/csp's rule (Pkcs11Module::key_tokens).
//
// Results are the seal library's codes (CSS_ERR_* of seal/include/pelorfin.h) or, where noted, a
// PKCS#11 return value. Process-wide, one thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seal/keys/middleware_discovery.h"

namespace seal::keys {

inline constexpr const char* kStampLabel = "Pelor";
inline constexpr const char* kAdditionalInfoName = "STAMPADD";
inline constexpr const char* kBjcaFilePrefix = "MVSL";
inline constexpr const char* kPkcs11Application = "ZAVire";
inline constexpr uint32_t kStampIndexFileId = 0x311;
inline constexpr uint32_t kStampIndexStandIn = 0x312;
// The HaiTai file that holds a change of the key until it is carried out (stamp_store_haitai.cpp);
// names with this file id are refused.
inline constexpr uint32_t kStampJournalFileId = 0x310;
inline constexpr size_t kHaiTaiStampLimit = 29'996;
inline constexpr size_t kHaiTaiIndexLimit = 1024;
inline constexpr size_t kNamesLimit = 2048;
inline constexpr size_t kCachedNameLimit = 63;
inline constexpr size_t kStampNameLimit = 99;

// The HaiTai file id of a name: bytes at even positions count once, at odd positions sixteen
// times (unsigned bytes, 32-bit sum); 0x311 (the index) becomes 0x312.
uint32_t StampFileId(std::string_view name);

// One HaiTai index entry.
struct StampIndexEntry {
  std::string name;
  uint32_t file_id = 0;
  uint32_t length = 0;
};
// The entries of an index text (the bytes after the 4-byte header); malformed tails are ignored.
std::vector<StampIndexEntry> parse_stamp_index(std::string_view entries);
std::string format_stamp_index_entry(const StampIndexEntry& entry);

// The one-entry read cache: the key serial, the name (at most 63 bytes) and the bytes.
struct StampCache {
  KeySerial serial{};
  std::string name;
  std::vector<uint8_t> data;

  bool holds(const KeySerial& key, std::string_view wanted) const;
  void fill(const KeySerial& key, std::string_view stamp, std::span<const uint8_t> bytes);
  void clear();
};

class StampStore {
 public:
  explicit StampStore(MiddlewareDiscovery& keys) : keys_(keys) {}

  // Detects the middleware, reads the key serial, opens a session (PKCS#11: the session handle;
  // HaiTai and BJCA: 1). 0; -11 no key or user (several PKCS#11 tokens: -16); -12 no usable
  // middleware; -17 the HaiTai key serial cannot be read; the PKCS#11 value of C_OpenSession.
  int32_t ConnectDev(int32_t& device);
  // Closes a PKCS#11 session (and its module initialisation); nothing for HaiTai and BJCA.
  int32_t DisconnectDev(int32_t device);

  // Stores bytes under a name, replacing a stored object of that name when `replace` is set.
  // 0; -17 key operation failed or a bound above; a PKCS#11 value of C_CreateObject.
  int32_t WriteStampObject(int32_t device, std::string_view name, std::span<const uint8_t> data,
                           bool replace);
  // Reads the bytes of a name into `out`, through the cache; with device 0 connects (and
  // disconnects) by itself. 0; -18 not on the key.
  int32_t ReadStampObject(int32_t device, std::string_view name, std::vector<uint8_t>& out);
  // Reads the bytes of a name without cache and without connecting. 0 or -18.
  int32_t ReadStampObjectCopy(int32_t device, std::string_view name, std::vector<uint8_t>& out);
  // The stored names, each followed by CR LF. 0 (also none on HaiTai and BJCA keys); -18 no
  // object on a PKCS#11 token; -17 the HaiTai device cannot be opened.
  int32_t ListStampObjects(int32_t device, std::string& names, int32_t& count);
  // Deletes a name; 0 also when it was not stored; -17 a BJCA write or HaiTai device failure.
  int32_t DeleteStampObject(int32_t device, std::string_view name);

  StampCache& cache() { return cache_; }

 private:
  const platform::csp::Pkcs11Session* pkcs11_session(int32_t device) const;
  int32_t connect_pkcs11(int32_t& device);
  int32_t write_pkcs11(int32_t device, std::string_view name, std::span<const uint8_t> data, bool replace);
  int32_t read_pkcs11(int32_t device, std::string_view name, std::vector<uint8_t>& out);
  int32_t list_pkcs11(int32_t device, std::string& names, int32_t& count);
  int32_t delete_pkcs11(int32_t device, std::string_view name);

  int32_t write_haitai(std::string_view name, std::span<const uint8_t> data, bool replace);
  int32_t read_haitai(std::string_view name, std::vector<uint8_t>& out);
  int32_t list_haitai(std::string& names, int32_t& count);
  int32_t delete_haitai(std::string_view name);

  int32_t write_bjca(std::string_view name, std::span<const uint8_t> data);
  int32_t read_bjca(std::string_view name, std::vector<uint8_t>& out);
  int32_t list_bjca(std::string& names, int32_t& count);

  MiddlewareDiscovery& keys_;
  StampCache cache_;
};

// The library's process-wide store, on key_middleware().
StampStore& stamp_store();

// Appends `name` CR LF to `names` when the result stays below kNamesLimit bytes (with its
// terminator); false when it would not.
bool append_stamp_name(std::string& names, std::string_view name);

}  // namespace seal::keys
