// The control's signing-server methods through the dispatch table, over the sign-server client
// stand-in and the signing-server simulator; signatures are checked with OpenSSL.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "control/host/tests/served_control_fixture.h"
#include "platform/base/openssl_handles.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"

namespace vellum::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Certificate id used for every signature unless a case overrides it.
constexpr const char* kCertId = kSignerCertId;
// Signature descriptor: the Stamp No attribute becomes the Signature No in the answer, and the
// Stamp text must be non-empty.
constexpr const char* kCertInfo = "<Root><Stamp No=\"7\">CERT-0001</Stamp></Root>";

// The content a PKCS#7 signature carries, after OpenSSL checked it against `issuer`; nullopt
// when the check fails.
std::optional<std::string> verified_content(const std::string& der, X509* issuer) {
  // d2i_PKCS7 advances p past what it parsed; a parse failure leaves p7 null and answers nullopt.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  platform::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (!p7) return std::nullopt;
  platform::X509StorePtr store(X509_STORE_new());
  // The store trusts only the given issuer, so a signer certificate not issued by it fails
  // verification.
  X509_STORE_add_cert(store.get(), issuer);
  platform::BioPtr out(BIO_new(BIO_s_mem()));
  // Flags 0 make PKCS7_verify check the signer chain and the signature. Passing no detached data
  // requires the content to be embedded, and the content is written to out.
  if (PKCS7_verify(p7.get(), nullptr, store.get(), nullptr, out.get(), 0) != 1) return std::nullopt;
  char* data = nullptr;
  // The memory BIO's data has no terminating NUL, so the returned length bounds the copy.
  long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

class VoucherSigningTest : public ServedControlFixture {
 protected:
  void SetUp() override {
    ServedControlFixture::SetUp();
    // The provider is set before serving, so the first binding in each test sees it.
    testkit::evoucher::EvoucherData data = sample_dataset(false);
    data.esign_provider = "SURE";
    serve(std::move(data));
    // The control stays unbound until a test calls bind(), so the service calls of binding can be
    // observed.
    control_ = create_vellum();
  }

  void bind() {
    ASSERT_EQ(invoke(*control_, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
  }

  std::string sign(const std::string& data, int32_t length, int32_t detached = 0, int32_t algorithm = 17,
                   const std::string& cert_id = kCertId) {
    // Arguments go in the order detached, certificate id, algorithm, data, length.
    return invoke(*control_, "PKCS7SignData", {detached, cert_id, algorithm, data, length}).as_bstr();
  }

  // The seal issuer from the test PKI signs the signer's certificate, so it is the trust anchor
  // for verification.
  X509* issuer() const { return pki_.seal_issuer().cert(); }

  std::unique_ptr<VellumDispatch> control_;
};

TEST_F(VoucherSigningTest, BindingFetchesTheClientConfigurationWritesItAndConnects) {
  bind();
  EXPECT_THAT(operations(), ElementsAre("getESignProviderInfo", "getSureConfFile"));
  // The fetched client configuration is written byte for byte under temp_/c.
  EXPECT_EQ(read_file(temp_ / "c" / "SureCryptoCfg.xml"), sign_server_.client_configuration());
  // A non-null pContext is the sign of a successful connection.
  EXPECT_NE(control_->object().signing().pContext, nullptr);
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(VoucherSigningTest, ProviderIsMatchedAsACaseSensitiveSubstring) {
  struct Case {
    const char* provider;
    bool connects;
  };
  const Case cases[] = {{"SURE", true}, {"CFCA-SURE-V2", true}, {"sure", false}, {"BJCA", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    // The provider changes before each fresh control binds, so no earlier connection carries over.
    evoucher_->update_data([&](testkit::evoucher::EvoucherData& d) { d.esign_provider = c.provider; });
    auto control = create_vellum();
    ASSERT_EQ(invoke(*control, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
    // Matching is by substring and case-sensitive: the name embedded in a longer name connects,
    // while lower case does not.
    EXPECT_EQ(control->object().signing().pContext != nullptr, c.connects);
    // connectSignServer answers 0 whether or not binding connected.
    EXPECT_EQ(invoke(*control, "connectSignServer"), Variant::of_int(0));
  }
}

TEST_F(VoucherSigningTest, SignaturesCarryTheGbkDataAndVerifyWithOpenSsl) {
  bind();
  const std::string text = "付款凭证 No.2026000001";
  // The control converts the UTF-8 argument to GBK before signing, so lengths count GBK bytes.
  const std::string gbk = platform::utf8_to_gbk(text);
  const int32_t full = static_cast<int32_t>(gbk.size());
  struct Case {
    const char* what;
    int32_t detached;
    int32_t algorithm;
    int32_t length;
    std::string content;
  };
  const Case cases[] = {
      {"whole data", 0, 17, full, gbk},
      {"detached and algorithm arguments are not used", 1, 5, full, gbk},
      {"shorter length signs a prefix", 0, 17, 4, gbk.substr(0, 4)},
      {"length beyond the data signs the data only", 0, 17, full + 100, gbk},
      {"negative length signs nothing", 0, 17, -3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string signature = sign(text, c.length, c.detached, c.algorithm);
    ASSERT_FALSE(signature.empty());
    // Base64 text in lines of 76 characters, each ended by CR LF.
    size_t first_break = signature.find("\r\n");
    // Short signatures fit one line, so their only break is the trailing CR LF.
    EXPECT_TRUE(first_break == 76 || first_break == signature.size() - 2) << first_break;
    EXPECT_EQ(verified_content(platform::decode_base64_text(signature), issuer()), c.content);
    // Every signature made here also passes the control's own verification.
    EXPECT_EQ(invoke(*control_, "PKCS7VerifyData", {signature}), Variant::of_int(0));
  }
  // The certificate id used last is recorded in the context.
  EXPECT_EQ(control_->object().context().vouchers.certIds, kCertId);
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(VoucherSigningTest, ClientErrorsAreShownWithTheirHexadecimalCodes) {
  // Before any connection the handle is null.
  EXPECT_EQ(sign("data", 4), "");
  EXPECT_EQ(invoke(*control_, "connectSURESignServer", {"c:\\missing.xml"}), Variant::of_int(0x20000002));
  bind();
  EXPECT_EQ(sign("data", 4, 0, 17, "NO-SUCH-CERT"), "");

  std::string good = sign("data", 4);
  std::string tampered = platform::decode_base64_text(good);
  // Flipping one bit in the middle of the DER breaks the signature without breaking base64
  // decoding.
  tampered[tampered.size() / 2] ^= 0x01;
  EXPECT_NE(invoke(*control_, "PKCS7VerifyData", {platform::encode_base64_text(tampered)}), Variant::of_int(0));

  // Messages show codes in hexadecimal without a prefix. The verify failure is matched only by its
  // leading digits.
  EXPECT_EQ(messages().size(), 4u);
  EXPECT_EQ(messages()[0], "PKCS7签名失败:20000004");
  EXPECT_EQ(messages()[1], "签名服务器连接失败20000002");
  EXPECT_EQ(messages()[2], "PKCS7签名失败:20000006");
  EXPECT_THAT(messages()[3], HasSubstr("验证PKCS7签名失败:2000000"));
}

TEST_F(VoucherSigningTest, InterruptShowsTheOutcomeEitherWay) {
  bind();
  // The first interrupt clears pContext; the second finds nothing connected and fails.
  EXPECT_EQ(invoke(*control_, "interruptSURESignServer"), Variant::of_int(0));
  EXPECT_EQ(control_->object().signing().pContext, nullptr);
  EXPECT_NE(invoke(*control_, "interruptSURESignServer"), Variant::of_int(0));
  EXPECT_THAT(messages(), ElementsAre("断开签名服务器成功", "断开签名服务器失败"));
  // Plain message boxes with an OK button.
  EXPECT_EQ(ui_.calls().front(), platform::UiCall::message("断开签名服务器成功", "Orvex_Vellum", platform::MB_OK));
}

TEST_F(VoucherSigningTest, VoucherSignXmlSignsTheWholeVoucherText) {
  bind();
  const std::string voucher = "<Voucher><PayAmt>100.00</PayAmt><Payee>北京某单位</Payee></Voucher>";
  std::string result = invoke(*control_, "getVoucherSignXml", {"ignored", "110000", 2026, "5201", kCertInfo, voucher})
                           .as_bstr();
  ASSERT_FALSE(result.empty());
  platform::XmlDocument doc = platform::XmlDocument::parse_text(result);
  xmlNodePtr body = platform::first_child(doc.root(), "VoucherBody");
  ASSERT_NE(body, nullptr);
  // The first argument is not used, so the body's VoucherNo attribute is empty.
  EXPECT_EQ(platform::attribute(body, "VoucherNo"), "");
  EXPECT_EQ(platform::text_of(platform::first_child(body, "Voucher")), voucher);
  xmlNodePtr signature = platform::first_child(platform::first_child(body, "SignatureList"), "Signature");
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(platform::attribute(signature, "No"), "7");
  EXPECT_EQ(platform::attribute(signature, "SN"), kCertId);
  // The embedded content is the GBK form of the voucher text, not the UTF-8 argument.
  EXPECT_EQ(verified_content(platform::decode_base64_text(*platform::text_of(signature)), issuer()),
            platform::utf8_to_gbk(voucher));
  // The whole answer is also written in GBK under temp_/d.
  EXPECT_EQ(read_file(temp_ / "d" / "voucher_stamp.txt"), platform::utf8_to_gbk(result));
}

TEST_F(VoucherSigningTest, EmptyArgumentsAnswerEmptyAndBadDescriptorsFailTheCall) {
  bind();
  const int sign_requests = sign_server_.sign_requests();
  const size_t service_calls = evoucher_->calls().size();
  // An empty descriptor, empty voucher text or an empty descriptor on a batch answers empty text
  // before any signing or service call.
  EXPECT_EQ(invoke(*control_, "getVoucherSignXml", {"", "", 0, "", "", "<Voucher/>"}), Variant(""));
  EXPECT_EQ(invoke(*control_, "getVoucherSignXml", {"", "", 0, "", kCertInfo, ""}), Variant(""));
  EXPECT_EQ(invoke(*control_, "GetVoucherSign", {"", "", 0, "", "", "<MOF/>"}), Variant(""));
  EXPECT_EQ(sign_server_.sign_requests(), sign_requests);
  EXPECT_EQ(evoucher_->calls().size(), service_calls);

  for (const char* descriptor : {"<Root><Stamp No=\"7\"></Stamp></Root>", "<Root><Seal No=\"7\">X</Seal></Root>",
                                 "<Root><Stamp No=\"7\">X"}) {
    SCOPED_TRACE(descriptor);
    // call is used instead of invoke to see the failing HRESULT and error description.
    InvokeResult r = control_->call("getVoucherSignXml", {"", "", 0, "", descriptor, "<Voucher/>"});
    EXPECT_EQ(r.hr, E_UNEXPECTED);
    EXPECT_FALSE(r.error.description.empty());
  }
}

std::string batch(const std::vector<std::pair<std::string, std::string>>& vouchers, const std::string& count) {
  // VoucherCount is inserted as given, so cases can pass non-numeric counts.
  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><VoucherCount>" + count + "</VoucherCount>";
  for (const auto& [no, text] : vouchers) {
    xml += "<VoucherBody VoucherNo=\"" + no + "\"><Voucher>" + text + "</Voucher></VoucherBody>";
  }
  return xml + "</MOF>";
}

TEST_F(VoucherSigningTest, BatchSignsEveryVoucherAndAnswersTheLastOne) {
  const std::vector<std::pair<std::string, std::string>> vouchers = {
      {"V1", platform::encode_base64_text("<Voucher><No>V1</No></Voucher>")},
      {"V2", platform::encode_base64_text("<Voucher><No>V2</No></Voucher>")},
      {"V3", platform::encode_base64_text("<Voucher><No>V3</No></Voucher>")},
  };
  bind();
  std::string result =
      invoke(*control_, "GetVoucherSign", {"", "110000", 2026, "5201", kCertInfo, batch(vouchers, "3")}).as_bstr();
  // Each voucher is signed once, though only the last body appears in the answer.
  EXPECT_EQ(sign_server_.sign_requests(), 3);
  // Binding connected once; the batch connected again with a fresh configuration.
  EXPECT_THAT(operations(),
              ElementsAre("getESignProviderInfo", "getSureConfFile", "getESignProviderInfo", "getSureConfFile"));

  platform::XmlDocument doc = platform::XmlDocument::parse_text(result);
  xmlNodePtr body = platform::first_child(doc.root(), "VoucherBody");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(platform::attribute(body, "VoucherNo"), "V3");
  EXPECT_EQ(platform::text_of(platform::first_child(body, "Voucher")), vouchers[2].second);
  xmlNodePtr signature = platform::first_child(platform::first_child(body, "SignatureList"), "Signature");
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(verified_content(platform::decode_base64_text(*platform::text_of(signature)), issuer()),
            vouchers[2].second);
}

TEST_F(VoucherSigningTest, BatchShapesThatStopOrFailTheCall) {
  bind();
  const std::string v = platform::encode_base64_text("<Voucher/>");
  struct Case {
    const char* what;
    std::string xml;
    bool call_fails;
    int signed_before_stop;
  };
  const Case cases[] = {
      {"root is not MOF", "<Root><VoucherCount>1</VoucherCount></Root>", false, 0},
      {"no VoucherCount", "<MOF><VoucherBody VoucherNo=\"1\"><Voucher>" + v + "</Voucher></VoucherBody></MOF>", false, 0},
      {"second position is no voucher body",
       "<MOF><VoucherCount>2</VoucherCount><VoucherBody VoucherNo=\"1\"><Voucher>" + v +
           "</Voucher></VoucherBody><Other/></MOF>",
       false, 1},
      {"count is not a number", batch({{"1", v}}, "two"), true, 0},
      {"count of zero builds from nothing", batch({{"1", v}}, "0"), true, 0},
      {"count beyond the bodies", batch({{"1", v}}, "2"), true, 1},
      {"unparsable batch", "<MOF><VoucherCount>1</MOF>", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = sign_server_.sign_requests();
    InvokeResult r = control_->call("GetVoucherSign", {"", "", 0, "", kCertInfo, c.xml});
    // On a mismatch, the error description is printed to show why the call failed.
    EXPECT_EQ(r.hr, c.call_fails ? E_UNEXPECTED : S_OK) << r.error.description;
    if (!c.call_fails) {
      EXPECT_EQ(r.value, Variant(""));
    }
    EXPECT_EQ(sign_server_.sign_requests() - before, c.signed_before_stop);
  }
}

}  // namespace
}  // namespace vellum::host
