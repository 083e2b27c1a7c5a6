#pragma once
// Writers for the demo PKI's certificates and keys: DER, PEM with LF or CRLF line ends, PKCS#12
// without a password, PKCS#7 certificate bundles, and the file set a TLS server needs.
// All outputs are byte strings; failures throw platform::Error (Library, or System for files).

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/pki/demo_pki.h"

namespace testkit {

enum class LineEnd { Lf, CrLf };

std::string certificate_der(const X509* certificate);
std::string certificate_pem(const X509* certificate, LineEnd line_end = LineEnd::Lf);
// The private key as unencrypted PKCS#8 ("-----BEGIN PRIVATE KEY-----").
std::string private_key_pem(const EVP_PKEY* key);
// The private key as unencrypted PKCS#8 DER.
std::string private_key_der(const EVP_PKEY* key);
// The public key as SubjectPublicKeyInfo DER.
std::string public_key_der(const EVP_PKEY* key);

// PKCS#12 holding the identity's key and certificate (friendly name `friendly_name` when not
// empty) and the chain certificates; no password: key and certificates are stored unencrypted
// and the MAC, when present, is made with the empty password, so PKCS12_parse with a null or
// empty password opens it.
std::string pkcs12_der(const Identity& identity, const std::vector<const X509*>& chain = {},
                       const std::string& friendly_name = "");

// A degenerate PKCS#7 signed-data (certificates only, no signers) holding these certificates in
// the given order; DER or PEM ("-----BEGIN PKCS7-----").
std::string pkcs7_bundle_der(const std::vector<const X509*>& certificates);
std::string pkcs7_bundle_pem(const std::vector<const X509*>& certificates);

// Converts LF line ends to CRLF (existing CRLF pairs are kept).
std::string with_crlf(const std::string& text);

// Writes bytes to a file (created or truncated); throws Error(System) with the path on failure.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The PEM files a TLS server (or a client that trusts it) is configured with.
struct TlsFiles {
  std::filesystem::path certificate;  // the server certificate, PEM
  std::filesystem::path private_key;  // its key, PKCS#8 PEM
  std::filesystem::path ca;           // the issuing CA certificate, PEM (for ca_file)
};

// Writes <stem>.crt, <stem>.key and <stem>-ca.crt into `folder`.
TlsFiles write_tls_files(const Identity& server, const X509* issuer,
                         const std::filesystem::path& folder, const std::string& stem = "server");

}  // namespace testkit
