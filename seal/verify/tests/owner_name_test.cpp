// The owner a seal names against a certificate's subject: the renderings seal makers use match,
// any other name does not.

#include "seal/verify/owner_name.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "testkit/pki/demo_pki.h"

namespace seal::verify {
namespace {

TEST(OwnerName, SubjectMatchesTheOwnerWrittenAnyWayButNoOtherName) {
  testkit::DemoPki pki;
  testkit::CertificateRequest request;
  request.organizational_unit = "会计科, 二组";  // a value holding the separator
  const testkit::Identity owner = pki.issue(request);  // C=CN, O=演示财政局, OU="会计科, 二组", CN=张三
  struct Case {
    const char* owner_text;  // UTF-8; stored as GBK in the seal
    bool matches;
  };
  const Case cases[] = {
      {"C=CN, O=演示财政局, OU=\"会计科, 二组\", CN=张三", true},
      {"CN=张三,OU=\"会计科, 二组\",O=演示财政局,C=CN", true},
      {"CN=张三\r\nOU=\"会计科, 二组\"\r\nO=演示财政局\r\nC=CN", true},
      {"  c = CN ;O=演示财政局;OU=会计科\\, 二组;OID.2.5.4.3=张三 ", true},
      {"C=CN, O=演示财政局, OU=\"会计科, 二组\", CN=李四", false},
      {"C=CN, O=演示财政局, CN=张三", false},                          // one attribute fewer
      {"C=CN, O=演示财政局, OU=\"会计科, 二组\", CN=张三, E=a@b", false},  // one more
      {"C=CN, O=演示财政局, OU=\"会计科, 二组\", CN=张三 ", true},       // spacing around parts
      {"C=CN, O=演示财政局, OU=\"会计科, 二组\", CN=\"张三 \"", false},  // a quoted space is part of the value
      {"C=CN, O=演示财政局, OU=会计科, 二组, CN=张三", false},           // "二组" is no attribute
      {"", false},
      {"张三", false},
      {"C=CN, O=\"演示财政局, OU=会计科, CN=张三", false},  // unterminated quote
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner_text);
    EXPECT_EQ(subject_is_owner(X509_get_subject_name(owner.cert()), platform::utf8_to_gbk(c.owner_text)), c.matches);
  }
}

}  // namespace
}  // namespace seal::verify
