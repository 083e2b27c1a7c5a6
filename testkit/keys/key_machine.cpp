#include "testkit/keys/key_machine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include "platform/base/error.h"
#include "platform/csp/pkcs11_module.h"
#include "platform/csp/csp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/registry/registry.h"
#include "seal/keys/middleware_discovery.h"
#include "testkit/pki/pki_writers.h"

namespace fs = std::filesystem;

namespace testkit {
namespace {

// Creates missing parent folders, so nested paths such as users/<entry>/id can be written
// directly.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
}

// A missing source, for example a second unplug of the same key, throws an Argument error. The
// rename moves the whole folder in one step.
void move_folder(const fs::path& from, const fs::path& to) {
  if (!fs::exists(from))
    throw platform::Error(platform::ErrorKind::Argument, "nothing to move at " + from.string());
  fs::create_directories(to.parent_path());
  fs::rename(from, to);
}

// Reads each token.object whole and returns the first folder whose bytes contain the token's
// serial; if no folder matches, it throws.
fs::path token_folder(const SoftHsmToken& hsm, size_t token, const fs::path& tokens) {
  for (const auto& entry : fs::directory_iterator(tokens)) {
    std::ifstream object(entry.path() / "token.object", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(object)), std::istreambuf_iterator<char>());
    if (bytes.find(hsm.serial(token)) != std::string::npos) return entry.path();
  }
  throw platform::Error(platform::ErrorKind::Argument,
                        "token " + hsm.serial(token) + " is not in " + tokens.string());
}

}  // namespace

// The current layout is saved before set_machine replaces it, so the destructor can restore it.
KeyMachine::KeyMachine() : previous_(platform::machine()) {
  platform::MachineLayout layout;
  layout.root = folder_.path();
  layout.system_dir = folder_ / "system";
  layout.documents_dir = folder_ / "documents";
  layout.registry_root = folder_ / "registry";
  layout.drives['c'] = folder_ / "drive_c";
  for (const auto& dir : {layout.system_dir, layout.documents_dir, layout.drives['c'],
                          haitai_root(), bjca_root()})
    fs::create_directories(dir);
  platform::set_machine(layout);
  environment_.set("VOUCHER_HAITAI_KEYS", haitai_root().string());
  environment_.set("VOUCHER_BJCA_KEYS", bjca_root().string());
}

KeyMachine::~KeyMachine() { platform::set_machine(previous_); }

void KeyMachine::map_library(const std::string& windows_name, const fs::path& so_path) const {
  platform::add_dll_mapping(system_dir(), windows_name, so_path);
}

void KeyMachine::register_provider(const std::string& name, uint32_t type,
                                   const std::string& real_path,
                                   const std::string& pkcs11_module) const {
  platform::csp::register_provider({name, type, real_path, pkcs11_module});
}

void KeyMachine::register_bjca_class(const std::string& library_path) const {
  // The library path becomes the default (unnamed) value of the class key under ClassesRoot.
  platform::Registry::open_default().write_string(platform::Hive::ClassesRoot,
                                                  seal::keys::kBjcaClassKey, "", library_path);
}

// Maps the PKCS#11 library name to the token module and registers a full-RSA provider with no real
// path that uses that library as its PKCS#11 module.
void install_haitai_pkcs11(const KeyMachine& machine) {
  machine.map_library(seal::keys::kHaiTaiPkcs11Library, SoftHsmToken::module_path());
  machine.register_provider(seal::keys::kHaiTaiProviderName, platform::csp::kProvRsaFull, "",
                            seal::keys::kHaiTaiPkcs11Library);
}

// The mapped name is the system directory string followed by the installation's relative path. The
// provider name is returned so tests can select it.
std::string install_watchdata(const KeyMachine& machine, size_t index,
                              const std::filesystem::path& module) {
  const auto& installation = seal::keys::kWatchDataInstallations[index];
  std::string path = std::string(kWindowsSystemDirectory) + installation.relative_path;
  machine.map_library(path, module);
  machine.register_provider(installation.provider_name, platform::csp::kProvRsaFull, "", path);
  return installation.provider_name;
}

// unplug_token and plug_token move a token folder between "tokens" and "unplugged". Plugging a
// token that was never unplugged throws, because token_folder finds nothing.
void unplug_token(const SoftHsmToken& hsm, size_t token) {
  fs::path folder = token_folder(hsm, token, hsm.directory() / "tokens");
  move_folder(folder, hsm.directory() / "unplugged" / folder.filename());
}

void plug_token(const SoftHsmToken& hsm, size_t token) {
  fs::path folder = token_folder(hsm, token, hsm.directory() / "unplugged");
  move_folder(folder, hsm.directory() / "tokens" / folder.filename());
}

// Creates only a public key and a certificate, with no private key, sharing one label and ID. The
// public key can encrypt and wrap but not verify.
void import_exchange_only_key(const SoftHsmToken& hsm, EVP_PKEY* key, X509* certificate,
                              const std::string& label, const std::string& id) {
  using namespace platform::csp;
  auto big_number = [&](const char* name) {
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key, name, &number);
    // BN_num_bytes gives the minimal length, so the big-endian bytes carry no leading zeros.
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    BN_free(number);
    return bytes;
  };
  const std::vector<uint8_t> modulus = big_number(OSSL_PKEY_PARAM_RSA_N);
  const std::vector<uint8_t> exponent = big_number(OSSL_PKEY_PARAM_RSA_E);
  const std::string der = certificate_der(certificate);
  unsigned char* subject_bytes = nullptr;
  int subject_length = i2d_X509_NAME(X509_get_subject_name(certificate), &subject_bytes);
  // A failed i2d returns a negative length, which the max clamps to an empty subject.
  const std::vector<uint8_t> subject(subject_bytes, subject_bytes + std::max(subject_length, 0));
  OPENSSL_free(subject_bytes);
  const CK_OBJECT_CLASS public_class = CKO_PUBLIC_KEY, certificate_class = CKO_CERTIFICATE;
  const CK_KEY_TYPE rsa = CKK_RSA;
  const CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;

  auto module = Pkcs11Module::load(SoftHsmToken::module_path().string());
  // The session is read-write (true), as object creation needs, and LoginGuard logs the user in
  // for its scope.
  Pkcs11Session session(module, hsm.slot_id(), true);
  LoginGuard login(session, hsm.user_pin());
  std::vector<CK_ATTRIBUTE> public_key = {
      attribute_of(CKA_CLASS, public_class), {CKA_KEY_TYPE, const_cast<CK_KEY_TYPE*>(&rsa), sizeof rsa},
      attribute_of(CKA_TOKEN, yes),          attribute_of(CKA_LABEL, label),
      attribute_of(CKA_ID, id),              attribute_of(CKA_VERIFY, no),
      attribute_of(CKA_ENCRYPT, yes),        attribute_of(CKA_WRAP, yes),
      attribute_of(CKA_MODULUS, modulus),    attribute_of(CKA_PUBLIC_EXPONENT, exponent)};
  std::vector<CK_ATTRIBUTE> stored_certificate = {
      attribute_of(CKA_CLASS, certificate_class),
      {CKA_CERTIFICATE_TYPE, const_cast<CK_CERTIFICATE_TYPE*>(&x509), sizeof x509},
      attribute_of(CKA_TOKEN, yes), attribute_of(CKA_LABEL, label), attribute_of(CKA_ID, id),
      attribute_of(CKA_SUBJECT, subject), attribute_of(CKA_VALUE, der)};
  // The public key is created first, then the certificate; check_rv gets each call's name and
  // return value.
  for (auto* object : {&public_key, &stored_certificate}) {
    CK_OBJECT_HANDLE handle = 0;
    check_rv("C_CreateObject", session.functions()->C_CreateObject(
                                   session.handle(), object->data(),
                                   static_cast<CK_ULONG>(object->size()), &handle));
  }
}

fs::path HaiTaiKeys::library_path() { return TESTKIT_HAITAI_STANDIN; }
fs::path HaiTaiKeys::library_without_serial_path() { return TESTKIT_HAITAI_STANDIN_NOSERIAL; }

void HaiTaiKeys::add_reader(const std::string& reader) const {
  fs::create_directories(root_ / reader);
}

fs::path HaiTaiKeys::key_folder(const std::string& reader) const { return root_ / reader / "key"; }

void HaiTaiKeys::insert_key(const std::string& reader, const std::string& serial,
                            const std::vector<HaiTaiContainer>& containers) const {
  fs::path key = key_folder(reader);
  fs::create_directories(key / "files");
  // The key folder holds a "serial" file and a "containers" file with one "<hex flags> <name>"
  // line per container; flags 0x30003 with the name "HT-container" give "30003 HT-container".
  write_text(key / "serial", serial);
  std::string lines;
  char flags[16];
  for (const auto& container : containers) {
    std::snprintf(flags, sizeof flags, "%x", container.flags);
    lines += std::string(flags) + " " + container.name + "\n";
  }
  write_text(key / "containers", lines);
}

// Only the key folder is renamed, to "key.unplugged"; the reader folder stays.
void HaiTaiKeys::unplug(const std::string& reader) const {
  move_folder(key_folder(reader), root_ / reader / "key.unplugged");
}

void HaiTaiKeys::plug(const std::string& reader) const {
  move_folder(root_ / reader / "key.unplugged", key_folder(reader));
}

void install_haitai_file_key(const KeyMachine& machine, const HaiTaiKeys& keys,
                             SoftHsmToken& hsm, const std::string& reader,
                             const std::string& serial, const std::string& container,
                             const Identity& identity) {
  // One container with flags 0x30003, whose certificate goes to certs/0-2.der; the token key gets
  // the container name as both its label and its ID.
  keys.insert_key(reader, serial, {{0x30003, container}});
  write_text(keys.key_folder(reader) / "certs" / "0-2.der", certificate_der(identity.cert()));
  hsm.import_key_with_certificate(identity.pkey(), identity.cert(), container, container);
  // Maps both library names, then registers a provider whose real path is the file-API library and
  // whose PKCS#11 module is the token library.
  machine.map_library("GEA20079.dll", HaiTaiKeys::library_path());
  machine.map_library("HaiTaiToken.dll", SoftHsmToken::module_path());
  machine.register_provider("HaiTai Cryptographic Service Provider 20079",
                            platform::csp::kProvRsaFull, "C:\\Windows\\system32\\GEA20079.dll",
                            "HaiTaiToken.dll");
}

fs::path BjcaDevices::library_path() { return TESTKIT_BJCA_STANDIN; }

void BjcaDevices::add_device(const std::string& serial, const std::string& pin,
                             const std::string& algorithm) const {
  // A device folder holds a "files" folder plus "pin" and "algorithm" text files.
  fs::create_directories(root_ / serial / "files");
  write_text(root_ / serial / "pin", pin);
  write_text(root_ / serial / "algorithm", algorithm);
}

void BjcaDevices::add_user(const std::string& serial, const std::string& entry,
                           const std::string& user_id, const std::string& user_name,
                           const Identity* sign, const Identity* encrypt) const {
  fs::path folder = root_ / serial / "users" / entry;
  write_text(folder / "id", user_id);
  write_text(folder / "name", user_name);
  // Writes the signing certificate and its PEM private key only when `sign` is given, and the
  // encryption certificate only when `encrypt` is given.
  if (sign) {
    write_text(folder / "sign.der", certificate_der(sign->cert()));
    write_text(folder / "sign_key.pem", private_key_pem(sign->pkey()));
  }
  if (encrypt) write_text(folder / "enc.der", certificate_der(encrypt->cert()));
}

void BjcaDevices::unplug(const std::string& serial) const {
  move_folder(root_ / serial, root_.parent_path() / "bjca.unplugged" / serial);
}

void BjcaDevices::plug(const std::string& serial) const {
  move_folder(root_.parent_path() / "bjca.unplugged" / serial, root_ / serial);
}

}  // namespace testkit
