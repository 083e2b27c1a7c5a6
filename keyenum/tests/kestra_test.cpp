// libkestra.so through its C entry points, against SoftHSM2 tokens registered as providers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyenum/tests/kestra_fixture.h"

namespace kestra::testing {
namespace {

// Three containers on one token, under a provider whose name makes it the chosen one: the name is
// traced in stage 1, and "My Key Container" is enumerated but left out of the lists.
TEST_F(Kestra, ListsCertificatesOfTheKeyWithTrace) {
  testkit::CertificateRequest first;
  first.common_name = "张三";
  first.serial_hex = "1A2B3C";
  testkit::CertificateRequest second;
  second.common_name = "李四";
  second.serial_hex = "8A0102";  // DER keeps a leading zero octet: listed as 008a0102
  const testkit::Identity zhang = pki.issue(first), li = pki.issue(second), wang = pki.user("王五");
  testkit::SoftHsmToken hsm;
  hsm.import_key_with_certificate(zhang.pkey(), zhang.cert(), "cert-a", "\x01");
  hsm.import_key_with_certificate(li.pkey(), li.cert(), "cert-b", "\x02");
  hsm.import_key_with_certificate(wang.pkey(), wang.cert(), "My Key Container", "\x03");
  const std::string provider = "HaiTai Demo Key 30634";
  register_token_provider(provider);

  Listing result = list(hsm.user_pin());
  EXPECT_EQ(result.rc, 0);
  // Names arrive in GBK, joined by commas in container order.
  EXPECT_EQ(result.names, platform::utf8_to_gbk("张三,李四"));
  EXPECT_EQ(result.serials, "1a2b3c,008a0102");
  // Each listed container adds its open line, the certificate header, keyID, userName, SN and a
  // blank line, and names are traced back in UTF-8.
  const std::string expected_trace =
      banner(1, "获取Provider") + provider + "\n" + banner(2, "取出Container") +
      "验证pin码成功！" + provider + "---ok\n" + "[My Key Container]\n[cert-a]\n[cert-b]\n" + "\n" +
      banner(3, "取出Container对应证书") +
      "[cert-a]------open container ok\n>>>>>>>>>>>>>证书信息\nkeyID=" + key_id_of(zhang.cert()) +
      "\nuserName=张三\nSN=1a2b3c\n\n" +
      "[cert-b]------open container ok\n>>>>>>>>>>>>>证书信息\nkeyID=" + key_id_of(li.cert()) +
      "\nuserName=李四\nSN=008a0102\n\n";
  EXPECT_EQ(result.trace, expected_trace);
}

// A rejected PIN returns 7 right after stage 2's banner, and no provider line is traced because
// "Demo Key CSP" is not a HaiTai 30634 name.
TEST_F(Kestra, WrongPinAnswers7WithEmptyLists) {
  const testkit::Identity zhang = pki.user("张三");
  testkit::SoftHsmToken hsm;
  hsm.import_key_with_certificate(zhang.pkey(), zhang.cert(), "cert-a", "\x01");
  register_token_provider("Demo Key CSP");

  Listing result = list("000000");
  EXPECT_EQ(result.rc, 7);
  EXPECT_EQ(result.names, "");
  EXPECT_EQ(result.serials, "");
  EXPECT_EQ(result.trace, banner(1, "获取Provider") + banner(2, "取出Container") + "验证pin码失败！");

  // The right PIN still works afterwards.
  EXPECT_EQ(list(hsm.user_pin()).rc, 0);
}

// Every provider here is filtered out, either by the case-insensitive prefix or by type 24, so
// listing ends at stage 1 with code 1.
TEST_F(Kestra, OnlyMicrosoftProvidersAnswer1) {
  for (const char* name : {"Microsoft Base Cryptographic Provider v1.0", "MICROSOFT Enhanced",
                           "microsoft strong"})
    register_unloadable_provider(name);
  register_unloadable_provider("Vendor AES Provider", 24);  // not RSA full
  Listing result = list("1234");
  EXPECT_EQ(result.rc, 1);
  EXPECT_EQ(result.names, "");
  EXPECT_EQ(result.trace, banner(1, "获取Provider") + "获取注册表中的Provider失败\n");
  ::testing::internal::CaptureStdout();
  // initUkey finds no candidate either, and it answers 602 without tracing.
  EXPECT_EQ(initUkey(), 602);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Each case registers unloadable providers, so the trace names the chosen one in the
// failed-acquire line with the module-not-found code, and listing returns 2.
TEST_F(Kestra, ChoosesTheLastHaiTai30634Candidate) {
  struct Case {
    const char* name;
    std::vector<std::string> providers;
    std::string traced_names;  // the HaiTai ... 30634 candidates, one a line
    std::string chosen;
  };
  // In the last case "Micro" is too short to match the nine-character prefix, so it stays a
  // candidate; with no HaiTai match, index 0 wins.
  const Case cases[] = {
      {"last HaiTai 30634 wins",
       {"A", "HaiTai X 30634", "B", "HaiTai Y 30634"},
       "HaiTai X 30634\nHaiTai Y 30634\n",
       "HaiTai Y 30634"},
      {"name must begin with HaiTai and end with 30634",
       {"A", "HaiTai X 306345", "xHaiTai 30634"},
       "",
       "A"},
      {"Microsoft providers are no candidates", {"Microsoft A", "Micro", "Zed"}, "", "Micro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs again by hand to empty the registry between cases.
    SetUp();
    for (const auto& name : c.providers) register_unloadable_provider(name);
    Listing result = list("1234");
    EXPECT_EQ(result.rc, 2);
    EXPECT_EQ(result.trace, banner(1, "获取Provider") + c.traced_names + banner(2, "取出Container") +
                                "[" + c.chosen + "]------CryptAcquireContext失败！---" +
                                std::to_string(static_cast<int32_t>(platform::csp::kNteProvDllNotFound)) +
                                "\n");
  }
}

// Container a lists fine, but container b's certificate lacks the authority key identifier, so the
// run returns 6.
TEST_F(Kestra, CertificateWithoutAuthorityKeyIdStopsTheListing) {
  testkit::CertificateRequest bare;
  bare.common_name = "无标识";
  bare.authority_key_identifier = false;
  const testkit::Identity good = pki.user("张三"), bad = pki.issue(bare);
  testkit::SoftHsmToken hsm;
  hsm.import_key_with_certificate(good.pkey(), good.cert(), "a", "\x01");
  hsm.import_key_with_certificate(bad.pkey(), bad.cert(), "b", "\x02");
  register_token_provider("Demo Key CSP");

  Listing result = list(hsm.user_pin());
  EXPECT_EQ(result.rc, 6);
  // Entries appended before the failure stay, separator included.
  EXPECT_EQ(result.names, platform::utf8_to_gbk("张三,"));
  // Only the end of the trace is checked: a's SN line, then b opening, then the missing-attribute
  // message.
  const std::string tail = "SN=" + sn_of(good) + "\n\n[b]------open container ok\n证书属性不存在\n";
  ASSERT_GE(result.trace.size(), tail.size());
  EXPECT_EQ(result.trace.substr(result.trace.size() - tail.size()), tail);
}

// getKeyListSized counts the terminating zero: a buffer of name.size() + 1 bytes is enough, while
// one byte less returns 8 and leaves both lists empty.
TEST_F(Kestra, SizedListingRefusesBuffersTooSmall) {
  const testkit::Identity zhang = pki.user("张三");
  testkit::SoftHsmToken hsm;
  hsm.import_key_with_certificate(zhang.pkey(), zhang.cert(), "cert-a", "\x01");
  register_token_provider("Demo Key CSP");
  const std::string name = platform::utf8_to_gbk("张三");
  const std::string serial = sn_of(zhang);

  struct Case {
    const char* name;
    uint32_t names_size, serials_size;
    int32_t rc;
  };
  const Case cases[] = {
      {"exact sizes", static_cast<uint32_t>(name.size() + 1),
       static_cast<uint32_t>(serial.size() + 1), 0},
      {"names one byte short", static_cast<uint32_t>(name.size()), 64, 8},
      {"serials one byte short", 64, static_cast<uint32_t>(serial.size()), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight spare 'x' bytes past each given size show whether anything is written beyond it.
    std::vector<char> names(c.names_size + 8, 'x'), serials(c.serials_size + 8, 'x');
    ::testing::internal::CaptureStdout();
    int32_t rc = getKeyListSized(names.data(), c.names_size, serials.data(), c.serials_size,
                                 hsm.user_pin().c_str());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(std::string(names.data()), c.rc == 0 ? name : "");
    EXPECT_EQ(std::string(serials.data()), c.rc == 0 ? serial : "");
    // Nothing is written past the given sizes.
    EXPECT_EQ(names[c.names_size], 'x');
    EXPECT_EQ(serials[c.serials_size], 'x');
  }
}

// initUkey follows the token's presence: 0 while plugged, 602 after unplug_token, and 0 again once
// it is plugged back.
TEST_F(Kestra, InitUkeyReportsKeyPresence) {
  testkit::SoftHsmToken hsm;
  register_token_provider("Demo Key CSP");
  EXPECT_EQ(initUkey(), 0);
  testkit::unplug_token(hsm);
  EXPECT_EQ(initUkey(), 602);
  testkit::plug_token(hsm);
  EXPECT_EQ(initUkey(), 0);
}

}  // namespace
}  // namespace kestra::testing
