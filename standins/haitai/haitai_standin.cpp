// Our build of the HaiTai key file-and-container library. A key is a folder on disk, so tests
// can plug, unplug and inspect keys:
//
//   $VOUCHER_HAITAI_KEYS/<reader>/            one reader per folder, listed in name order
//   $VOUCHER_HAITAI_KEYS/<reader>/key/        present while a key is in the reader
//                                 key/serial       the key serial (text, at most 31 bytes used)
//                                 key/containers   one container a line: "<flags in hex> <name>"
//                                 key/files/<id>   the key's files, named by decimal id
//                                 key/fault-after  optional: how many more file changes succeed
//                                 key/pace         optional FIFO: a slow key
//
// A key with "fault-after" is pulled out part-way through: each file change (create, delete,
// write) counts the number down; once it is 0 every change fails (kIoFailure), and a write that
// fails writes the first half of its bytes before it does. Tests inject a fault between the steps
// of an operation this way; removing the file plugs the key back in.
//
// A key with the FIFO "pace" is slow: before each file change the library waits for one byte
// from it (until its writer closes it), so a test can hold a process in the middle of an
// operation on the key.
// Serial and file calls need an open transaction; container queries do not.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "seal/keys/haitai_api.h"

#define HS_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

constexpr HsResult kOk = 0;
constexpr HsResult kBadArgument = 0x88000001u;
constexpr HsResult kBufferTooSmall = 0x88000004u;
constexpr HsResult kNoReader = 0x88000010u;
constexpr HsResult kNoKey = 0x88000011u;
constexpr HsResult kNoTransaction = 0x88000012u;
constexpr HsResult kNoSuchFile = 0x88000035u;
constexpr HsResult kOutOfFile = 0x88000036u;
constexpr HsResult kIoFailure = 0x88000040u;
constexpr uint32_t kKeyCapacity = 64 * 1024;
constexpr uint32_t kReaderEmpty = 0x10;

struct Device {
  std::string reader;
  bool in_transaction = false;
};

fs::path key_root() {
  const char* root = std::getenv("VOUCHER_HAITAI_KEYS");
  return root ? fs::path(root) : fs::path();
}

std::vector<std::string> reader_names() {
  std::vector<std::string> names;
  fs::path root = key_root();
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return names;
  for (const auto& entry : fs::directory_iterator(root, ec))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool known_reader(const char* reader) {
  if (!reader || !*reader) return false;
  auto names = reader_names();
  return std::find(names.begin(), names.end(), reader) != names.end();
}

fs::path key_folder(const std::string& reader) { return key_root() / reader / "key"; }

bool key_present(const std::string& reader) {
  std::error_code ec;
  return fs::is_directory(key_folder(reader), ec);
}

Device* device_of(HsHandle handle) { return static_cast<Device*>(handle); }

// The key folder of a connected device whose key is still in the reader, or an empty path.
fs::path live_key(HsHandle handle) {
  Device* device = device_of(handle);
  if (!device || !key_present(device->reader)) return {};
  return key_folder(device->reader);
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

struct Container {
  uint32_t flags;
  std::string name;
};

std::vector<Container> containers_of(const fs::path& key) {
  std::vector<Container> containers;
  std::ifstream in(key / "containers");
  std::string line;
  while (std::getline(in, line)) {
    auto space = line.find(' ');
    if (space == std::string::npos) continue;
    containers.push_back({static_cast<uint32_t>(std::stoul(line.substr(0, space), nullptr, 16)),
                          line.substr(space + 1)});
  }
  return containers;
}

fs::path file_path(const fs::path& key, uint32_t id) { return key / "files" / std::to_string(id); }

enum class Change { Allowed, Cut };

void wait_for_pace(const fs::path& key) {
  static int pace = -1;
  if (pace < 0) {
    std::error_code ec;
    if (!fs::is_fifo(key / "pace", ec)) return;
    pace = ::open((key / "pace").c_str(), O_RDONLY | O_CLOEXEC);
    if (pace < 0) return;
  }
  char byte = 0;
  while (::read(pace, &byte, 1) < 0 && errno == EINTR) {}
}

// Counts one file change down against key/fault-after.
Change next_change(const fs::path& key) {
  wait_for_pace(key);
  const fs::path budget_file = key / "fault-after";
  std::string text;
  if (!read_file(budget_file, text)) return Change::Allowed;
  const unsigned long budget = std::strtoul(text.c_str(), nullptr, 10);
  if (budget == 0) return Change::Cut;
  std::ofstream(budget_file, std::ios::trunc) << (budget - 1);
  return Change::Allowed;
}

// Key folder for a file call: connected, key present, transaction open.
HsResult file_key(HsHandle handle, fs::path& key) {
  if (!device_of(handle)) return kBadArgument;
  key = live_key(handle);
  if (key.empty()) return kNoKey;
  if (!device_of(handle)->in_transaction) return kNoTransaction;
  return kOk;
}

}  // namespace

HS_EXPORT HsResult HSListReaders(char* buffer, uint32_t* size, uint32_t* count) {
  if (!size) return kBadArgument;
  auto names = reader_names();
  uint32_t needed = 1;
  for (const auto& name : names) needed += static_cast<uint32_t>(name.size() + 1);
  if (count) *count = static_cast<uint32_t>(names.size());
  if (!buffer) {
    *size = needed;
    return kOk;
  }
  if (*size < needed) {
    *size = needed;
    return kBufferTooSmall;
  }
  char* out = buffer;
  for (const auto& name : names) {
    std::memcpy(out, name.c_str(), name.size() + 1);
    out += name.size() + 1;
  }
  *out = '\0';
  *size = needed;
  return kOk;
}

HS_EXPORT HsResult HSGetDevState(const char* reader, uint32_t* state) {
  if (!state) return kBadArgument;
  if (!known_reader(reader)) return kNoReader;
  *state = key_present(reader) ? kHsKeyPresent : kReaderEmpty;
  return kOk;
}

HS_EXPORT HsResult HSConnectDev(const char* reader, HsHandle* device) {
  if (!device) return kBadArgument;
  *device = nullptr;
  if (!known_reader(reader)) return kNoReader;
  if (!key_present(reader)) return kNoKey;
  *device = new Device{reader, false};
  return kOk;
}

HS_EXPORT HsResult HSDisconnectDev(HsHandle device) {
  if (!device) return kBadArgument;
  delete device_of(device);
  return kOk;
}

HS_EXPORT HsResult HSBeginTransaction(HsHandle device) {
  if (!device_of(device)) return kBadArgument;
  if (live_key(device).empty()) return kNoKey;
  device_of(device)->in_transaction = true;
  return kOk;
}

HS_EXPORT HsResult HSEndTransaction(HsHandle device) {
  if (!device_of(device)) return kBadArgument;
  device_of(device)->in_transaction = false;
  return kOk;
}

#ifndef HAITAI_STANDIN_WITHOUT_SERIAL
HS_EXPORT HsResult HSGetSerial(HsHandle device, char* serial) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  if (!serial) return kBadArgument;
  std::string text;
  if (!read_file(key / "serial", text)) return kIoFailure;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t n = std::min<size_t>(text.size(), 31);
  std::memcpy(serial, text.data(), n);
  serial[n] = '\0';
  return kOk;
}
#endif

HS_EXPORT HsResult HSGetContainerNum(HsHandle device, uint32_t* count) {
  if (!count || !device_of(device)) return kBadArgument;
  fs::path key = live_key(device);
  if (key.empty()) return kNoKey;
  *count = static_cast<uint32_t>(containers_of(key).size());
  return kOk;
}

HS_EXPORT HsResult HSGetContainerName(HsHandle device, uint32_t index, char* name,
                                      uint32_t* length, uint32_t* flags) {
  if (!name || !length || !device_of(device)) return kBadArgument;
  fs::path key = live_key(device);
  if (key.empty()) return kNoKey;
  auto containers = containers_of(key);
  if (index >= containers.size()) return kBadArgument;
  const Container& container = containers[index];
  if (container.name.size() + 1 > *length) {
    *length = static_cast<uint32_t>(container.name.size() + 1);
    return kBufferTooSmall;
  }
  std::memcpy(name, container.name.c_str(), container.name.size() + 1);
  *length = static_cast<uint32_t>(container.name.size());
  if (flags) *flags = container.flags;
  return kOk;
}

HS_EXPORT HsResult HSReadCert(HsHandle device, uint32_t index, uint32_t key_spec,
                              uint8_t* certificate, uint32_t* length) {
  if (!length || !device_of(device)) return kBadArgument;
  fs::path key = live_key(device);
  if (key.empty()) return kNoKey;
  std::string bytes;
  if (!read_file(key / "certs" / (std::to_string(index) + "-" + std::to_string(key_spec) + ".der"),
                 bytes))
    return kNoSuchFile;
  if (!certificate || *length < bytes.size()) {
    *length = static_cast<uint32_t>(bytes.size());
    return certificate ? kBufferTooSmall : kOk;
  }
  std::memcpy(certificate, bytes.data(), bytes.size());
  *length = static_cast<uint32_t>(bytes.size());
  return kOk;
}

HS_EXPORT HsResult HSCreateFile(HsHandle device, HsFileAttributes attributes) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  fs::path path = file_path(key, attributes.words[0]);
  std::error_code ec;
  if (fs::exists(path, ec)) return kHsFileExists;
  if (next_change(key) == Change::Cut) return kIoFailure;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  std::string zeros(attributes.words[4], '\0');
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  return out ? kOk : kIoFailure;
}

HS_EXPORT HsResult HSDeleteFile(HsHandle device, uint32_t file_id) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  std::error_code ec;
  if (!fs::exists(file_path(key, file_id), ec)) return kNoSuchFile;
  if (next_change(key) == Change::Cut) return kIoFailure;
  return fs::remove(file_path(key, file_id), ec) ? kOk : kNoSuchFile;
}

HS_EXPORT HsResult HSWriteFile(HsHandle device, uint32_t file_id, uint32_t offset,
                               const uint8_t* data, uint32_t length) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  if (!data && length) return kBadArgument;
  fs::path path = file_path(key, file_id);
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return kNoSuchFile;
  if (uint64_t{offset} + length > size) return kOutOfFile;  // key files never grow
  const bool cut = next_change(key) == Change::Cut;
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(reinterpret_cast<const char*>(data), cut ? length / 2 : length);
  return out && !cut ? kOk : kIoFailure;
}

HS_EXPORT HsResult HSReadFile(HsHandle device, uint32_t file_id, uint32_t offset,
                              uint8_t* buffer, uint32_t* length) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  if (!buffer || !length) return kBadArgument;
  std::string bytes;
  if (!read_file(file_path(key, file_id), bytes)) return kNoSuchFile;
  if (offset > bytes.size()) return kOutOfFile;
  uint32_t n = std::min<uint32_t>(*length, static_cast<uint32_t>(bytes.size() - offset));
  std::memcpy(buffer, bytes.data() + offset, n);
  *length = n;
  return kOk;
}

HS_EXPORT HsResult HSGetFileSize(HsHandle device, uint32_t file_id, uint32_t* size) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  if (!size) return kBadArgument;
  std::error_code ec;
  auto bytes = fs::file_size(file_path(key, file_id), ec);
  if (ec) return kNoSuchFile;
  *size = static_cast<uint32_t>(bytes);
  return kOk;
}

HS_EXPORT HsResult HSHasFileExist(HsHandle device, uint32_t file_id) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  std::error_code ec;
  return fs::exists(file_path(key, file_id), ec) ? kOk : kNoSuchFile;
}

HS_EXPORT HsResult HSGetFreeSize(HsHandle device, uint32_t* free_bytes) {
  fs::path key;
  if (HsResult rc = file_key(device, key)) return rc;
  if (!free_bytes) return kBadArgument;
  uint64_t used = 0;
  std::error_code ec;
  if (fs::is_directory(key / "files", ec))
    for (const auto& entry : fs::directory_iterator(key / "files", ec))
      used += entry.file_size(ec);
  *free_bytes = used >= kKeyCapacity ? 0 : static_cast<uint32_t>(kKeyCapacity - used);
  return kOk;
}

HS_EXPORT HsResult HSClearPin(HsHandle device) {
  return device_of(device) ? kOk : kBadArgument;
}
