#pragma once
// Cryptographic service providers on PKCS#11 tokens: the provider, container, key and PIN calls
// the seal library and the key-enumeration library make, with the constants and error numbers
// callers print or compare.
//
// Providers are registered in the registry layer under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name>" with the values
//   "Type"          DWORD, the provider type (1 = PROV_RSA_FULL)
//   "realPath"      string, optional: the vendor library behind the provider (read by the
//                   key middleware search, not by this layer)
//   "Pkcs11Module"  string: the PKCS#11 module that backs the provider, a Windows library name
//                   resolved through platform/dynlib ("HTPKCS11.dll") or an absolute path.
// Providers are listed in the registry layer's subkey order.
//
// A context on a provider works on the first slot that holds a token:
//   - with no container it stands for the token itself (the "default container");
//   - with a container name it stands for one key pair on the token, named by its CKA_LABEL;
//     the container exists when a public key, certificate or (after login) private key carries
//     that label;
//   - with kCryptVerifyContext it needs no token content and no PIN.
// A container's signature key (kAtSignature) is its key pair when the pair can sign (CKA_VERIFY
// on the public key or CKA_SIGN on the private key); its exchange key (kAtKeyExchange) when it
// can encrypt or wrap. The certificate stored with a key is the certificate object with the key's
// CKA_ID (or, lacking one, its label). Setting the signature or exchange PIN logs the user in;
// releasing with kReleaseForgetPin logs out.
//
// Failures throw CspError carrying the error number the platform's providers report
// (NTE_BAD_KEYSET and so on below), with the PKCS#11 cause in the message.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace platform::csp {

inline constexpr uint32_t kProvRsaFull = 1;
inline constexpr uint32_t kCryptVerifyContext = 0xF0000000u;
inline constexpr uint32_t kPpEnumContainers = 2;
inline constexpr uint32_t kPpKeyExchangePin = 0x20;
inline constexpr uint32_t kPpSignaturePin = 0x21;
inline constexpr uint32_t kAtKeyExchange = 1;
inline constexpr uint32_t kAtSignature = 2;
inline constexpr uint32_t kKpCertificate = 26;
// Release flag that makes the provider forget its PIN (logs the token out).
inline constexpr uint32_t kReleaseForgetPin = 0xFAE;

// Error numbers, as the platform's providers report them.
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kNteNoKey = 0x8009000D;
inline constexpr uint32_t kNteBadKeyset = 0x80090016;
inline constexpr uint32_t kNteProvTypeNotDef = 0x80090017;
inline constexpr uint32_t kNteKeysetNotDef = 0x80090019;
inline constexpr uint32_t kNteProvDllNotFound = 0x8009001E;
inline constexpr uint32_t kNteFail = 0x80090020;
inline constexpr uint32_t kScardNoSmartcard = 0x8010000C;
inline constexpr uint32_t kScardWrongPin = 0x8010006B;

inline constexpr std::string_view kProviderRegistryKey =
    "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider";

class CspError : public Error {
 public:
  CspError(uint32_t code, const std::string& message)
      : Error(ErrorKind::Library, message), code_(code) {}
  // The platform error number ("last error").
  uint32_t code() const noexcept { return code_; }

 private:
  uint32_t code_;
};

struct ProviderInfo {
  std::string name;
  uint32_t type = 0;
  std::string real_path;      // empty when the provider has none
  std::string pkcs11_module;  // empty when the provider has none
};

// Every registered provider with its values, in the registry's subkey order.
std::vector<ProviderInfo> list_providers();

// Writes a provider entry (hosts and test fixtures).
void register_provider(const ProviderInfo& provider);

class CspKey;
struct ContextState;

// An acquired provider context; released by release() or its destructor.
class CspContext {
 public:
  // CryptAcquireContext: container empty = the default container; flags 0 or
  // kCryptVerifyContext. Throws CspError: kNteKeysetNotDef (provider not registered or of
  // another type), kNteProvDllNotFound (module does not load), kScardNoSmartcard (no token),
  // kNteBadKeyset (no such container).
  static CspContext acquire(std::string_view provider, std::string_view container,
                            uint32_t type = kProvRsaFull, uint32_t flags = 0);
  ~CspContext();
  CspContext(CspContext&&) noexcept;
  CspContext& operator=(CspContext&&) noexcept;

  const std::string& provider() const;
  // The container this context is on ("" for the token itself).
  const std::string& container() const;

  // PP_ENUMCONTAINERS: first == true starts again. nullopt when there are no more (the
  // platform's ERROR_NO_MORE_ITEMS); throws CspError when the token cannot be read.
  std::optional<std::string> next_container(bool first);
  // All container names in enumeration order.
  std::vector<std::string> container_names();

  // PP_SIGNATURE_PIN / PP_KEYEXCHANGE_PIN: log the user in with pin. Throws CspError
  // kScardWrongPin when refused (kNteFail for other token failures).
  void set_pin(uint32_t parameter, std::string_view pin);

  // CryptGetUserKey on this context's container (or the first container when none was named).
  // Throws CspError kNteNoKey when the container has no such key.
  CspKey user_key(uint32_t key_spec);
  bool has_user_key(uint32_t key_spec);

  // PKCS#7 SignedData over data with the container's key and the given certificate (DER),
  // SHA-1, no signed attributes; the certificate is included. OpenSSL builds the message and
  // the token makes the RSA signature (C_Sign), so the user must be logged in.
  std::vector<uint8_t> sign_pkcs7(uint32_t key_spec, const std::vector<uint8_t>& certificate,
                                  std::string_view data, bool detached);

  // CryptReleaseContext; kReleaseForgetPin also logs the token out. Idempotent.
  void release(uint32_t flags = 0);

 private:
  explicit CspContext(std::unique_ptr<ContextState> state);
  std::unique_ptr<ContextState> state_;
  friend class CspKey;
};

// A user key of a container (CryptGetUserKey); destroying it touches nothing on the token.
class CspKey {
 public:
  uint32_t key_spec() const { return key_spec_; }
  // KP_CERTIFICATE: the DER certificate stored with the key. Throws CspError kNteNoKey when the
  // key has none.
  std::vector<uint8_t> certificate() const;

 private:
  friend class CspContext;
  CspKey(const ContextState& context, uint32_t key_spec, std::vector<uint8_t> id,
         std::string label)
      : context_(&context), key_spec_(key_spec), id_(std::move(id)), label_(std::move(label)) {}
  const ContextState* context_;  // owned by the context, which outlives its keys
  uint32_t key_spec_;
  std::vector<uint8_t> id_;
  std::string label_;
};

}  // namespace platform::csp
