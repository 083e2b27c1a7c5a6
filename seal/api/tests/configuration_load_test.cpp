// Loads libpelorfin.so at run time, after pointing the system directory at a folder with a
// "Pelorfin.ini", as a host process would meet it. One test: the library reads its
// configuration once per process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "seal/include/pelorfin.h"
#include "testkit/seals/record_builders.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace {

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

  using namespace seal::records::testing;
  const auto signed_seal =
      from_hex("30 81 99 02 01 02 04 77 " + std::string(kSmallSealHead) + " " + std::string(kSmallSealFields) + " " +
               std::string(kSmallSealPicture) + " " + std::string(kSmallSealTail) + " " +
               std::string(kSmallSealIssuerSignature) +
               " 04 13 32 30 32 34 2D 30 36 2D 30 31 20 31 32 3A 30 30 3A 30 30 04 02 C1 C2 04 02 51 52");
  const unsigned char data[] = "voucher";
  EXPECT_EQ(verify(data, 7, signed_seal.data(), static_cast<int32_t>(signed_seal.size())), CSS_OK);
  // The library stays loaded, as in a host: what it keeps for the process is not a leak.

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].page, "verifySign.jsp");
}

}  // namespace
