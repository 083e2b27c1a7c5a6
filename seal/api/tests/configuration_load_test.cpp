// Loads libpelorfin.so at run time, after pointing the system directory at a folder with a
// "Pelorfin.ini", as a host process would meet it. Each test runs in a process of its own: the
// library reads its configuration once per process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seal/include/pelorfin.h"
#include "testkit/seals/record_builders.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace {

std::vector<std::uint8_t> small_signed_seal() {
  using namespace seal::records::testing;
  return from_hex("30 81 99 02 01 02 04 77 " + std::string(kSmallSealHead) + " " + std::string(kSmallSealFields) +
                  " " + std::string(kSmallSealPicture) + " " + std::string(kSmallSealTail) + " " +
                  std::string(kSmallSealIssuerSignature) +
                  " 04 13 32 30 32 34 2D 30 36 2D 30 31 20 31 32 3A 30 30 3A 30 30 04 02 C1 C2 04 02 51 52");
}

template <class Function>
Function symbol(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

TEST(PelorfinConfiguration, TheSystemDirectoryFileSetsTheVerifyAddress) {
  testkit::SealServerSimulator server;
  testkit::TempDir root;
  std::filesystem::create_directories(root / "system");
  testkit::ScopedEnv env;
  env.set("VOUCHER_ROOT", root.path().string()).set("VOUCHER_SYSTEM_DIR", (root / "system").string());
  std::ofstream(root / "system" / "Pelorfin.ini", std::ios::binary)
      << "[Pelorfin]\r\nVERIFY_ADDR=   " << server.verify_address() << "\r\nOTHER=1\r\n";

  void* library = dlopen(PELORFIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto verify = reinterpret_cast<decltype(&CSS_VerifyData)>(dlsym(library, "CSS_VerifyData"));
  ASSERT_NE(verify, nullptr);

  const auto signed_seal = small_signed_seal();
  const unsigned char data[] = "voucher";
  EXPECT_EQ(verify(data, 7, signed_seal.data(), static_cast<int32_t>(signed_seal.size())), CSS_OK);
  // The library stays loaded, as in a host: what it keeps for the process is not a leak.

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].page, "verifySign.jsp");
}

// A machine whose layout cannot be read (here a malformed drive list) has no system directory
// to read the configuration from. The exports that need the configuration answer with their
// failure code, every time, instead of checking without the verify address or the trust anchors
// the file would have named; nothing escapes the library. The size query of CSS_SignData needs
// no configuration and still answers.
TEST(PelorfinConfiguration, AnUnreadableConfigurationIsAnsweredByCode) {
  testkit::SealServerSimulator server;
  testkit::TempDir root;
  std::filesystem::create_directories(root / "system");
  testkit::ScopedEnv env;
  env.set("VOUCHER_ROOT", root.path().string())
      .set("VOUCHER_SYSTEM_DIR", (root / "system").string())
      .set("VOUCHER_DRIVES", "no drive list");
  std::ofstream(root / "system" / "Pelorfin.ini", std::ios::binary) << "VERIFY_ADDR=" << server.verify_address() << "\r\n";

  void* library = dlopen(PELORFIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto verify = symbol<decltype(&CSS_VerifyData)>(library, "CSS_VerifyData");
  const auto verify_ex = symbol<decltype(&CSS_VerifyDataEx)>(library, "CSS_VerifyDataEx");
  const auto verify_stamp = symbol<decltype(&CSS_VerifyStamp)>(library, "CSS_VerifyStamp");
  const auto init_address = symbol<decltype(&CSS_InitVerifyAddress)>(library, "CSS_InitVerifyAddress");
  const auto sign = symbol<decltype(&CSS_SignData)>(library, "CSS_SignData");
  ASSERT_TRUE(verify && verify_ex && verify_stamp && init_address && sign);

  const auto signed_seal = small_signed_seal();
  const auto n = static_cast<int32_t>(signed_seal.size());
  const unsigned char data[] = "voucher";
  std::vector<unsigned char> image(100000, 0xA5);
  int32_t image_length = static_cast<int32_t>(image.size());
  const auto seal = seal::records::testing::small_seal();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(verify(data, 7, signed_seal.data(), n), CSS_ERR_KEY_UNKNOWN);
    EXPECT_EQ(verify_ex(data, 7, signed_seal.data(), n, image.data(), &image_length), CSS_ERR_KEY_UNKNOWN);
    EXPECT_EQ(verify_stamp(seal.get(), nullptr), CSS_ERR_SEAL_FORMAT);
    init_address("");
  }
  EXPECT_EQ(image_length, static_cast<int32_t>(image.size()));
  EXPECT_EQ(image[0], 0xA5);
  EXPECT_TRUE(server.requests().empty());
  int32_t size = 0;
  EXPECT_EQ(sign("x", 1, "S1", nullptr, nullptr, nullptr, &size), CSS_OK);
  EXPECT_EQ(size, static_cast<int32_t>(sizeof(SignedSeal)));
}

}  // namespace
