/*
 * Reads the dynamic section of the built library file. Its exported symbol set must equal the 23
 * listed functions, with nothing extra, and its soname must carry major version 1.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testkit/core/elf_dynamic.h"

namespace {

TEST(PelorfinLibrary, ExportsExactlyThe23SealFunctionsUnderAVersionedName) {
  const std::set<std::string> expected = {
      "CSS_SignData",          "CSS_VerifyData",         "CSS_VerifyDataEx",       "CSS_VerifyData2",
      "CSS_VerifyStamp",       "CSS_VerifyCert",         "CSS_GetSignInfo",        "CSS_GetCert",
      "CSS_GetCertItemInfo",   "CSS_InitVerifyAddress",  "CSS_GetErrorMsg",        "CSS_UK_GetErrorMsg",
      "CSS_UK_ConnectDev",     "CSS_UK_DisconnectDev",   "CSS_UK_VerifyPin",       "CSS_UK_ClearPinCache",
      "CSS_UK_GetCertInfo",    "CSS_UK_GetAllStampName", "CSS_UK_GetStamp",        "CSS_UK_AddStamp",
      "CSS_UK_DelStamp",       "CSS_UK_SetAdditionalInfo", "CSS_UK_GetAdditionalInfo",
  };
  // A duplicated name would be merged silently by the set, so the count guards the list itself
  // before it is compared.
  ASSERT_EQ(expected.size(), 23u);
  const testkit::ElfDynamic library = testkit::read_elf_dynamic(PELORFIN_LIBRARY_PATH);
  EXPECT_EQ(library.exports, expected);
  EXPECT_EQ(library.soname, "libpelorfin.so.1");
}

}  // namespace
