#pragma once
// Sha1Digest: the SHA-1 digest object of the seal library, on OpenSSL. Reset, feed bytes in any
// number of pieces, finish, then read the 20-byte digest; finishing clears the working state
// (the next update starts a new digest). sha1() is the one-call form.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <openssl/evp.h>

#include "platform/base/openssl_handles.h"

namespace seal::verify {

using Sha1Value = std::array<std::uint8_t, 20>;

class Sha1Digest {
 public:
  Sha1Digest();
  void reset();
  void update(std::span<const std::uint8_t> bytes);
  void finish();
  // The digest of the last finish (all zero before the first).
  const Sha1Value& digest() const { return digest_; }

 private:
  platform::EvpMdCtxPtr ctx_;
  Sha1Value digest_{};
};

Sha1Value sha1(std::span<const std::uint8_t> bytes);

}  // namespace seal::verify
