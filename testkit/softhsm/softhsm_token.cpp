/*
 * Builds a private SoftHSM2 setup for tests and fills its tokens with keys, certificates and data
 * objects. The constructor writes a configuration file, points SOFTHSM2_CONF at it and initialises
 * the first token; add_token initialises more. Each token is recorded in tokens_ by its label and
 * the serial the module assigned. Every later operation opens its own ModuleScope, finds the slot
 * by that serial and, where it touches objects, logs in as the user, so slot numbers are never
 * stored. Unplugging and plugging move a token's folder between the token directory and an
 * unplugged directory.
 */
#include "testkit/softhsm/softhsm_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/base/error.h"
#include "testkit/softhsm/pkcs11_calls.h"

namespace testkit {
namespace {

using detail::check_rv;
using detail::ModuleScope;
using detail::Session;

// Marked noreturn so that functions ending in fail need no return statement after it.
[[noreturn]] void fail(platform::ErrorKind kind, const std::string& message) {
  throw platform::Error(kind, message);
}

std::vector<CK_SLOT_ID> slot_list(CK_FUNCTION_LIST* functions) {
  CK_ULONG count = 0;
  // The first call gets the count and the second fills the vector. CK_FALSE lists slots whether or
  // not they hold a token, and the resize keeps only the count the second call reports.
  check_rv(functions->C_GetSlotList(CK_FALSE, nullptr, &count), "C_GetSlotList");
  std::vector<CK_SLOT_ID> slots(count);
  check_rv(functions->C_GetSlotList(CK_FALSE, slots.data(), &count), "C_GetSlotList");
  slots.resize(count);
  return slots;
}

CK_TOKEN_INFO token_info(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot) {
  CK_TOKEN_INFO info{};
  check_rv(functions->C_GetTokenInfo(slot, &info), "C_GetTokenInfo");
  return info;
}

CK_SLOT_ID find_slot(CK_FUNCTION_LIST* functions, const std::string& serial) {
  for (CK_SLOT_ID slot : slot_list(functions)) {
    CK_TOKEN_INFO info{};
    // A slot whose token information cannot be read is skipped rather than thrown on. The serial
    // is compared as the full padded field, the same form token_serial stored at initialisation.
    if (functions->C_GetTokenInfo(slot, &info) == CKR_OK && detail::token_serial(info) == serial)
      return slot;
  }
  fail(platform::ErrorKind::Argument, "token " + serial + " is not present");
}

std::string read_whole_file(const std::filesystem::path& path) {
  // An unreadable file yields an empty string.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs an i2d_* encoder into a byte string.
template <class Object, class Encoder>
std::string der_of(Object* object, Encoder encoder) {
  // With a null output pointer the encoder allocates the buffer, which is copied and freed; a
  // length of zero or less throws.
  unsigned char* bytes = nullptr;
  const int length = encoder(object, &bytes);
  if (length <= 0) fail(platform::ErrorKind::Library, "cannot encode a certificate part");
  std::string result(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  OPENSSL_free(bytes);
  return result;
}

std::string rsa_parameter(const EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
    fail(platform::ErrorKind::Library, std::string("RSA key lacks ") + name);
  // BN_bn2bin writes the number big-endian with no leading zero bytes; for example, an exponent of
  // 65537 becomes the three bytes 01 00 01. BN_clear_free wipes the value before freeing it.
  std::string bytes(static_cast<size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_clear_free(number);
  return bytes;
}

// Attribute templates point into strings and flags that must outlive the C_CreateObject call.
class Template {
 public:
  Template& bytes(CK_ATTRIBUTE_TYPE type, const std::string& value) {
    // Only the pointer is kept, so the string must stay alive and unchanged until create runs.
    attributes_.push_back({type, const_cast<char*>(value.data()), value.size()});
    return *this;
  }
  Template& flag(CK_ATTRIBUTE_TYPE type, bool value) {
    // Points at the class's static constants, which outlive every template.
    return raw(type, value ? &kTrue : &kFalse, sizeof(CK_BBOOL));
  }
  Template& raw(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length) {
    attributes_.push_back({type, const_cast<void*>(value), length});
    return *this;
  }
  void create(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, const char* what) {
    CK_OBJECT_HANDLE object = 0;
    // The new object's handle is discarded; a failing result throws with `what` as the function
    // name.
    check_rv(functions->C_CreateObject(session, attributes_.data(), attributes_.size(), &object),
             what);
  }

 private:
  static constexpr CK_BBOOL kTrue = CK_TRUE;
  static constexpr CK_BBOOL kFalse = CK_FALSE;
  std::vector<CK_ATTRIBUTE> attributes_;
};

// Attribute values are passed by address, so these constants live at namespace scope for templates
// to point at.
const CK_OBJECT_CLASS kCertificateClass = CKO_CERTIFICATE;
const CK_OBJECT_CLASS kPublicKeyClass = CKO_PUBLIC_KEY;
const CK_OBJECT_CLASS kPrivateKeyClass = CKO_PRIVATE_KEY;
const CK_OBJECT_CLASS kDataClass = CKO_DATA;
const CK_CERTIFICATE_TYPE kX509 = CKC_X_509;
const CK_KEY_TYPE kRsa = CKK_RSA;

std::string attribute_value(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session,
                            CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  // The first call, with a null buffer, only reports the length; the second fills the buffer, and
  // the resize keeps the length it reports. An attribute the token will not reveal makes the first
  // call fail and throw.
  check_rv(functions->C_GetAttributeValue(session, object, &attribute, 1), "C_GetAttributeValue");
  std::string value(attribute.ulValueLen, '\0');
  attribute.pValue = value.data();
  check_rv(functions->C_GetAttributeValue(session, object, &attribute, 1), "C_GetAttributeValue");
  value.resize(attribute.ulValueLen);
  return value;
}

// Opens a session on the token with this serial, logs in as user and runs `work` inside one
// module scope.
void with_user_session(const std::string& serial, const std::string& pin,
                       const std::function<void(CK_FUNCTION_LIST*, CK_SESSION_HANDLE)>& work) {
  // The scope is declared before the session, so the session is logged out and closed before the
  // scope's C_Finalize runs.
  ModuleScope module;
  CK_FUNCTION_LIST* functions = module.operator->();
  Session session(functions, find_slot(functions, serial));
  session.login(CKU_USER, pin);
  work(functions, session.handle());
}

// The RSA key pair as a public and a private token object; subject (DER) is stored when given.
void store_key_pair(const std::string& serial, const std::string& pin, EVP_PKEY* key,
                    const std::string& label, const std::string& id, const std::string& subject) {
  if (!EVP_PKEY_is_a(key, "RSA"))
    fail(platform::ErrorKind::Unsupported, "only RSA keys can be imported");
  // Every key component is extracted before a session opens, so a key that lacks one throws
  // without touching the token.
  const std::string modulus = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_N);
  const std::string public_exponent = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_E);
  const std::string private_exponent = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_D);
  const std::string prime1 = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
  const std::string prime2 = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
  const std::string exponent1 = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
  const std::string exponent2 = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
  const std::string coefficient = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  with_user_session(serial, pin, [&](CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session) {
    Template public_key;
    public_key.raw(CKA_CLASS, &kPublicKeyClass, sizeof kPublicKeyClass)
        .raw(CKA_KEY_TYPE, &kRsa, sizeof kRsa)
        .flag(CKA_TOKEN, true)
        .flag(CKA_PRIVATE, false)
        .flag(CKA_VERIFY, true)
        .flag(CKA_ENCRYPT, true)
        .bytes(CKA_LABEL, label)
        .bytes(CKA_ID, id)
        .bytes(CKA_MODULUS, modulus)
        .bytes(CKA_PUBLIC_EXPONENT, public_exponent);
    Template private_key;
    private_key.raw(CKA_CLASS, &kPrivateKeyClass, sizeof kPrivateKeyClass)
        .raw(CKA_KEY_TYPE, &kRsa, sizeof kRsa)
        .flag(CKA_TOKEN, true)
        .flag(CKA_PRIVATE, true)
        .flag(CKA_SENSITIVE, true)
        .flag(CKA_SIGN, true)
        .flag(CKA_DECRYPT, true)
        .bytes(CKA_LABEL, label)
        .bytes(CKA_ID, id)
        .bytes(CKA_MODULUS, modulus)
        .bytes(CKA_PUBLIC_EXPONENT, public_exponent)
        .bytes(CKA_PRIVATE_EXPONENT, private_exponent)
        .bytes(CKA_PRIME_1, prime1)
        .bytes(CKA_PRIME_2, prime2)
        .bytes(CKA_EXPONENT_1, exponent1)
        .bytes(CKA_EXPONENT_2, exponent2)
        .bytes(CKA_COEFFICIENT, coefficient);
    // The subject is set only when given; import_key_pair passes an empty one.
    if (!subject.empty()) {
      public_key.bytes(CKA_SUBJECT, subject);
      private_key.bytes(CKA_SUBJECT, subject);
    }
    // Both templates point into the strings above, which live until store_key_pair returns.
    public_key.create(functions, session, "C_CreateObject (public key)");
    private_key.create(functions, session, "C_CreateObject (private key)");
  });
}

}  // namespace

std::filesystem::path SoftHsmToken::module_path() { return "/usr/lib/softhsm/libsofthsm2.so"; }
std::filesystem::path SoftHsmToken::failing_module_path() { return TESTKIT_FAILING_PKCS11_MODULE; }

SoftHsmToken::SoftHsmToken(SoftHsmOptions options) : options_(std::move(options)) {
  // create_directory makes only the last level, so the parent must already exist; an existing
  // directory is not an error.
  std::filesystem::create_directory(tokens_dir());
  std::ofstream config(config_path());
  config << "directories.tokendir = " << tokens_dir().string() << "\n"
         << "objectstore.backend = file\n"
         << "log.level = ERROR\n"
         << "slots.removable = false\n";
  config.close();
  // Closing first flushes the file, so a write error shows in the stream state checked here.
  if (!config) fail(platform::ErrorKind::System, "cannot write " + config_path().string());
  // Set before initialise_token opens a module scope, so the module uses this configuration and
  // token directory.
  environment_.set("SOFTHSM2_CONF", config_path().string());
  initialise_token(options_.label);
}

SoftHsmToken::~SoftHsmToken() = default;

void SoftHsmToken::initialise_token(const std::string& label) {
  // Padding first makes a label longer than 32 bytes throw before the module is touched.
  const std::string padded = detail::padded_label(label);
  ModuleScope module;
  CK_FUNCTION_LIST* functions = module.operator->();
  for (CK_SLOT_ID slot : slot_list(functions)) {
    if (token_info(functions, slot).flags & CKF_TOKEN_INITIALIZED) continue;
    // C_InitToken and C_InitPIN take non-const pointers, which is why local copies are passed.
    std::string so_pin = options_.so_pin;
    std::string label_field = padded;
    check_rv(functions->C_InitToken(slot, reinterpret_cast<CK_UTF8CHAR*>(so_pin.data()),
                                    so_pin.size(),
                                    reinterpret_cast<CK_UTF8CHAR*>(label_field.data())),
             "C_InitToken");
    // The module assigns the serial, so it is read back after initialisation and kept as the
    // token's identity.
    const std::string serial = detail::token_serial(token_info(functions, slot));
    {
      // The inner block closes the SO session before the module scope ends; C_InitPIN sets the PIN
      // that every later user login uses.
      Session session(functions, slot);
      session.login(CKU_SO, options_.so_pin);
      std::string user_pin = options_.user_pin;
      check_rv(functions->C_InitPIN(session.handle(),
                                    reinterpret_cast<CK_UTF8CHAR*>(user_pin.data()),
                                    user_pin.size()),
               "C_InitPIN");
    }
    tokens_.push_back({label, serial});
    return;
  }
  // Reached only when every listed slot already holds an initialised token.
  fail(platform::ErrorKind::Unsupported, "the module offers no free slot for a new token");
}

size_t SoftHsmToken::add_token(const std::string& label) {
  initialise_token(label);
  // The new token is the last entry, so its index is the size minus one.
  return tokens_.size() - 1;
}

// at throws std::out_of_range for an index that neither the constructor nor add_token produced.
const std::string& SoftHsmToken::label(size_t token) const { return tokens_.at(token).label; }

const std::string& SoftHsmToken::serial(size_t token) const { return tokens_.at(token).serial; }

unsigned long SoftHsmToken::slot_id(size_t token) const {
  ModuleScope module;
  // Looked up anew on each call through the serial, in its own module scope, so a token that is
  // unplugged or removed throws Argument here.
  return find_slot(module.operator->(), serial(token));
}

std::filesystem::path SoftHsmToken::token_folder(size_t token,
                                                const std::filesystem::path& parent) const {
  const std::string& wanted = serial(token);
  if (std::filesystem::is_directory(parent)) {
    // The module names token folders by a UUID; the serial is stored inside token.object.
    for (const auto& entry : std::filesystem::directory_iterator(parent)) {
      // Matches the padded serial's bytes anywhere in token.object and returns the first folder
      // that holds them.
      const auto object_file = entry.path() / "token.object";
      if (std::filesystem::exists(object_file) &&
          read_whole_file(object_file).find(wanted) != std::string::npos)
        return entry.path();
    }
  }
  // Also reached when the parent is not a directory.
  fail(platform::ErrorKind::Argument, "token " + wanted + " is not in " + parent.string());
}

void SoftHsmToken::remove_token(size_t token) {
  // Only the folder is deleted; the entry in tokens_ stays, so the indexes of other tokens do not
  // shift.
  std::filesystem::remove_all(token_folder(token, tokens_dir()));
}

void SoftHsmToken::unplug_token(size_t token) {
  const auto folder = token_folder(token, tokens_dir());
  std::filesystem::create_directories(unplugged_dir());
  // The folder keeps its name so plug_token can move it back; create_directories makes the
  // unplugged directory on first use.
  std::filesystem::rename(folder, unplugged_dir() / folder.filename());
}

void SoftHsmToken::plug_token(size_t token) {
  const auto folder = token_folder(token, unplugged_dir());
  std::filesystem::rename(folder, tokens_dir() / folder.filename());
}

void SoftHsmToken::import_key_with_certificate(EVP_PKEY* key, X509* certificate,
                                               const std::string& label, const std::string& id,
                                               size_t token) {
  if (!EVP_PKEY_is_a(key, "RSA"))
    fail(platform::ErrorKind::Unsupported, "only RSA keys can be imported");
  // Both checks run before anything is written, so a key that is not RSA or does not match the
  // certificate leaves the token unchanged.
  if (X509_check_private_key(certificate, key) != 1)
    fail(platform::ErrorKind::Argument, "the certificate does not belong to the key");
  import_certificate(certificate, label, id, token);
  // The key objects get the certificate's label, CKA_ID and DER subject, so all three objects
  // share these attributes.
  store_key_pair(serial(token), options_.user_pin, key, label, id,
                 der_of(X509_get_subject_name(certificate), i2d_X509_NAME));
}

void SoftHsmToken::import_key_pair(EVP_PKEY* key, const std::string& label,
                                   const std::string& id, size_t token) {
  store_key_pair(serial(token), options_.user_pin, key, label, id, "");
}

void SoftHsmToken::import_certificate(X509* certificate, const std::string& label,
                                      const std::string& id, size_t token) {
  // Every part is encoded before the session opens, and the temporary Template below points into
  // these locals, which outlive its create call.
  const std::string subject = der_of(X509_get_subject_name(certificate), i2d_X509_NAME);
  const std::string issuer = der_of(X509_get_issuer_name(certificate), i2d_X509_NAME);
  const std::string serial_number =
      der_of(const_cast<ASN1_INTEGER*>(X509_get0_serialNumber(certificate)), i2d_ASN1_INTEGER);
  const std::string value = der_of(certificate, i2d_X509);
  with_user_session(serial(token), options_.user_pin,
                    [&](CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session) {
    Template()
        .raw(CKA_CLASS, &kCertificateClass, sizeof kCertificateClass)
        .raw(CKA_CERTIFICATE_TYPE, &kX509, sizeof kX509)
        .flag(CKA_TOKEN, true)
        .flag(CKA_PRIVATE, false)
        .bytes(CKA_LABEL, label)
        .bytes(CKA_ID, id)
        .bytes(CKA_SUBJECT, subject)
        .bytes(CKA_ISSUER, issuer)
        .bytes(CKA_SERIAL_NUMBER, serial_number)
        .bytes(CKA_VALUE, value)
        .create(functions, session, "C_CreateObject (certificate)");
  });
}

void SoftHsmToken::add_data_object(const DataObject& object, size_t token) {
  with_user_session(serial(token), options_.user_pin,
                    [&](CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session) {
    Template()
        .raw(CKA_CLASS, &kDataClass, sizeof kDataClass)
        .flag(CKA_TOKEN, true)
        .flag(CKA_PRIVATE, object.private_object)
        .bytes(CKA_LABEL, object.label)
        .bytes(CKA_APPLICATION, object.application)
        .bytes(CKA_VALUE, object.value)
        .create(functions, session, "C_CreateObject (data)");
  });
}

std::vector<DataObject> SoftHsmToken::data_objects(size_t token) const {
  ModuleScope module;
  CK_FUNCTION_LIST* functions = module.operator->();
  Session session(functions, find_slot(functions, serial(token)));
  // The user login lets the search find private data objects as well as public ones.
  session.login(CKU_USER, options_.user_pin);

  CK_ATTRIBUTE filter{CKA_CLASS, const_cast<CK_OBJECT_CLASS*>(&kDataClass), sizeof kDataClass};
  check_rv(functions->C_FindObjectsInit(session.handle(), &filter, 1), "C_FindObjectsInit");
  std::vector<CK_OBJECT_HANDLE> handles;
  // Handles are fetched in batches of 16 until a call finds none, and all of them are collected
  // before any attribute is read.
  for (;;) {
    CK_OBJECT_HANDLE batch[16];
    CK_ULONG found = 0;
    const CK_RV rv = functions->C_FindObjects(session.handle(), batch, 16, &found);
    if (rv != CKR_OK) {
      // The search is ended before check_rv throws, so the session is not left in the middle of a
      // find.
      functions->C_FindObjectsFinal(session.handle());
      check_rv(rv, "C_FindObjects");
    }
    if (found == 0) break;
    handles.insert(handles.end(), batch, batch + found);
  }
  check_rv(functions->C_FindObjectsFinal(session.handle()), "C_FindObjectsFinal");

  std::vector<DataObject> objects;
  for (CK_OBJECT_HANDLE handle : handles) {
    DataObject object;
    object.label = attribute_value(functions, session.handle(), handle, CKA_LABEL);
    object.application = attribute_value(functions, session.handle(), handle, CKA_APPLICATION);
    object.value = attribute_value(functions, session.handle(), handle, CKA_VALUE);
    // CKA_PRIVATE comes back as a single CK_BBOOL byte, which is compared with CK_TRUE.
    object.private_object = attribute_value(functions, session.handle(), handle, CKA_PRIVATE) ==
                            std::string(1, static_cast<char>(CK_TRUE));
    objects.push_back(std::move(object));
  }
  return objects;
}

}  // namespace testkit
