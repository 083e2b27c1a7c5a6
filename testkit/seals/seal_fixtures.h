#pragma once
// Signatures, seals and signed seals for the verification tests, made with OpenSSL from the
// demo PKI, independently of the code under test.

#include <openssl/pkcs7.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "seal/include/pelorfin.h"
#include "testkit/pki/demo_pki.h"

namespace seal::verify::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

struct SignOptions {
  bool detached = true;
  bool attributes = false;     // signed attributes (content type, time, message digest)
  bool reverse_signature = false;
  bool include_certificate = true;
  std::vector<const X509*> extra_certificates;  // added to the blob's certificates, in order
};

// PKCS#7 signed data over `content` with SHA-1 by `signer`: detached, or with `content`
// carried inside (the digest-content shape when `content` is a 20-byte digest).
Bytes sign_pkcs7(const testkit::Identity& signer, std::span<const std::uint8_t> content, SignOptions options = {});

Bytes sha1_of(std::span<const std::uint8_t> bytes);

// A kind-3 seal whose picture is a round red stamp (PNG, `size` pixels), drawing parameters
// `params`, owner "C=CN, O=演示财政局, CN=<cn>", valid 2026 to 2030, and an issuer signature by
// the seal issuer over its encoding (none when `issuer` is null).
std::unique_ptr<SealRecord> make_seal(const testkit::Identity* issuer, std::string_view params = "ST=0",
                                      std::string_view cn = "张三", int size = 160);

// The same with the integer picture form and a date box (left, top, height, width).
std::unique_ptr<SealRecord> make_dated_seal(const testkit::Identity* issuer, int left, int top, int height, int width);

// A signed seal over `data` by `signer`, with `signature` made by `make_signature` over the
// content (data, signing time, seal encoding) — default: detached PKCS#7 without attributes.
Bytes make_signed_seal(const SealRecord& seal, const testkit::Identity& signer, std::span<const std::uint8_t> data,
                       std::string_view signing_time = "2026-12-12 10:20:30",
                       std::function<Bytes(std::span<const std::uint8_t>)> make_signature = {});

}  // namespace seal::verify::testing
