// StampStore on HaiTai file-API keys (kind 8): numbered stamp files and the index file 0x311.

#include <cstring>
#include <optional>

#include "seal/include/pelorfin.h"
#include "seal/keys/stamp_store.h"

namespace seal::keys {
namespace {

// An index longer than this is damaged (the layout allows 1020 entry bytes; keys written by
// other builds may hold somewhat more, which is still read).
constexpr uint32_t kIndexReadLimit = 64 * 1024;

// The device opened in a transaction; closed (end of transaction, disconnect) on destruction.
class HaiTaiDevice {
 public:
  explicit HaiTaiDevice(MiddlewareDiscovery& keys) : hs_(keys.state().hs) {
    if (!hs_.HSHasFileExist || !hs_.HSConnectDev || !hs_.HSDisconnectDev || !hs_.HSBeginTransaction ||
        !hs_.HSEndTransaction || !hs_.HSReadFile || !hs_.HSWriteFile || !hs_.HSCreateFile || !hs_.HSDeleteFile)
      return;
    const ReaderChoice& choice = keys.state().reader_choice;
    std::optional<std::string> reader = choice.reader.empty() ? keys.SelectReader() : choice.reader;
    if (!reader) return;
    if (hs_.HSConnectDev(reader->c_str(), &device_) != 0) return;
    if (hs_.HSBeginTransaction(device_) != 0) {
      hs_.HSDisconnectDev(device_);
      return;
    }
    open_ = true;
  }
  ~HaiTaiDevice() {
    if (!open_) return;
    hs_.HSEndTransaction(device_);
    hs_.HSDisconnectDev(device_);
  }
  HaiTaiDevice(const HaiTaiDevice&) = delete;
  HaiTaiDevice& operator=(const HaiTaiDevice&) = delete;

  bool open() const { return open_; }

  // The index entries' text; empty when the index is absent or damaged.
  std::string read_index() {
    uint8_t header[4] = {};
    uint32_t got = 4;
    if (hs_.HSReadFile(device_, kStampIndexFileId, 0, header, &got) != 0 || got != 4) return {};
    const uint32_t length = little_endian(header);
    if (length == 0 || length > kIndexReadLimit) return {};
    std::string text(length, '\0');
    got = length;
    if (hs_.HSReadFile(device_, kStampIndexFileId, 4, reinterpret_cast<uint8_t*>(text.data()), &got) != 0 ||
        got != length)
      return {};
    return text.substr(0, text.find('\0'));
  }

  // Creates the file; an existing one is deleted and created again.
  bool recreate(uint32_t file_id, uint32_t size) {
    HsFileAttributes attributes{};
    attributes.words[0] = file_id;
    attributes.words[4] = size;
    HsResult rc = hs_.HSCreateFile(device_, attributes);
    if (rc == kHsFileExists) {
      if (hs_.HSDeleteFile(device_, file_id) == kHsFileExists) return false;
      rc = hs_.HSCreateFile(device_, attributes);
    }
    return rc == 0;
  }

  bool write(uint32_t file_id, uint32_t offset, std::span<const uint8_t> bytes) {
    return hs_.HSWriteFile(device_, file_id, offset, bytes.data(), static_cast<uint32_t>(bytes.size())) == 0;
  }

  bool read(uint32_t file_id, uint32_t offset, uint8_t* buffer, uint32_t length) {
    uint32_t got = length;
    return hs_.HSReadFile(device_, file_id, offset, buffer, &got) == 0 && got == length;
  }

  void remove(uint32_t file_id) { hs_.HSDeleteFile(device_, file_id); }

  // Writes the index: its header and entries, or deletes it when no entry is left.
  bool write_index(const std::string& entries) {
    if (entries.empty()) {
      remove(kStampIndexFileId);
      return true;
    }
    std::vector<uint8_t> index(4 + entries.size());
    put_little_endian(index.data(), static_cast<uint32_t>(entries.size()));
    std::memcpy(index.data() + 4, entries.data(), entries.size());
    return recreate(kStampIndexFileId, static_cast<uint32_t>(index.size())) &&
           write(kStampIndexFileId, 0, index);
  }

  static uint32_t little_endian(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  static void put_little_endian(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  const HsTable& hs_;
  HsHandle device_ = nullptr;
  bool open_ = false;
};

// Removes the first entry of `name` from the index text (from its "<" to the next ">").
bool remove_entry(std::string& entries, std::string_view name) {
  const std::string pattern = "<" + std::string(name) + "V,V";
  const size_t start = entries.find(pattern);
  if (start == std::string::npos) return false;
  const size_t end = entries.find('>', start + pattern.size());
  if (end == std::string::npos) return false;
  entries.erase(start, end - start + 1);
  return true;
}

}  // namespace

int32_t StampStore::write_haitai(std::string_view name, std::span<const uint8_t> data, bool replace) {
  if (data.size() > kHaiTaiStampLimit) return CSS_ERR_KEY_UNKNOWN;
  const uint32_t file_id = StampFileId(name);
  HaiTaiDevice device(keys_);
  if (!device.open()) return CSS_ERR_KEY_UNKNOWN;

  std::string entries = device.read_index();
  for (const StampIndexEntry& entry : parse_stamp_index(entries))
    if (entry.file_id == file_id && entry.name != name) return CSS_ERR_KEY_UNKNOWN;  // would share a file
  if (replace) remove_entry(entries, name);
  entries += format_stamp_index_entry({std::string(name), file_id, static_cast<uint32_t>(data.size())});
  if (4 + entries.size() > kHaiTaiIndexLimit) return CSS_ERR_KEY_UNKNOWN;

  std::vector<uint8_t> length(4);
  HaiTaiDevice::put_little_endian(length.data(), static_cast<uint32_t>(data.size()));
  if (!device.recreate(file_id, static_cast<uint32_t>(data.size() + 4))) return CSS_ERR_KEY_UNKNOWN;
  device.write(file_id, 0, length);
  if (!device.write(file_id, 4, data)) return CSS_ERR_KEY_UNKNOWN;
  return device.write_index(entries) ? 0 : CSS_ERR_KEY_UNKNOWN;
}

int32_t StampStore::read_haitai(std::string_view name, std::vector<uint8_t>& out) {
  const uint32_t file_id = StampFileId(name);
  HaiTaiDevice device(keys_);
  if (!device.open()) return CSS_ERR_KEY_UNKNOWN;
  // A file that the index gives to another name holds that seal, not this one.
  bool listed = false, taken = false;
  for (const StampIndexEntry& entry : parse_stamp_index(device.read_index())) {
    if (entry.name == name) listed = true;
    else if (entry.file_id == file_id) taken = true;
  }
  if (taken && !listed) return CSS_ERR_NO_SEAL_ON_KEY;

  uint8_t header[4] = {};
  if (!device.read(file_id, 0, header, 4)) return CSS_ERR_NO_SEAL_ON_KEY;
  const uint32_t length = HaiTaiDevice::little_endian(header);
  if (length == 0 || length > kHaiTaiStampLimit) return CSS_ERR_NO_SEAL_ON_KEY;
  out.resize(length);
  if (!device.read(file_id, 4, out.data(), length)) {
    out.clear();
    return CSS_ERR_KEY_UNKNOWN;
  }
  return 0;
}

int32_t StampStore::list_haitai(std::string& names, int32_t& count) {
  HaiTaiDevice device(keys_);
  if (!device.open()) return CSS_ERR_KEY_UNKNOWN;
  for (const StampIndexEntry& entry : parse_stamp_index(device.read_index())) {
    if (!append_stamp_name(names, entry.name)) break;
    ++count;
  }
  return 0;
}

int32_t StampStore::delete_haitai(std::string_view name) {
  const uint32_t file_id = StampFileId(name);
  HaiTaiDevice device(keys_);
  if (!device.open()) return CSS_ERR_KEY_UNKNOWN;
  std::string entries = device.read_index();
  if (entries.empty()) {
    device.remove(kStampIndexFileId);
  } else if (remove_entry(entries, name)) {
    if (!device.write_index(entries)) return CSS_ERR_KEY_UNKNOWN;
  } else {
    return 0;  // not stored: the file may belong to another name with the same id
  }
  // Another name with the same id keeps its file.
  for (const StampIndexEntry& entry : parse_stamp_index(entries))
    if (entry.file_id == file_id) return 0;
  device.remove(file_id);
  return 0;
}

}  // namespace seal::keys
