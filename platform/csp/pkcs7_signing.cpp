// PKCS#7 SignedData whose signature comes from the token: OpenSSL builds the message, the
// private key never leaves the token (C_Sign with CKM_SHA1_RSA_PKCS).

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/base/openssl_handles.h"
#include "platform/csp/context_state.h"

namespace platform::csp {
namespace {

// Only the oldest queued OpenSSL error is reported; the queue is then cleared so a later failure
// does not report this one.
[[noreturn]] void openssl_failure(const char* what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  ERR_clear_error();
  throw Error(ErrorKind::Library, std::string(what) + ": " + text);
}

// CKM_SHA1_RSA_PKCS hashes on the token, so the raw data is passed rather than a digest; the first
// C_Sign with a null buffer only reports the signature length.
std::vector<uint8_t> token_signature(const Pkcs11Session& session, CK_OBJECT_HANDLE key,
                                     std::string_view data) {
  CK_FUNCTION_LIST* f = session.functions();
  CK_MECHANISM mechanism{CKM_SHA1_RSA_PKCS, nullptr, 0};
  check_rv("C_SignInit", f->C_SignInit(session.handle(), &mechanism, key));
  // The const_cast is needed only because C_Sign's signature takes a non-const pointer.
  auto* bytes = reinterpret_cast<CK_BYTE_PTR>(const_cast<char*>(data.data()));
  CK_ULONG length = 0;
  check_rv("C_Sign", f->C_Sign(session.handle(), bytes, data.size(), nullptr, &length));
  std::vector<uint8_t> signature(length);
  check_rv("C_Sign", f->C_Sign(session.handle(), bytes, data.size(), signature.data(), &length));
  signature.resize(length);
  return signature;
}

}  // namespace

std::vector<uint8_t> CspContext::sign_pkcs7(uint32_t key_spec,
                                            const std::vector<uint8_t>& certificate,
                                            std::string_view data, bool detached) {
  const Pkcs11Session& session = open_session(state_.get());

  const unsigned char* der = certificate.data();
  X509Ptr cert(d2i_X509(nullptr, &der, static_cast<long>(certificate.size())));
  // A certificate that does not decode fails here, before the token is touched.
  if (!cert) openssl_failure("decoding the signer certificate");

  std::vector<uint8_t> signature;
  // A handle cached by an earlier successful signature with the same key_spec is tried first,
  // skipping the object searches.
  if (state_->signing_key && state_->signing_key->key_spec == key_spec) {
    try {
      signature = token_signature(session, state_->signing_key->handle, data);
    } catch (const Pkcs11Error&) {
      // The signature stays empty, which sends control into the full search below.
      state_->signing_key.reset();  // logged out or key gone: search again below
    }
  }
  if (signature.empty()) {
    CspKey key = user_key(key_spec);
    try {
      CK_OBJECT_CLASS private_class = CKO_PRIVATE_KEY;
      std::vector<CK_OBJECT_HANDLE> keys;
      // Matches by CKA_ID first, falling back to CKA_LABEL when the key has no id or nothing
      // matched it.
      if (!key.id_.empty())
        keys = session.find({attribute_of(CKA_CLASS, private_class), attribute_of(CKA_ID, key.id_)});
      if (keys.empty())
        keys = session.find(
            {attribute_of(CKA_CLASS, private_class), attribute_of(CKA_LABEL, key.label_)});
      if (keys.empty())
        throw CspError(kNteNoKey, "no private key for \"" + key.label_ + "\" (not logged in?)");
      signature = token_signature(session, keys.front(), data);
      // The handle is cached only after it has produced a signature.
      state_->signing_key = ContextState::SigningKey{key_spec, keys.front()};
    } catch (const Pkcs11Error& e) {
      throw CspError(kNteFail, std::string("signing with \"") + key.label_ + "\": " + e.what());
    }
  }

  Pkcs7Ptr message(PKCS7_new());
  if (!message || !PKCS7_set_type(message.get(), NID_pkcs7_signed) ||
      !PKCS7_content_new(message.get(), NID_pkcs7_data) ||
      !PKCS7_add_certificate(message.get(), cert.get()))
    openssl_failure("building the PKCS#7 message");
  // OpenSSL receives the certificate's public key, not a private key; the signature is put in by
  // hand below instead of being computed here.
  PKCS7_SIGNER_INFO* signer = PKCS7_add_signature(message.get(), cert.get(),
                                                  X509_get0_pubkey(cert.get()), EVP_sha1());
  if (!signer) openssl_failure("adding the PKCS#7 signer");
  // SHA-1 is named without parameters; the signature is the token's.
  X509_ALGOR_set0(signer->digest_alg, OBJ_nid2obj(NID_sha1), V_ASN1_UNDEF, nullptr);
  // With no signed attributes the signature covers the data itself, which matches what C_Sign was
  // given.
  if (!ASN1_STRING_set(signer->enc_digest, signature.data(), static_cast<int>(signature.size())))
    openssl_failure("storing the signature");
  if (detached) {
    PKCS7_set_detached(message.get(), 1);
  } else {
    // PKCS7_content_new created this octet string; the data is copied into it so the message
    // carries its content.
    ASN1_OCTET_STRING* content = message->d.sign->contents->d.data;
    if (!ASN1_OCTET_STRING_set(content, reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<int>(data.size())))
      openssl_failure("storing the signed content");
  }
  // Two-pass encoding: the first call with a null buffer only measures, the second writes into a
  // buffer of that size.
  int length = i2d_PKCS7(message.get(), nullptr);
  if (length <= 0) openssl_failure("encoding the PKCS#7 message");
  std::vector<uint8_t> out(static_cast<size_t>(length));
  unsigned char* p = out.data();
  i2d_PKCS7(message.get(), &p);
  return out;
}

}  // namespace platform::csp
