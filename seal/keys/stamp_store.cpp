// StampStore: names, the read cache and the kind dispatch. The three layouts live in
// stamp_store_pkcs11.cpp, stamp_store_haitai.cpp and stamp_store_bjca.cpp.

#include "seal/keys/stamp_store.h"

#include <algorithm>
#include <cstring>

#include "seal/include/pelorfin.h"

namespace seal::keys {

// Stops at the first NUL byte. Example: "AB" gives 65 + 66 * 16 = 1121 (0x461); a name that sums
// to 0x311 gets 0x312 instead, so it never lands on the index file.
uint32_t StampFileId(std::string_view name) {
  uint32_t sum = 0;
  for (size_t i = 0; i < name.size() && name[i] != '\0'; ++i) {
    const uint32_t byte = static_cast<unsigned char>(name[i]);
    sum += (i % 2 == 0) ? byte : byte * 16;
  }
  return sum == kStampIndexFileId ? kStampIndexStandIn : sum;
}

std::vector<StampIndexEntry> parse_stamp_index(std::string_view text) {
  std::vector<StampIndexEntry> entries;
  size_t at = 0;
  // Each entry must start where the last one closed; stray text, or a missing "V,V" or '>', ends
  // the parse and keeps the entries read so far.
  while (at < text.size() && text[at] == '<') {
    const size_t separator = text.find("V,V", at + 1);
    const size_t close = separator == std::string_view::npos ? separator : text.find('>', separator);
    if (close == std::string_view::npos) break;
    StampIndexEntry entry;
    // The name is everything between '<' and the first "V,V", so a name that contains "V,V" is
    // split there.
    entry.name = std::string(text.substr(at + 1, separator - at - 1));
    const std::string numbers(text.substr(separator + 3, close - separator - 3));
    unsigned long id = 0, length = 0;
    char tail = 0;
    // The %c catches trailing characters: "1121,20" gives 2 and is taken, while "1121,20x" gives 3
    // and stops the parse.
    if (std::sscanf(numbers.c_str(), "%lu,%lu%c", &id, &length, &tail) != 2) break;
    entry.file_id = static_cast<uint32_t>(id);
    entry.length = static_cast<uint32_t>(length);
    entries.push_back(std::move(entry));
    at = close + 1;
  }
  return entries;
}

std::string format_stamp_index_entry(const StampIndexEntry& entry) {
  return "<" + entry.name + "V,V" + std::to_string(entry.file_id) + "," + std::to_string(entry.length) + ">";
}

bool StampCache::holds(const KeySerial& key, std::string_view wanted) const {
  // An empty serial or name never matches, so a cleared cache is always a miss.
  return serial[0] != '\0' && !name.empty() && serial == key && name == wanted;
}

// The cache is cleared first, so an empty key serial or stamp name leaves it empty instead of
// holding the old entry.
void StampCache::fill(const KeySerial& key, std::string_view stamp, std::span<const uint8_t> bytes) {
  clear();
  if (key[0] == '\0' || stamp.empty()) return;
  serial = key;
  name = std::string(stamp);
  data.assign(bytes.begin(), bytes.end());
}

void StampCache::clear() {
  serial.fill(0);
  name.clear();
  data.clear();
  data.shrink_to_fit();
}

bool append_stamp_name(std::string& names, std::string_view name) {
  // The 2 is CR LF and the 1 is the terminator. With 2000 bytes held, a 45-byte name reaches 2048
  // and is taken; a 46-byte name reaches 2049 and is refused.
  if (names.size() + name.size() + 2 + 1 > kNamesLimit) return false;
  names.append(name);
  names.append("\r\n");
  return true;
}

StampStore& stamp_store() {
  static StampStore instance(key_middleware());
  return instance;
}

int32_t StampStore::ConnectDev(int32_t& device) {
  device = 0;
  keys_.DetectMiddleware();
  KeyMiddleware& state = keys_.state();
  switch (state.kind) {
    case MiddlewareKind::Bjca:
      if (!keys_.BjcaSelectUser()) return CSS_ERR_NO_KEY;
      device = 1;
      // The BJCA device serial becomes the key serial, cut short so its last byte stays zero; the
      // read cache is keyed on it.
      state.key_serial.fill(0);
      std::memcpy(state.key_serial.data(), state.bjca.device_serial.data(),
                  std::min(state.bjca.device_serial.size(), state.key_serial.size() - 1));
      return 0;
    case MiddlewareKind::HaiTaiFile:
      if (!state.hs.HSListReaders) return CSS_ERR_NO_DRIVER;
      if (keys_.ReadKeySerial(state.key_serial) != 0) return CSS_ERR_KEY_UNKNOWN;
      device = 1;
      return 0;
    default:
      return connect_pkcs11(device);
  }
}

int32_t StampStore::WriteStampObject(int32_t device, std::string_view name, std::span<const uint8_t> data,
                                     bool replace) {
  // The cache entry is dropped by name alone, whichever key it came from, before the write is
  // tried.
  if (cache_.name == name) cache_.clear();
  switch (keys_.state().kind) {
    case MiddlewareKind::Bjca:
      return write_bjca(name, data);
    case MiddlewareKind::HaiTaiFile:
      return write_haitai(name, data, replace);
    default:
      return write_pkcs11(device, name, data, replace);
  }
}

int32_t StampStore::ReadStampObject(int32_t device, std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  KeyMiddleware& state = keys_.state();
  if (cache_.holds(state.key_serial, name)) {
    // A cached empty byte set answers as not on the key.
    if (cache_.data.empty()) return CSS_ERR_NO_SEAL_ON_KEY;
    out = cache_.data;
    return 0;
  }
  cache_.clear();

  bool connected_here = false;
  if (device == 0) {
    // ConnectDev runs DetectMiddleware, so the switch below uses the kind it found.
    const int32_t rc = ConnectDev(device);
    if (rc != 0) return rc;
    connected_here = true;
  }
  std::vector<uint8_t> bytes;
  int32_t rc = 0;
  switch (state.kind) {
    case MiddlewareKind::Bjca:
      rc = read_bjca(name, bytes);
      break;
    case MiddlewareKind::HaiTaiFile:
      rc = read_haitai(name, bytes);
      break;
    default:
      rc = read_pkcs11(device, name, bytes);
      // Only a PKCS#11 session opened here is closed again.
      if (connected_here) DisconnectDev(device);
      break;
  }
  if (rc != 0) return rc;
  // Only successful reads are cached; a failure leaves the cache cleared.
  cache_.fill(state.key_serial, name, bytes);
  out = std::move(bytes);
  return 0;
}

// Never touches the cache, neither to answer from it nor to fill it.
int32_t StampStore::ReadStampObjectCopy(int32_t device, std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  switch (keys_.state().kind) {
    case MiddlewareKind::Bjca:
      return read_bjca(name, out);
    case MiddlewareKind::HaiTaiFile:
      return read_haitai(name, out);
    default:
      return read_pkcs11(device, name, out);
  }
}

int32_t StampStore::ListStampObjects(int32_t device, std::string& names, int32_t& count) {
  names.clear();
  count = 0;
  switch (keys_.state().kind) {
    case MiddlewareKind::Bjca:
      return list_bjca(names, count);
    case MiddlewareKind::HaiTaiFile:
      return list_haitai(names, count);
    default:
      return list_pkcs11(device, names, count);
  }
}

int32_t StampStore::DeleteStampObject(int32_t device, std::string_view name) {
  if (cache_.name == name) cache_.clear();
  switch (keys_.state().kind) {
    case MiddlewareKind::Bjca: {
      // A BJCA seal is deleted by writing one zero byte, which read_bjca treats as absent because
      // the file is at most one byte long.
      const uint8_t zero = 0;
      return write_bjca(name, {&zero, 1});
    }
    case MiddlewareKind::HaiTaiFile:
      return delete_haitai(name);
    default:
      return delete_pkcs11(device, name);
  }
}

}  // namespace seal::keys
