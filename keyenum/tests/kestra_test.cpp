// libkestra.so through its C entry points, against SoftHSM2 tokens registered as providers.
//
// The library carries its own copy of the machine layout, read from the environment once per
// process, so every test of this program shares one machine folder (set up before the first
// call) and starts from an empty registry and name map.

#include "keyenum/kestra.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/csp/csp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "testkit/core/temp_dir.h"
#include "testkit/keys/key_machine.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace {

namespace fs = std::filesystem;

const fs::path& machine_root() {
  static testkit::TempDir* folder = [] {
    auto* dir = new testkit::TempDir;  // lives as long as the process
    setenv("VOUCHER_ROOT", dir->path().c_str(), 1);
    setenv("VOUCHER_SYSTEM_DIR", (dir->path() / "system").c_str(), 1);
    setenv("VOUCHER_REGISTRY_ROOT", (dir->path() / "registry").c_str(), 1);
    return dir;
  }();
  return folder->path();
}

std::string banner(int n, const std::string& title) {
  return "\n**" + std::to_string(n) + "**" + std::string(33, '-') + title + std::string(31, '-') +
         "\n";
}

std::string key_id_of(const X509* certificate) {
  const ASN1_OCTET_STRING* id = X509_get0_authority_key_id(const_cast<X509*>(certificate));
  std::string text;
  char digits[4];
  for (int i = 0; id && i < ASN1_STRING_length(id); ++i) {
    std::snprintf(digits, sizeof digits, "%02x ", ASN1_STRING_get0_data(id)[i]);
    text += digits;
  }
  return text;
}

// SN text of a demo certificate: its serial in lower-case hex (demo serials never need a
// leading zero octet).
std::string sn_of(const testkit::Identity& identity) {
  std::string hex = testkit::serial_hex(identity.cert());
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (hex.size() % 2) hex.insert(0, "0");
  return hex;
}

struct Listing {
  int32_t rc;
  std::string names, serials, trace;
};

Listing list(const std::string& pin) {
  std::vector<char> names(4096, 'x'), serials(4096, 'x');
  ::testing::internal::CaptureStdout();
  int32_t rc = getKeyList(names.data(), serials.data(), pin.c_str());
  std::string trace = ::testing::internal::GetCapturedStdout();
  return {rc, names.data(), serials.data(), trace};
}

class Kestra : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(machine_root() / "registry");
    fs::create_directories(machine_root() / "system");
    fs::remove(machine_root() / "system" / "dllmap.conf");
  }

  // A provider backed by the SoftHSM2 module.
  void register_token_provider(const std::string& name) {
    platform::add_dll_mapping(platform::machine().system_dir, "HTPKCS11.dll",
                              testkit::SoftHsmToken::module_path());
    platform::csp::register_provider({name, platform::csp::kProvRsaFull, "", "HTPKCS11.dll"});
  }
  void register_unloadable_provider(const std::string& name, uint32_t type = 1) {
    platform::csp::register_provider({name, type, "", "NoSuchModule.dll"});
  }

  testkit::DemoPki pki;
};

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
  EXPECT_EQ(result.names, platform::utf8_to_gbk("张三,李四"));
  EXPECT_EQ(result.serials, "1a2b3c,008a0102");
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
  EXPECT_EQ(initUkey(), 602);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(Kestra, TraceFollowsTheLocaleEncoding) {
  // A GBK locale compiled into a private folder (LOCPATH) for this test.
  testkit::TempDir locales;
  const std::string command = "localedef -i zh_CN -f GBK " + (locales / "zh_CN.GBK").string() +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no zh_CN locale source to compile";
  const char* old_path = std::getenv("LOCPATH");
  const std::string saved_path = old_path ? old_path : "";
  setenv("LOCPATH", locales.path().c_str(), 1);
  const std::string saved_locale = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "zh_CN.GBK"), nullptr);

  Listing result = list("1234");  // no provider installed
  setlocale(LC_CTYPE, saved_locale.c_str());
  if (old_path) setenv("LOCPATH", saved_path.c_str(), 1); else unsetenv("LOCPATH");

  EXPECT_EQ(result.rc, 1);
  EXPECT_EQ(result.trace,
            platform::utf8_to_gbk(banner(1, "获取Provider") + "获取注册表中的Provider失败\n"));
}

TEST_F(Kestra, ChoosesTheLastHaiTai30634Candidate) {
  struct Case {
    const char* name;
    std::vector<std::string> providers;
    std::string traced_names;  // the HaiTai ... 30634 candidates, one a line
    std::string chosen;
  };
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
  const std::string tail = "SN=" + sn_of(good) + "\n\n[b]------open container ok\n证书属性不存在\n";
  ASSERT_GE(result.trace.size(), tail.size());
  EXPECT_EQ(result.trace.substr(result.trace.size() - tail.size()), tail);
}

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
