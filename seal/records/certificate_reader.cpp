/*
 * Reads a certificate from PEM text or from DER bytes. For DER it tries a bare X.509 certificate,
 * then the first certificate of a PKCS#7 signed-data structure, then one from a PKCS#12 file.
 * read_certificate picks the form and tries each in turn, returning null when none yields a
 * certificate. It clears the OpenSSL error queue so failed tries leave no errors behind.
 */
#include "seal/records/certificate_reader.h"

#include <openssl/err.h>

#include <string>
#include <string_view>

#include "platform/text/base64_text.h"

namespace seal::records {
namespace {

constexpr std::string_view kPemArmour = "-----BEGIN CERTIFICATE-----";

X509Ptr read_der(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

X509Ptr read_pem(std::string_view text) {
  // The body starts on the line after the armour and stops at the next run of dashes. Text with no
  // newline after the armour gives null.
  const auto line_end = text.find('\n', kPemArmour.size());
  if (line_end == std::string_view::npos) return nullptr;
  std::string_view body = text.substr(line_end + 1);
  body = body.substr(0, body.find("-----"));
  const std::string der = platform::decode_base64(body, platform::Base64Policy::SealLibrary);
  return read_der({reinterpret_cast<const std::uint8_t*>(der.data()), der.size()});
}

X509Ptr first_of_pkcs7(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return nullptr;
  STACK_OF(X509)* certificates = p7->d.sign->cert;
  if (certificates == nullptr || sk_X509_num(certificates) == 0) return nullptr;
  X509* first = sk_X509_value(certificates, 0);
  // The certificate stack stays owned by p7, which is freed on return, so the returned certificate
  // needs its own reference.
  X509_up_ref(first);
  return X509Ptr(first);
}

X509Ptr first_of_pkcs12(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  if (!p12) return nullptr;
  // Tries without a password, then with the empty one. The first parse that yields a certificate
  // wins.
  for (const char* password : {static_cast<const char*>(nullptr), ""}) {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(p12.get(), password, &key, &certificate, &chain) != 1) continue;
    EVP_PKEY_free(key);
    if (certificate == nullptr && chain != nullptr && sk_X509_num(chain) > 0) {
      // Shifting removes the certificate from chain, so the pop_free below does not free it.
      certificate = sk_X509_shift(chain);
    }
    sk_X509_pop_free(chain, X509_free);
    if (certificate != nullptr) return X509Ptr(certificate);
  }
  return nullptr;
}

}  // namespace

X509Ptr read_certificate(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (text.starts_with(kPemArmour)) return read_pem(text);
  // Each DER form tried here starts with a SEQUENCE tag, 0x30, so any other first byte is rejected
  // before parsing.
  if (input.empty() || input[0] != 0x30) return nullptr;
  X509Ptr certificate = read_der(input);
  if (!certificate) certificate = first_of_pkcs7(input);
  if (!certificate) certificate = first_of_pkcs12(input);
  ERR_clear_error();  // the forms tried in vain leave their errors behind
  return certificate;
}

}  // namespace seal::records
