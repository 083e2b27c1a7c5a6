#pragma once
// The stamping operation behind CSS_SignData: read the seal from the key (through the stamp
// store and its cache, connecting by itself), parse it, prepare the signer, store a given verify
// address, check the seal (locally, or at the seal server, which also reports its time), test
// the seal's validity at the server's time (the local clock when no server was asked), sign
// data + signing time + seal encoding with the key, report the stamping to the seal server
// ("clientAddSealLog.jsp", outcome ignored) and encode the signed seal (version 2, the seal,
// the signing time, the signer certificate, the signature).
//
// Results: 0 or the first failing step's code (the stamp store's, the seal parser's, the
// signer's, the seal check's, -31 outside the validity period, -34 unreadable validity dates,
// -17 a signature of no or more than 8192 bytes, or a signed seal too large for its 49896
// bytes).

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <vector>

namespace seal::signing {

// The local clock of the validity test and the signing time (tests install their own; empty
// restores the system clock).
void set_local_clock(std::function<std::time_t()> clock);

// Forgets which seal passed the local check (tests and benchmarks of a first stamping).
void forget_checked_seals();

// `stamp_id` and `verify_address` zero-terminated GBK (the address may be null or empty). On
// success `out` holds the encoded signed seal.
int32_t sign_data(std::span<const uint8_t> data, const char* stamp_id, const char* verify_address,
                  std::vector<uint8_t>& out);

}  // namespace seal::signing
