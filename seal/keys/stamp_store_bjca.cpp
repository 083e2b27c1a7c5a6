// StampStore on BJCA SOF devices (kind 7): one device file "MVSL" + name per seal.

#include <cstring>

#include "seal/include/pelorfin.h"
#include "seal/keys/stamp_store.h"

namespace seal::keys {
namespace {

// File names live in a 128-byte buffer: the prefix, the name and a terminator.
constexpr size_t kFileNameLimit = 127;
// Capacity of the buffer that EnumFilesInDevice writes the file list into.
constexpr uint32_t kFileListCapacity = 16'384;
constexpr std::string_view kFileSeparator = "&&&";

}  // namespace

// Opens the BJCA application on demand through BjcaCheckDevice. Empty data is refused, so every
// stored seal has at least one byte, and any SOF failure becomes CSS_ERR_KEY_UNKNOWN.
int32_t StampStore::write_bjca(std::string_view name, std::span<const uint8_t> data) {
  KeyMiddleware& state = keys_.state();
  if (!state.bjca.application) keys_.BjcaCheckDevice();
  if (!state.bjca.application || !state.sof.SOF_WriteFile) return CSS_ERR_KEY_UNKNOWN;
  const std::string file = kBjcaFilePrefix + std::string(name);
  if (file.size() > kFileNameLimit || data.empty()) return CSS_ERR_KEY_UNKNOWN;
  const SofResult rc = state.sof.SOF_WriteFile(state.bjca.application, state.bjca.device_serial.c_str(), file.c_str(),
                                               data.data(), static_cast<uint32_t>(data.size()));
  return rc == 0 ? 0 : CSS_ERR_KEY_UNKNOWN;
}

int32_t StampStore::read_bjca(std::string_view name, std::vector<uint8_t>& out) {
  KeyMiddleware& state = keys_.state();
  if (!state.bjca.application) keys_.BjcaCheckDevice();
  if (!state.bjca.application || !state.sof.SOF_ReadFile) return CSS_ERR_NO_SEAL_ON_KEY;
  const std::string file = kBjcaFilePrefix + std::string(name);
  if (file.size() > kFileNameLimit) return CSS_ERR_NO_SEAL_ON_KEY;
  const char* serial = state.bjca.device_serial.c_str();
  uint32_t size = 0;
  // The first call, with a null buffer, only asks for the size; a file of one byte or less is a
  // deletion marker and counts as absent.
  if (state.sof.SOF_ReadFile(state.bjca.application, serial, file.c_str(), nullptr, &size) != 0 || size <= 1)
    return CSS_ERR_NO_SEAL_ON_KEY;
  out.resize(size);
  // The second call may report fewer bytes than the first, so out is trimmed to the reported size;
  // a larger report is refused.
  if (state.sof.SOF_ReadFile(state.bjca.application, serial, file.c_str(), out.data(), &size) != 0 || size <= 1 ||
      size > out.size()) {
    out.clear();
    return CSS_ERR_NO_SEAL_ON_KEY;
  }
  out.resize(size);
  return 0;
}

int32_t StampStore::list_bjca(std::string& names, int32_t& count) {
  KeyMiddleware& state = keys_.state();
  // Every failure here lists nothing and still returns 0, as does a list of four bytes or less.
  if (!state.sof.EnumFilesInDevice) return 0;
  if (!state.bjca.application) keys_.BjcaCheckDevice();
  if (!state.bjca.application) return 0;
  std::string listing(kFileListCapacity, '\0');
  uint32_t length = kFileListCapacity;
  if (state.sof.EnumFilesInDevice(state.bjca.application, state.bjca.device_serial.c_str(), listing.data(),
                                  &length) != 0 ||
      length <= 4)
    return 0;
  listing.resize(std::min<size_t>(length, kFileListCapacity));
  // The list is cut at the first NUL, so only the text before it is split.
  listing.resize(std::strlen(listing.c_str()));

  size_t at = 0;
  // Splits on "&&&"; after the last piece, at passes the end and the loop stops. Example:
  // "MVSLa&&&X&&&MVSLb" yields the names "a" and "b", and X is skipped because it lacks the
  // prefix.
  while (at <= listing.size()) {
    size_t end = listing.find(kFileSeparator, at);
    if (end == std::string::npos) end = listing.size();
    const std::string_view file = std::string_view(listing).substr(at, end - at);
    at = end + kFileSeparator.size();
    if (file.rfind(kBjcaFilePrefix, 0) != 0) continue;
    const std::string_view name = file.substr(std::strlen(kBjcaFilePrefix));
    std::vector<uint8_t> bytes;
    // Each candidate is read whole to tell a seal from a deletion marker, so a listing costs one
    // full read per prefixed file.
    if (name.empty() || read_bjca(name, bytes) != 0) continue;  // deleted seals count as absent
    if (!append_stamp_name(names, name)) break;
    ++count;
  }
  return 0;
}

}  // namespace seal::keys
