/*
 * Decodes DER certificates with OpenSSL and reads three answers from them: the serial number in
 * stored order, a display name and the authority key identifier. OpenSSL failures become
 * platform::Error(Format) carrying the text of the earliest queued OpenSSL error. The queue is
 * then cleared, so a later message never picks up stale codes. The caller owns the decoded
 * certificate through CertificatePtr; the other functions only read a certificate they are given.
 */
#include "platform/csp/certificate.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "platform/base/error.h"

namespace platform::csp {
namespace {

// Takes the earliest queued OpenSSL error, or keeps "no detail" when the queue is empty, then
// discards whatever else is queued.
std::string openssl_message() {
  char text[256] = "no detail";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// ASN1_STRING_to_UTF8 allocates the converted copy, which is freed once copied out; a negative
// length means the conversion failed and gives "".
std::string entry_text(const X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  if (length < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

CertificatePtr decode_certificate(const std::vector<uint8_t>& der) {
  const unsigned char* p = der.data();
  CertificatePtr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!certificate) throw Error(ErrorKind::Format, "certificate does not decode: " + openssl_message());
  // d2i_X509 moves p past the bytes it consumed, so p short of the end means trailing data: a
  // valid certificate followed by 3 bytes reports "followed by 3 extra bytes".
  if (p != der.data() + der.size())
    throw Error(ErrorKind::Format, "certificate is followed by " +
                                       std::to_string(der.data() + der.size() - p) + " extra bytes");
  return certificate;
}

std::vector<uint8_t> serial_number_stored(const X509* certificate) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  unsigned char* der = nullptr;
  int length = i2d_ASN1_INTEGER(serial, &der);
  if (length <= 0) return {};
  // Skip the tag and the (short or long form, X.690 8.1.3) length octets.
  const unsigned char* p = der;
  long content_length = 0;
  int tag = 0, cls = 0;
  std::vector<uint8_t> octets;
  // ASN1_get_object sets bit 0x80 of its result on error, and octets then stays empty. Example:
  // serial 0x0102 encodes as 02 02 01 02, its content is 01 02, and 02 01 is returned.
  if (!(ASN1_get_object(&p, &content_length, &tag, &cls, length) & 0x80))
    octets.assign(p, p + content_length);
  OPENSSL_free(der);
  std::reverse(octets.begin(), octets.end());
  return octets;
}

std::string simple_display_name(const X509* certificate) {
  const X509_NAME* subject = X509_get_subject_name(certificate);
  for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                  NID_pkcs9_emailAddress}) {
    // Only the first entry with that NID is read, so with two common names the earlier one wins.
    int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index >= 0) return entry_text(X509_NAME_get_entry(subject, index));
  }
  if (X509_NAME_entry_count(subject) > 0) return entry_text(X509_NAME_get_entry(subject, 0));
  return {};
}

std::optional<std::vector<uint8_t>> authority_key_identifier(const X509* certificate) {
  int index = X509_get_ext_by_NID(certificate, NID_authority_key_identifier, -1);
  if (index < 0) return std::nullopt;
  X509_EXTENSION* extension = X509_get_ext(certificate, index);
  // X509V3_EXT_d2i returns a newly allocated AUTHORITY_KEYID, freed only after keyid has been
  // copied.
  auto* decoded = static_cast<AUTHORITY_KEYID*>(X509V3_EXT_d2i(extension));
  if (!decoded)
    throw Error(ErrorKind::Format,
                "authority key identifier does not decode: " + openssl_message());
  std::vector<uint8_t> key_id;
  if (decoded->keyid)
    key_id.assign(ASN1_STRING_get0_data(decoded->keyid),
                  ASN1_STRING_get0_data(decoded->keyid) + ASN1_STRING_length(decoded->keyid));
  AUTHORITY_KEYID_free(decoded);
  return key_id;
}

}  // namespace platform::csp
