/*
 * Checks how the process-wide verify address is stored, normalised and bounded, and how URLs are
 * built from it. It also checks how the "VERIFY_ADDR=" value is read from a configuration file's
 * first bytes. Finally it checks the order in which the system and current directories are
 * searched for that file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "seal/include/pelorfin.h"
#include "seal/include/seal_error.h"
#include "seal/server/verify_address.h"
#include "testkit/core/temp_dir.h"

namespace seal::server {
namespace {

TEST(VerifyAddress, NormalisesAndBoundsTheStore) {
  struct Case {
    std::string input;
    bool empty;
    bool overlong;
    std::string stored;
  };
  const std::string host = "http://127.0.0.1:8080";
  const Case cases[] = {
      {host, false, false, host + "/Seal/testCZ/"},
      {"https://seal.example/app/testCZ/", false, false, "https://seal.example/app/testCZ/"},
      {"http://h/testCZ", false, false, "http://h/testCZ/Seal/testCZ/"},
      {"", true, false, ""},
      {std::string(246, 'a'), false, false, std::string(246, 'a') + "/Seal/testCZ/"},  // 259 bytes
      {std::string(247, 'a'), false, true, ""},                                         // 260 after the suffix
      {"http://h/testCZ/" + std::string(300, 'p'), false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    // A fresh VerifyAddress per case, so no state carries over between cases.
    VerifyAddress address;
    address.store_normalised("http://previous/");
    address.store_normalised(c.input);
    EXPECT_EQ(address.empty(), c.empty);
    EXPECT_EQ(address.overlong(), c.overlong);
    EXPECT_EQ(address.text(), c.stored);
  }
}

TEST(VerifyAddress, ServiceUrlsAppendThePageOrFailWithMinus51) {
  VerifyAddress address;
  // The address is normalised first, so the page name lands after "/Seal/testCZ/".
  address.store_normalised("http://127.0.0.1:9");
  EXPECT_EQ(address.service_url("verifyStamp.jsp"), "http://127.0.0.1:9/Seal/testCZ/verifyStamp.jsp");
  // Both an empty and a 400-byte address must throw with CSS_ERR_SERVER_ADDRESS.
  for (const std::string& unusable : {std::string(), std::string(400, 'x')}) {
    address.store_normalised(unusable);
    try {
      address.service_url("verifySign.jsp");
      // Reached only when service_url returned instead of throwing.
      ADD_FAILURE() << "no error for an unusable address";
    } catch (const SealError& e) {
      EXPECT_EQ(e.code(), CSS_ERR_SERVER_ADDRESS);
    }
  }
}

TEST(VerifyAddress, ReadsTheConfigurationKeyFromTheFirst511Bytes) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> value;
  };
  // The key is found as a case-sensitive substring anywhere before the first zero byte. The
  // zero-byte case needs the explicit length 22, because a C string would stop at the '\0'.
  const Case cases[] = {
      {"leading spaces and CRLF", "[seal]\r\nVERIFY_ADDR=   http://h:1/x/testCZ/\r\nOTHER=1", "http://h:1/x/testCZ/"},
      {"value up to LF", "VERIFY_ADDR=http://h\nnext", "http://h"},
      {"value up to the end", "xxVERIFY_ADDR=http://h", "http://h"},
      {"lower-case key is another key", "verify_addr=http://h", std::nullopt},
      {"empty value", "VERIFY_ADDR=\r\n", ""},
      {"key after a zero byte", std::string("a\0VERIFY_ADDR=http://h", 22), std::nullopt},
      {"no key", "SERVER=http://h", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verify_address_from_ini(c.text), c.value);
  }
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the written bytes, line ends included, exactly as given.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(VerifyAddress, LoadsTheSystemFileFirstThenTheCurrentDirectoryStoringTheValueAsIs) {
  testkit::TempDir system_dir;
  testkit::TempDir current_dir;
  write_file(current_dir.path() / "Pelorfin.ini", "VERIFY_ADDR=http://current");
  // Clearing first means the checked text can only have come from the loaded file.
  verify_address().store("");
  load_configuration(system_dir.path(), current_dir.path());
  EXPECT_EQ(verify_address().text(), "http://current");  // not normalised

  // Once the system directory has the file, it wins over the current directory's.
  write_file(system_dir.path() / "Pelorfin.ini", "VERIFY_ADDR=http://system");
  load_configuration(system_dir.path(), current_dir.path());
  EXPECT_EQ(verify_address().text(), "http://system");

  // A key that starts after byte 511 is not read.
  write_file(system_dir.path() / "Pelorfin.ini", std::string(500, '#') + "\nVERIFY_ADDR=http://late");
  // The 500 '#' and the LF put the key at offsets 501 to 512. The first 511 bytes then hold only
  // its first 10 characters, so it is not found and the address stays empty.
  verify_address().store("");
  load_configuration(system_dir.path(), current_dir.path());
  EXPECT_TRUE(verify_address().empty());
}

}  // namespace
}  // namespace seal::server
