// StampStore on HaiTai file-API keys (kind 8): numbered stamp files and the index file 0x311.

#include <zlib.h>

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

// A change of the key in the making: what the stamp file and the index are to hold afterwards.
// A HaiTai key cannot create a new copy of a seal before dropping the old one: the stamp file's
// id is fixed by the name, HSCreateFile refuses an existing id and the file API has no rename;
// the index is one file rewritten whole the same way. So the change is first written whole to
// the journal file, then carried out, then the journal is deleted. A journal cut short fails its
// CRC and is dropped (the key still holds the old state); a complete one is carried out again by
// the next operation on the key, so an interrupted change ends with the old or the new seal.
struct KeyChange {
  std::string name;
  std::optional<std::vector<uint8_t>> data;  // the stamp file's new bytes; none: delete the file
  bool keep_file = false;                    // deleting, but another listed name owns the file
  std::string entries;                       // the new index text
};

// Journal file: a 4-byte body length, the body's CRC-32 and the body: the name, the data (length
// 0xFFFFFFFF for a deletion, with the keep-file flag as one byte) and the index text, each after
// its 4-byte length. All numbers little-endian.
constexpr uint32_t kNoData = 0xFFFF'FFFFu;
constexpr uint32_t kJournalLimit = 8 + 4 + kStampNameLimit + 4 + kHaiTaiStampLimit + 1 + 4 + kIndexReadLimit;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_field(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  put_u32(out, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<uint8_t> encode_journal(const KeyChange& change) {
  std::vector<uint8_t> body;
  put_field(body, bytes_of(change.name));
  if (change.data) {
    put_field(body, *change.data);
  } else {
    put_u32(body, kNoData);
    body.push_back(change.keep_file ? 1 : 0);
  }
  put_field(body, bytes_of(change.entries));
  std::vector<uint8_t> journal;
  put_u32(journal, static_cast<uint32_t>(body.size()));
  put_u32(journal, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  journal.insert(journal.end(), body.begin(), body.end());
  return journal;
}

// Reads the fields of a journal body in order; nullopt when the body ends early.
class JournalReader {
 public:
  explicit JournalReader(std::span<const uint8_t> body) : rest_(body) {}
  std::optional<uint32_t> number() {
    if (rest_.size() < 4) return std::nullopt;
    const uint32_t v = HaiTaiDevice::little_endian(rest_.data());
    rest_ = rest_.subspan(4);
    return v;
  }
  std::optional<std::span<const uint8_t>> bytes(uint32_t length) {
    if (rest_.size() < length) return std::nullopt;
    auto field = rest_.first(length);
    rest_ = rest_.subspan(length);
    return field;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::span<const uint8_t> rest_;
};

std::optional<KeyChange> decode_journal_body(std::span<const uint8_t> body) {
  JournalReader in(body);
  KeyChange change;
  auto name_length = in.number();
  if (!name_length) return std::nullopt;
  auto name = in.bytes(*name_length);
  auto data_length = in.number();
  if (!name || !data_length) return std::nullopt;
  change.name.assign(name->begin(), name->end());
  if (*data_length == kNoData) {
    auto flag = in.bytes(1);
    if (!flag) return std::nullopt;
    change.keep_file = (*flag)[0] != 0;
  } else {
    auto data = in.bytes(*data_length);
    if (!data) return std::nullopt;
    change.data.emplace(data->begin(), data->end());
  }
  auto entries_length = in.number();
  if (!entries_length) return std::nullopt;
  auto entries = in.bytes(*entries_length);
  if (!entries || !in.done()) return std::nullopt;
  change.entries.assign(entries->begin(), entries->end());
  return change;
}

// Carries a change out on the open device: the stamp file, then the index.
bool apply(HaiTaiDevice& device, const KeyChange& change) {
  const uint32_t file_id = StampFileId(change.name);
  if (change.data) {
    std::vector<uint8_t> file;
    put_field(file, *change.data);
    if (!device.recreate(file_id, static_cast<uint32_t>(file.size())) || !device.write(file_id, 0, file))
      return false;
    return device.write_index(change.entries);
  }
  if (!device.write_index(change.entries)) return false;
  if (!change.keep_file) device.remove(file_id);
  return true;
}

// Writes the change to the journal, carries it out and deletes the journal. False when the key
// refused a step: before the journal was whole nothing changed; after, the next operation on the
// key finishes the change.
bool change_key(HaiTaiDevice& device, const KeyChange& change) {
  const std::vector<uint8_t> journal = encode_journal(change);
  if (!device.recreate(kStampJournalFileId, static_cast<uint32_t>(journal.size())) ||
      !device.write(kStampJournalFileId, 0, journal)) {
    device.remove(kStampJournalFileId);
    return false;
  }
  if (!apply(device, change)) return false;
  device.remove(kStampJournalFileId);
  return true;
}

// Finishes a change an earlier operation left in the journal (the key was pulled, the process
// ended). True when no change is pending afterwards.
bool finish_pending_change(HaiTaiDevice& device) {
  uint8_t header[8] = {};
  if (!device.read(kStampJournalFileId, 0, header, 4)) return true;  // no journal
  const uint32_t body_length = HaiTaiDevice::little_endian(header);
  std::vector<uint8_t> body(body_length);
  std::optional<KeyChange> change;
  if (body_length <= kJournalLimit && device.read(kStampJournalFileId, 4, header + 4, 4) &&
      device.read(kStampJournalFileId, 8, body.data(), body_length) &&
      crc32(0, body.data(), static_cast<uInt>(body.size())) == HaiTaiDevice::little_endian(header + 4))
    change = decode_journal_body(body);
  if (change && !apply(device, *change)) return false;
  // A journal cut short while it was written: the key still holds the state before the change.
  device.remove(kStampJournalFileId);
  return true;
}

}  // namespace

int32_t StampStore::write_haitai(std::string_view name, std::span<const uint8_t> data, bool replace) {
  if (data.size() > kHaiTaiStampLimit) return CSS_ERR_KEY_UNKNOWN;
  const uint32_t file_id = StampFileId(name);
  if (file_id == kStampJournalFileId) return CSS_ERR_KEY_UNKNOWN;
  HaiTaiDevice device(keys_);
  if (!device.open() || !finish_pending_change(device)) return CSS_ERR_KEY_UNKNOWN;

  std::string entries = device.read_index();
  for (const StampIndexEntry& entry : parse_stamp_index(entries)) {
    if (entry.file_id == file_id && entry.name != name) return CSS_ERR_KEY_UNKNOWN;  // would share a file
    if (entry.file_id == kStampJournalFileId) return CSS_ERR_KEY_UNKNOWN;  // no room for the journal
  }
  if (replace) remove_entry(entries, name);
  entries += format_stamp_index_entry({std::string(name), file_id, static_cast<uint32_t>(data.size())});
  if (4 + entries.size() > kHaiTaiIndexLimit) return CSS_ERR_KEY_UNKNOWN;
  KeyChange change{std::string(name), std::vector<uint8_t>(data.begin(), data.end()), false,
                   std::move(entries)};
  return change_key(device, change) ? 0 : CSS_ERR_KEY_UNKNOWN;
}

int32_t StampStore::read_haitai(std::string_view name, std::vector<uint8_t>& out) {
  const uint32_t file_id = StampFileId(name);
  HaiTaiDevice device(keys_);
  if (!device.open()) return CSS_ERR_KEY_UNKNOWN;
  finish_pending_change(device);  // when the key refuses, what it holds is read as it is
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
  finish_pending_change(device);
  for (const StampIndexEntry& entry : parse_stamp_index(device.read_index())) {
    if (!append_stamp_name(names, entry.name)) break;
    ++count;
  }
  return 0;
}

int32_t StampStore::delete_haitai(std::string_view name) {
  const uint32_t file_id = StampFileId(name);
  HaiTaiDevice device(keys_);
  if (!device.open() || !finish_pending_change(device)) return CSS_ERR_KEY_UNKNOWN;
  std::string entries = device.read_index();
  const bool listed = remove_entry(entries, name);
  // A name missing from the index still has its file deleted (a file left behind would still
  // stamp), unless the file holds the seal of another listed name with the same id.
  bool owned_by_other = false;
  for (const StampIndexEntry& entry : parse_stamp_index(entries))
    if (entry.file_id == file_id) owned_by_other = true;
  if (!listed) {
    if (entries.empty()) device.remove(kStampIndexFileId);
    if (!owned_by_other && file_id != kStampJournalFileId) device.remove(file_id);
    return 0;
  }
  KeyChange change{std::string(name), std::nullopt, owned_by_other, std::move(entries)};
  return change_key(device, change) ? 0 : CSS_ERR_KEY_UNKNOWN;
}

}  // namespace seal::keys
