// Our build of the BJCA "SOF" application library. A device is a folder on disk, so tests can
// plug, unplug and inspect devices:
//
//   $VOUCHER_BJCA_KEYS/<device serial>/        one device per folder, listed in name order
//                     <serial>/algorithm        "RSA" or "SM2" (GetDeviceInfo type 4)
//                     <serial>/pin              the user PIN
//                     <serial>/users/<entry>/   user entries in name order, each with the files
//                                               id, name, sign.der, enc.der (optional),
//                                               sign_key.pem (the signing key, RSA)
//                     <serial>/files/<name>     the device's files
//                     <serial>/fault-after      optional: how many more file writes succeed
//
// The device writes a file whole, in one operation. A device with "fault-after" is pulled out
// part-way through: each SOF_WriteFile counts the number down; once it is 0 every write fails
// (kIoFailure) and changes nothing. Removing the file plugs the device back in.
// Signing needs a login of the user on the application handle.

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "seal/keys/sof_api.h"

#define SOF_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

// Result codes of the exports. kOk is 0, and each failure has its own non-zero code.
constexpr SofResult kOk = 0;
constexpr SofResult kBadArgument = 0x0B000001u;
constexpr SofResult kBufferTooSmall = 0x0B000002u;
constexpr SofResult kNoDevice = 0x0B000010u;
constexpr SofResult kNoUser = 0x0B000011u;
constexpr SofResult kNoFile = 0x0B000012u;
constexpr SofResult kPinIncorrect = 0x0B000201u;
constexpr SofResult kNotLoggedIn = 0x0B000202u;
constexpr SofResult kUnsupportedMethod = 0x0B000301u;
constexpr SofResult kSignFailed = 0x0B000302u;
constexpr SofResult kIoFailure = 0x0B000400u;

// State of one handle from SOF_Initialize: the ids of users logged in on it, and its signing
// method, which is RSA with SHA-1 until changed.
struct Application {
  std::set<std::string> logged_in;
  int32_t sign_method = kSofSignRsaSha1;
};

Application* app_of(SofApplication handle) { return static_cast<Application*>(handle); }

// With the environment variable unset, the root is empty, and sorted_folders then lists no device
// at all.
fs::path device_root() {
  const char* root = std::getenv("VOUCHER_BJCA_KEYS");
  return root ? fs::path(root) : fs::path();
}

// Subfolder names of dir, sorted, so device and user indexes stay stable between calls. A missing
// folder or a listing error gives an empty list.
std::vector<std::string> sorted_folders(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return names;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An empty file counts as success and leaves out empty; only a file that cannot be opened returns
// false.
bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Trailing CR and LF are dropped, so a pin file holding "1234\n" compares equal to "1234". A
// missing file gives an empty string.
std::string read_text(const fs::path& path) {
  std::string text;
  read_file(path, text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A serial must be non-empty, contain no '/', and name an existing folder under the root.
// Otherwise the empty path is returned, meaning no such device.
fs::path device_folder(const char* serial) {
  if (!serial || !*serial || std::strchr(serial, '/')) return {};
  fs::path folder = device_root() / serial;
  std::error_code ec;
  return fs::is_directory(folder, ec) ? folder : fs::path();
}

// A file name must be a single non-empty path component and not "." or "..", so it stays inside
// the device's files folder.
bool plain_file_name(const char* name) {
  return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// The user entry folder whose id file holds user_id, on any present device.
fs::path user_folder(const char* user_id, fs::path* device = nullptr) {
  if (!user_id) return {};
  // Devices and entries are searched in name order, so when two entries hold the same id the first
  // one found wins. device receives the folder of the device holding it.
  for (const auto& serial : sorted_folders(device_root())) {
    fs::path users = device_root() / serial / "users";
    for (const auto& entry : sorted_folders(users))
      if (read_text(users / entry / "id") == user_id) {
        if (device) *device = device_root() / serial;
        return users / entry;
      }
  }
  return {};
}

// Allocated with new[]; FreeUserInfo releases it with delete[].
char* copy_text(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

uint8_t* copy_bytes(const fs::path& path, uint32_t& length) {
  std::string bytes;
  length = 0;
  // A missing or empty file gives null and length 0, which is how an entry without enc.der is
  // reported.
  if (!read_file(path, bytes) || bytes.empty()) return nullptr;
  auto* copy = new uint8_t[bytes.size()];
  std::memcpy(copy, bytes.data(), bytes.size());
  length = static_cast<uint32_t>(bytes.size());
  return copy;
}

// The size-query convention of the exports. With a null buffer, the needed size is written to
// length and kOk is returned. With a buffer that is too small, the size is written and
// kBufferTooSmall is returned. With terminate, a trailing NUL is counted, so "RSA" needs 4 bytes.
SofResult copy_out(const std::string& bytes, char* buffer, uint32_t* length, bool terminate) {
  uint32_t needed = static_cast<uint32_t>(bytes.size() + (terminate ? 1 : 0));
  if (!buffer || *length < needed) {
    *length = needed;
    return buffer ? kBufferTooSmall : kOk;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  if (terminate) buffer[bytes.size()] = '\0';
  *length = needed;
  return kOk;
}

}  // namespace

SOF_EXPORT SofResult SOF_Initialize(SofApplication* application) {
  if (!application) return kBadArgument;
  *application = new Application;
  return kOk;
}

SOF_EXPORT SofResult SOF_Finalize(SofApplication application) {
  if (!app_of(application)) return kBadArgument;
  delete app_of(application);
  return kOk;
}

SOF_EXPORT SofResult SOF_SetSignMethod(SofApplication application, int32_t method) {
  if (!app_of(application)) return kBadArgument;
  // Only the two named methods are accepted; the stored method changes only when the call
  // succeeds.
  if (method != kSofSignRsaSha1 && method != kSofSignSm2Sm3) return kUnsupportedMethod;
  app_of(application)->sign_method = method;
  return kOk;
}

SOF_EXPORT SofResult SOF_GetSignMethod(SofApplication application, int32_t* method) {
  if (!app_of(application) || !method) return kBadArgument;
  *method = app_of(application)->sign_method;
  return kOk;
}

SOF_EXPORT SofResult GetDeviceCount(SofApplication application, int32_t* count) {
  if (!app_of(application) || !count) return kBadArgument;
  *count = static_cast<int32_t>(sorted_folders(device_root()).size());
  return kOk;
}

SOF_EXPORT SofResult GetDeviceSNByIndex(SofApplication application, int32_t index, char* serial,
                                        uint32_t* length) {
  if (!app_of(application) || !length) return kBadArgument;
  auto devices = sorted_folders(device_root());
  // Indexes into the same sorted list that GetDeviceCount counts, so index 0 is the device whose
  // folder name sorts first.
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) return kNoDevice;
  return copy_out(devices[index], serial, length, true);
}

SOF_EXPORT SofResult GetDeviceInfo(SofApplication application, const char* device_serial,
                                   int32_t info_type, char* buffer, uint32_t* length) {
  if (!app_of(application) || !length) return kBadArgument;
  fs::path device = device_folder(device_serial);
  if (device.empty()) return kNoDevice;
  // Only the key algorithm can be asked for. The device is checked first, so an unknown device
  // gives kNoDevice whatever the info type.
  if (info_type != kSofInfoKeyAlgorithm) return kBadArgument;
  return copy_out(read_text(device / "algorithm"), buffer, length, true);
}

SOF_EXPORT SofResult IsDeviceExist(SofApplication application, const char* device_serial,
                                   int32_t* exists) {
  if (!app_of(application) || !exists) return kBadArgument;
  *exists = device_folder(device_serial).empty() ? 0 : 1;
  return kOk;
}

// Lists every user entry of every device, in device order and then entry order. Each entry holds
// heap copies that the caller must give back through FreeUserInfo.
SOF_EXPORT SofResult SOF_GetUserListEx(SofApplication application, SofUserList** list) {
  if (!app_of(application) || !list) return kBadArgument;
  std::vector<SofUserEntry> entries;
  for (const auto& serial : sorted_folders(device_root())) {
    fs::path users = device_root() / serial / "users";
    for (const auto& name : sorted_folders(users)) {
      SofUserEntry entry{};
      entry.user_id = copy_text(read_text(users / name / "id"));
      entry.user_name = copy_text(read_text(users / name / "name"));
      entry.sign_certificate = copy_bytes(users / name / "sign.der", entry.sign_certificate_length);
      entry.encrypt_certificate =
          copy_bytes(users / name / "enc.der", entry.encrypt_certificate_length);
      entries.push_back(entry);
    }
  }
  // With no users the list has count 0 and null entries, and FreeUserInfo's loop then does not
  // run.
  auto* out = new SofUserList{static_cast<uint32_t>(entries.size()), nullptr};
  if (!entries.empty()) {
    out->entries = new SofUserEntry[entries.size()];
    std::copy(entries.begin(), entries.end(), out->entries);
  }
  *list = out;
  return kOk;
}

SOF_EXPORT SofResult FreeUserInfo(SofApplication application, SofUserList* list) {
  // The application handle is not used; only the list is freed.
  if (!list) return kBadArgument;
  for (uint32_t i = 0; i < list->count; ++i) {
    delete[] list->entries[i].user_id;
    delete[] list->entries[i].user_name;
    delete[] list->entries[i].sign_certificate;
    delete[] list->entries[i].encrypt_certificate;
  }
  delete[] list->entries;
  delete list;
  return kOk;
}

SOF_EXPORT SofResult SOF_Login(SofApplication application, const char* user_id, const char* pin) {
  if (!app_of(application) || !pin) return kBadArgument;
  fs::path device;
  // The PIN checked is the one of the device that holds the user's entry.
  if (user_folder(user_id, &device).empty()) return kNoUser;
  if (read_text(device / "pin") != pin) return kPinIncorrect;
  // Logins are recorded per handle and by user id, so logging in on one handle does not allow
  // signing through another.
  app_of(application)->logged_in.insert(user_id);
  return kOk;
}

SOF_EXPORT SofResult SOF_Logout(SofApplication application, const char* user_id) {
  if (!app_of(application) || !user_id) return kBadArgument;
  app_of(application)->logged_in.erase(user_id);
  return kOk;
}

SOF_EXPORT SofResult SOF_SignMessage(SofApplication application, const char* user_id,
                                     int32_t detached, const uint8_t* data, uint32_t length,
                                     uint8_t* signature, uint32_t* signature_length) {
  Application* app = app_of(application);
  // data may be null only when length is 0.
  if (!app || !user_id || (!data && length) || !signature_length) return kBadArgument;
  if (!app->logged_in.count(user_id)) return kNotLoggedIn;
  // SM2 with SM3 can be selected, but it cannot sign here.
  if (app->sign_method != kSofSignRsaSha1) return kUnsupportedMethod;
  fs::path user = user_folder(user_id);
  if (user.empty()) return kNoUser;
  std::string cert_der, key_pem;
  if (!read_file(user / "sign.der", cert_der) || !read_file(user / "sign_key.pem", key_pem))
    return kNoFile;

  const auto* p = reinterpret_cast<const unsigned char*>(cert_der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(cert_der.size()));
  BIO* key_bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  // A valid pointer is passed even for empty data, because the memory BIO is built from it.
  BIO* in = BIO_new_mem_buf(data ? data : reinterpret_cast<const uint8_t*>(""),
                            static_cast<int>(length));
  // PKCS7_BINARY keeps the data bytes as they are, with no line-ending translation. With detached,
  // the data is signed but left out of the message.
  int flags = PKCS7_BINARY | PKCS7_NOSMIMECAP | (detached ? PKCS7_DETACHED : 0);
  PKCS7* message = cert && key && in ? PKCS7_sign(cert, key, nullptr, in, flags) : nullptr;
  SofResult rc = kSignFailed;
  if (message) {
    // The first call only measures the DER length; the second writes into der and advances out.
    int der_length = i2d_PKCS7(message, nullptr);
    if (der_length > 0) {
      std::string der(static_cast<size_t>(der_length), '\0');
      auto* out = reinterpret_cast<unsigned char*>(der.data());
      i2d_PKCS7(message, &out);
      // No terminator for binary output. A null signature buffer returns the needed length with
      // kOk.
      rc = copy_out(der, reinterpret_cast<char*>(signature), signature_length, false);
    }
  }
  // Each free below accepts null, so all of them can run whichever step failed.
  PKCS7_free(message);
  BIO_free(in);
  EVP_PKEY_free(key);
  BIO_free(key_bio);
  X509_free(cert);
  return rc;
}

SOF_EXPORT SofResult SOF_ReadFile(SofApplication application, const char* device_serial,
                                  const char* file_name, uint8_t* buffer, uint32_t* length) {
  if (!app_of(application) || !length || !plain_file_name(file_name)) return kBadArgument;
  fs::path device = device_folder(device_serial);
  if (device.empty()) return kNoDevice;
  std::string bytes;
  if (!read_file(device / "files" / file_name, bytes)) return kNoFile;
  // Uses the same size query as the other buffers, without a terminator.
  return copy_out(bytes, reinterpret_cast<char*>(buffer), length, false);
}

SOF_EXPORT SofResult SOF_WriteFile(SofApplication application, const char* device_serial,
                                   const char* file_name, const uint8_t* data, uint32_t length) {
  if (!app_of(application) || (!data && length) || !plain_file_name(file_name))
    return kBadArgument;
  fs::path device = device_folder(device_serial);
  if (device.empty()) return kNoDevice;
  std::string budget;
  // The budget is counted down before the write. With "2" in the file, two more writes succeed and
  // the third returns kIoFailure without touching the files.
  if (read_file(device / "fault-after", budget)) {
    const unsigned long left = std::strtoul(budget.c_str(), nullptr, 10);
    if (left == 0) return kIoFailure;
    std::ofstream(device / "fault-after", std::ios::trunc) << (left - 1);
  }
  std::error_code ec;
  fs::create_directories(device / "files", ec);
  const fs::path target = device / "files" / file_name;
  // Writes to a side file and then renames it over the target, so the target holds either the old
  // content or the complete new content.
  const fs::path partial = device / ("writing-" + std::string(file_name));
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), length);
    if (!out) return kIoFailure;
  }
  // rename replaces a target that already exists.
  fs::rename(partial, target, ec);
  return ec ? kIoFailure : kOk;
}

SOF_EXPORT SofResult EnumFilesInDevice(SofApplication application, const char* device_serial,
                                       char* buffer, uint32_t* length) {
  if (!app_of(application) || !length) return kBadArgument;
  fs::path device = device_folder(device_serial);
  if (device.empty()) return kNoDevice;
  std::vector<std::string> names;
  std::error_code ec;
  if (fs::is_directory(device / "files", ec))
    for (const auto& entry : fs::directory_iterator(device / "files", ec))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  // Joins the names with "&&&" and no leading separator, so files a and b give "a&&&b". An empty
  // folder gives an empty string, with length 1 once the terminator is counted.
  for (const auto& name : names) joined += (joined.empty() ? "" : "&&&") + name;
  return copy_out(joined, buffer, length, true);
}
