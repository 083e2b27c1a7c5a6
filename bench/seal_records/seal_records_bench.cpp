// Prints the cost of the seal record formats and of one seal-server exchange:
//  - parse + encode of a seal with a 16 KiB picture (target: under 20 us per seal);
//  - parse + encode of a signed seal around it;
//  - memcpy of the same bytes, the floor any parse + encode pays;
//  - one verifyStamp.jsp exchange with the simulated seal server on loopback, a new client per
//    exchange as the library does it (target: under 1 ms).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "seal/records/seal_codec.h"
#include "seal/server/seal_http_client.h"
#include "seal/server/seal_server_pages.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Body>
double microseconds_per_run(int runs, Body&& body) {
  for (int i = 0; i < runs / 10 + 1; ++i) body();  // warm up
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) body();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

std::unique_ptr<SealRecord> bench_seal() {
  auto seal = std::make_unique<SealRecord>();
  std::memset(seal.get(), 0, sizeof(SealRecord));
  seal->version = 2;
  std::strcpy(seal->seal_id, "FIN-2024-0001");
  std::strcpy(seal->seal_name, "finance office seal");
  seal->picture_kind = 1;
  seal->picture_length = 16384;
  for (int i = 0; i < 16384; ++i) seal->picture[i] = static_cast<unsigned char>(i * 7);
  const std::int32_t params[7] = {10, 20, 30, 100, 0, 0, 0};
  std::memcpy(seal->picture_params, params, sizeof params);
  seal->owner_name_length = 40;
  std::memset(seal->owner_name, 'o', 40);
  std::strcpy(seal->valid_from, "2024-01-01 00:00:00");
  std::strcpy(seal->valid_to, "2030-12-31 23:59:59");
  seal->issuer_signature_length = 256;
  std::memset(seal->issuer_signature, 0x5A, 256);
  return seal;
}

}  // namespace

int main() {
  using namespace seal::records;
  const auto seal = bench_seal();
  const auto encoding = encode_seal(*seal, true);
  auto parsed = std::make_unique<SealRecord>();
  std::size_t sink = 0;

  const double seal_us = microseconds_per_run(20000, [&] {
    sink += static_cast<std::size_t>(parse_seal(encoding, *parsed));
    sink += encode_seal(*parsed, true).size();
  });

  auto signed_seal = std::make_unique<SignedSeal>();
  std::memset(signed_seal.get(), 0, sizeof(SignedSeal));
  signed_seal->version = 2;
  signed_seal->seal = *seal;
  std::strcpy(signed_seal->signing_time, "2024-06-01 12:00:00");
  signed_seal->signer_certificate_length = 1200;
  signed_seal->signature_length = 1800;
  const auto signed_encoding = encode_signed_seal(*signed_seal, true);
  auto signed_parsed = std::make_unique<SignedSeal>();
  const double signed_us = microseconds_per_run(20000, [&] {
    sink += static_cast<std::size_t>(parse_signed_seal(signed_encoding, *signed_parsed));
    sink += encode_signed_seal(*signed_parsed, true).size();
  });

  std::vector<std::uint8_t> copy(encoding.size());
  const double copy_us = microseconds_per_run(20000, [&] {
    std::memcpy(copy.data(), encoding.data(), encoding.size());
    std::memcpy(parsed->picture, copy.data(), 16384);
    sink += copy[sink % copy.size()];
  });

  testkit::SealServerSimulator server({.server_time = "2025-01-01 00:00:00"});
  const std::string url = server.verify_address() + std::string(seal::server::kVerifyStampPage);
  const std::string body = seal::server::verify_stamp_body(encoding, std::nullopt);
  const double exchange_us = microseconds_per_run(300, [&] {
    seal::server::SealHttpClient client;
    sink += client.request(url, body).reply.value_or("").size();
  });

  std::printf("seal (%zu bytes, 16 KiB picture): parse + encode %.2f us per seal (target < 20 us)\n",
              encoding.size(), seal_us);
  std::printf("signed seal (%zu bytes): parse + encode %.2f us\n", signed_encoding.size(), signed_us);
  std::printf("memcpy floor (same bytes twice): %.2f us, ratio %.1f\n", copy_us, seal_us / copy_us);
  std::printf("verifyStamp.jsp exchange on loopback (%zu-byte body, new client each): %.0f us (target < 1000 us)\n",
              body.size(), exchange_us);
  return sink == 0;  // keeps the work observable
}
