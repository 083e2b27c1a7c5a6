/*
 * Keeps RSA 2048 keys by slot for the whole process and backs them with PEM files that the test
 * processes of a build share. pooled_key checks its in-memory map first. If the slot is empty, it
 * reads the slot's file in the cache folder, or it generates a key and stores it there. When no
 * folder is configured, it generates a key without caching it on disk.
 */
#include "testkit/pki/key_pool.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/openssl_handles.h"
#include "testkit/pki/pki_writers.h"

namespace testkit::detail {
namespace {

PrivateKey read_key(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return nullptr;
  const std::string pem((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  const platform::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  // A failed parse leaves entries on OpenSSL's error queue. Clearing them keeps them from being
  // appended to the message of a later, unrelated throw_openssl_failure.
  ERR_clear_error();
  PrivateKey result(key, EVP_PKEY_free);
  // A readable key of another type or size returns null, so cached_key replaces it with a fresh
  // RSA 2048 key.
  if (result && (!EVP_PKEY_is_a(key, "RSA") || EVP_PKEY_get_bits(key) != 2048)) return nullptr;
  return result;
}

void store_key(const std::filesystem::path& file, const EVP_PKEY* key) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // The process ID in the scratch name keeps two processes that fill the same slot from writing
  // the same scratch file. The rename then replaces the target in one step.
  const std::filesystem::path scratch =
      file.string() + "." + std::to_string(::getpid()) + ".tmp";
  try {
    write_file(scratch, private_key_pem(key));
    std::filesystem::rename(scratch, file, error);
  } catch (const std::exception&) {
    // The cache only saves time; a test never fails because it cannot be written.
  }
  // This runs after a successful rename too, when the scratch file is already gone. The error_code
  // overload makes that a silent no-op.
  std::filesystem::remove(scratch, error);
}

}  // namespace

std::optional<std::filesystem::path> key_cache_folder(const std::filesystem::path& build_default) {
  const char* configured = std::getenv("TESTKIT_KEY_CACHE");
  const std::filesystem::path folder = configured ? configured : build_default;
  // A set but empty TESTKIT_KEY_CACHE gives an empty path here, which turns the disk cache off.
  if (folder.empty()) return std::nullopt;
  return folder;
}

PrivateKey cached_key(const std::filesystem::path& folder, int slot) {
  // Slot 3, for example, is read from and written to "rsa2048-3.pem" in the folder.
  const std::filesystem::path file = folder / ("rsa2048-" + std::to_string(slot) + ".pem");
  if (PrivateKey key = read_key(file)) return key;
  PrivateKey key = DemoPki::generate_key();
  store_key(file, key.get());
  return key;
}

PrivateKey pooled_key(int slot) {
  static std::mutex mutex;
  static std::map<int, PrivateKey> pool;
  static const std::optional<std::filesystem::path> folder =
      key_cache_folder(TESTKIT_KEY_CACHE_DEFAULT);
  // A key is generated while the lock is held, so other threads asking for any slot wait, and no
  // slot is ever made twice in one process.
  std::lock_guard lock(mutex);
  PrivateKey& key = pool[slot];
  if (!key) key = folder ? cached_key(*folder, slot) : DemoPki::generate_key();
  return key;
}

}  // namespace testkit::detail
