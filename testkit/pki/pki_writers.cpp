/*
 * Serializes certificates, keys and PKCS#12 or PKCS#7 containers to DER or PEM strings, and writes
 * byte strings to files. DER comes from i2d functions through encode_der or from memory BIOs. PEM
 * is read out of memory BIOs. write_tls_files puts the PEM forms of a server identity and its
 * issuer side by side in one folder. Each OpenSSL failure throws through throw_openssl_failure,
 * and file failures throw a System error.
 */
#include "testkit/pki/pki_writers.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/base/error.h"
#include "platform/base/openssl_handles.h"
#include "testkit/pki/openssl_failure.h"

namespace testkit {
namespace {

using detail::check_openssl;
using detail::throw_openssl_failure;

using Bio = platform::BioPtr;

Bio memory_bio() {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio) throw_openssl_failure("allocating a memory BIO");
  return bio;
}

std::string contents(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The BIO's buffer is not null-terminated, so the string is copied by length.
  return std::string(data, static_cast<size_t>(length));
}

// Runs an i2d_* function twice: once for the size, once into the buffer.
template <class Object, class Encoder>
std::string encode_der(Object* object, Encoder encoder, const char* what) {
  const int length = encoder(object, nullptr);
  if (length <= 0) throw_openssl_failure(what);
  std::string bytes(static_cast<size_t>(length), '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(bytes.data());
  // The second call advances the cursor past what it writes, and its returned length must match
  // the size from the first call.
  if (encoder(object, &cursor) != length) throw_openssl_failure(what);
  return bytes;
}

using Pkcs7 = platform::Pkcs7Ptr;

Pkcs7 make_bundle(const std::vector<const X509*>& certificates) {
  Pkcs7 p7(PKCS7_new());
  if (!p7) throw_openssl_failure("allocating PKCS#7");
  // A signed-data structure with empty data content and no signers only carries certificates, in
  // the order they are given.
  check_openssl(PKCS7_set_type(p7.get(), NID_pkcs7_signed), "setting the PKCS#7 type");
  check_openssl(PKCS7_content_new(p7.get(), NID_pkcs7_data), "setting the PKCS#7 content");
  for (const X509* certificate : certificates)
    check_openssl(PKCS7_add_certificate(p7.get(), const_cast<X509*>(certificate)),
                  "adding a certificate to PKCS#7");
  return p7;
}

}  // namespace

std::string certificate_der(const X509* certificate) {
  return encode_der(certificate, i2d_X509, "encoding a certificate");
}

std::string certificate_pem(const X509* certificate, LineEnd line_end) {
  Bio bio = memory_bio();
  check_openssl(PEM_write_bio_X509(bio.get(), const_cast<X509*>(certificate)),
                "writing a certificate PEM");
  const std::string text = contents(bio.get());
  // Only the PEM certificate offers CRLF line ends. The other PEM writers return OpenSSL's LF
  // text.
  return line_end == LineEnd::CrLf ? with_crlf(text) : text;
}

std::string private_key_pem(const EVP_PKEY* key) {
  Bio bio = memory_bio();
  // The null cipher writes the key unencrypted.
  check_openssl(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
                "writing a private key PEM");
  return contents(bio.get());
}

std::string private_key_der(const EVP_PKEY* key) {
  Bio bio = memory_bio();
  // The result is unencrypted PKCS#8 DER.
  check_openssl(i2d_PKCS8PrivateKey_bio(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
                "encoding a private key");
  return contents(bio.get());
}

std::string public_key_der(const EVP_PKEY* key) {
  return encode_der(key, i2d_PUBKEY, "encoding a public key");
}

std::string pkcs12_der(const Identity& identity, const std::vector<const X509*>& chain,
                       const std::string& friendly_name) {
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> ca(
      sk_X509_new_null(), [](STACK_OF(X509)* stack) { sk_X509_free(stack); });
  if (!ca) throw_openssl_failure("allocating a certificate stack");
  for (const X509* certificate : chain)
    if (sk_X509_push(ca.get(), const_cast<X509*>(certificate)) <= 0)
      throw_openssl_failure("collecting the chain");
  // -1 for both encryption algorithms stores key and certificates unencrypted.
  platform::Pkcs12Ptr p12(
      PKCS12_create(nullptr, friendly_name.empty() ? nullptr : friendly_name.c_str(),
                    identity.pkey(), identity.cert(), ca.get(), -1, -1, 0, 0, 0));
  if (!p12) throw_openssl_failure("making PKCS#12");
  return encode_der(p12.get(), i2d_PKCS12, "encoding PKCS#12");
}

std::string pkcs7_bundle_der(const std::vector<const X509*>& certificates) {
  Pkcs7 p7 = make_bundle(certificates);
  return encode_der(p7.get(), i2d_PKCS7, "encoding PKCS#7");
}

std::string pkcs7_bundle_pem(const std::vector<const X509*>& certificates) {
  Pkcs7 p7 = make_bundle(certificates);
  Bio bio = memory_bio();
  check_openssl(PEM_write_bio_PKCS7(bio.get(), p7.get()), "writing PKCS#7 PEM");
  return contents(bio.get());
}

std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // A newline that already follows a carriage return is left alone, so "a\nb\r\n" becomes
    // "a\r\nb\r\n" and running this twice changes nothing.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Opening with trunc replaces any existing content. If the open fails, the write is skipped and
  // the check below reports errno.
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file || !file.flush())
    throw platform::Error(platform::ErrorKind::System,
                          "cannot write " + path.string() + ": " + std::strerror(errno));
}

TlsFiles write_tls_files(const Identity& server, const X509* issuer,
                         const std::filesystem::path& folder, const std::string& stem) {
  // For the stem "server", the files are "server.crt", "server.key" and "server-ca.crt" in the
  // folder.
  TlsFiles files{folder / (stem + ".crt"), folder / (stem + ".key"), folder / (stem + "-ca.crt")};
  write_file(files.certificate, certificate_pem(server.cert()));
  write_file(files.private_key, private_key_pem(server.pkey()));
  write_file(files.ca, certificate_pem(issuer));
  return files;
}

}  // namespace testkit
