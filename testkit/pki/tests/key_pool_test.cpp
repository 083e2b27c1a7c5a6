#include "testkit/pki/key_pool.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>

#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/pki/pki_writers.h"

namespace testkit::detail {
namespace {

TEST(KeyPool, CacheFolderComesFromTheEnvironmentOrTheBuildTree) {
  struct Case {
    const char* variable;  // nullptr: unset
    const char* build_default;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"/keys", "/build/cache", std::filesystem::path("/keys")},
      {nullptr, "/build/cache", std::filesystem::path("/build/cache")},
      {"", "/build/cache", std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "(unset)");
    ScopedEnv environment;
    if (c.variable)
      environment.set("TESTKIT_KEY_CACHE", c.variable);
    else
      environment.unset("TESTKIT_KEY_CACHE");
    EXPECT_EQ(key_cache_folder(c.build_default), c.expected);
  }
}

TEST(KeyPool, CachedKeysAreReusedAndBadFilesReplaced) {
  TempDir folder;
  const PrivateKey first = cached_key(folder.path(), 3);
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::filesystem::exists(folder / "rsa2048-3.pem"));
  EXPECT_EQ(EVP_PKEY_eq(cached_key(folder.path(), 3).get(), first.get()), 1);

  // A small key is valid PEM but not what the pool promises.
  EVP_PKEY* small = EVP_RSA_gen(1024);
  ASSERT_NE(small, nullptr);
  const std::string small_pem = private_key_pem(small);
  EVP_PKEY_free(small);
  for (const std::string& bad : {std::string("not a key"), std::string(), small_pem}) {
    SCOPED_TRACE(bad.substr(0, 20));
    write_file(folder / "rsa2048-3.pem", bad);
    const PrivateKey replaced = cached_key(folder.path(), 3);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(EVP_PKEY_get_bits(replaced.get()), 2048);
    EXPECT_EQ(EVP_PKEY_eq(cached_key(folder.path(), 3).get(), replaced.get()), 1)
        << "replacement was not stored";
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().extension(), ".pem") << "scratch file left: " << entry.path();
}

TEST(KeyPool, UnwritableCacheStillGivesKeys) {
  TempDir folder;
  write_file(folder / "plain-file", "x");
  const PrivateKey key = cached_key(folder / "plain-file" / "cache", 0);
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);
}

}  // namespace
}  // namespace testkit::detail
