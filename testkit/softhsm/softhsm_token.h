#pragma once
// SoftHsmToken: a private SoftHSM2 installation for one test.
//
// The constructor makes a temporary folder with its own "softhsm2.conf" and token folder, points
// SOFTHSM2_CONF at it for the life of the object (the previous value comes back afterwards),
// and initialises one token with the given label, security-officer PIN and user PIN. More
// tokens (each in its own slot) come from add_token(). Key pairs with their certificates are
// imported the way key middleware stores them: private key, public key and certificate share
// one CKA_ID and one CKA_LABEL.
//
// The fixture talks to the module only between its own C_Initialize and C_Finalize, so code
// under test may initialise and finalise the module as often as it likes while the fixture
// is idle. When the module is already initialised by the code under test (CKR 0x191), the
// fixture works inside that initialisation and leaves it initialised. SoftHSM2 numbers slots
// anew on every C_Initialize, so tokens are identified by their serial; slot_id() looks the
// current number up.
//
// PKCS#11 failures throw platform::Error(Library, "<function> failed: CKR 0x..."); file
// failures throw platform::Error(System). One SoftHsmToken per test at a time: the environment
// variable is process-wide.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"

namespace testkit {

struct SoftHsmOptions {
  std::string label = "Demo Seal Key";  // at most 32 bytes (UTF-8)
  std::string user_pin = "123456";
  std::string so_pin = "12345678";
};

// A CKO_DATA object as key middleware keeps application data on a token.
struct DataObject {
  std::string label;        // CKA_LABEL
  std::string application;  // CKA_APPLICATION
  std::string value;        // CKA_VALUE
  bool private_object = false;  // CKA_PRIVATE (readable only after C_Login when true)
};

class SoftHsmToken {
 public:
  explicit SoftHsmToken(SoftHsmOptions options = {});
  ~SoftHsmToken();
  SoftHsmToken(const SoftHsmToken&) = delete;
  SoftHsmToken& operator=(const SoftHsmToken&) = delete;

  // "/usr/lib/softhsm/libsofthsm2.so": the module that code under test loads.
  static std::filesystem::path module_path();
  // A module that forwards to module_path() and fails the calls named in $TESTKIT_PKCS11_FAIL
  // (failing_module.cpp): C_GetTokenInfo, C_GetTokenInfo#<slot index>, C_CreateObject,
  // C_DestroyObject, comma-separated, read at each call.
  static std::filesystem::path failing_module_path();

  const std::filesystem::path& directory() const { return folder_.path(); }
  std::filesystem::path config_path() const { return folder_ / "softhsm2.conf"; }
  const std::string& user_pin() const { return options_.user_pin; }
  const std::string& so_pin() const { return options_.so_pin; }

  // Tokens are numbered 0 (the constructor's), 1, 2, ... in the order they were made.
  size_t token_count() const { return tokens_.size(); }
  // Initialises one more token, with the fixture's PINs, in a new slot; returns its number.
  size_t add_token(const std::string& label);
  const std::string& label(size_t token = 0) const;
  // The token's 16-character serial as the module reports it (CK_TOKEN_INFO.serialNumber).
  const std::string& serial(size_t token = 0) const;
  // The slot the token sits in for the current numbering (asks the module).
  unsigned long slot_id(size_t token = 0) const;
  // Deletes the token's files: after the next C_Initialize the module no longer shows it.
  void remove_token(size_t token);
  // Takes the token out as a user pulls a key: its files move to directory()/"unplugged", so
  // after the next C_Initialize the module no longer shows it. plug_token() puts it back with
  // everything it held. Throws Error(Argument) when the token is not plugged in (or not out).
  void unplug_token(size_t token);
  void plug_token(size_t token);

  // Stores the RSA key pair of `key` and `certificate` (whose public key must be the key's)
  // with CKA_LABEL = label and CKA_ID = id (raw bytes). Objects are token objects; the private
  // key is private, sensitive and may sign and decrypt.
  void import_key_with_certificate(EVP_PKEY* key, X509* certificate, const std::string& label,
                                   const std::string& id, size_t token = 0);
  // The key pair alone (a container whose key has no certificate on the token).
  void import_key_pair(EVP_PKEY* key, const std::string& label, const std::string& id,
                       size_t token = 0);
  // The certificate alone, as a public token object.
  void import_certificate(X509* certificate, const std::string& label, const std::string& id,
                          size_t token = 0);

  // Stores a data object (logged in as user, so private ones work too).
  void add_data_object(const DataObject& object, size_t token = 0);
  // Every data object on the token, in the module's order (logged in as user).
  std::vector<DataObject> data_objects(size_t token = 0) const;

 private:
  struct TokenRecord {
    std::string label;
    std::string serial;
  };
  void initialise_token(const std::string& label);
  // The folder under `parent` that holds the token's files.
  std::filesystem::path token_folder(size_t token, const std::filesystem::path& parent) const;
  std::filesystem::path tokens_dir() const { return folder_ / "tokens"; }
  std::filesystem::path unplugged_dir() const { return folder_ / "unplugged"; }

  SoftHsmOptions options_;
  TempDir folder_;
  ScopedEnv environment_;
  std::vector<TokenRecord> tokens_;
};

}  // namespace testkit
