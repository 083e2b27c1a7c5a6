// Stamping through the dispatch table: MOF batches stamped with the seal library ("QM", a
// SoftHSM2 key holding the seal, the seal-server simulator) and with the EStamp component
// ("ZK", its stand-in and seal-server simulator); the answers are accepted by the e-voucher
// simulator, verified by the seal library or OpenSSL, and loaded back as held vouchers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "control/host/tests/control_fixture.h"
#include "control/report/host_adapter.h"
#include "control/report/print_viewer.h"
#include "control/service/ocx_web_service_handler.h"
#include "control/stamping/tests/stamping_key.h"
#include "platform/codepage/codepage.h"
#include "platform/dynlib/dynlib.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"
#include "seal/api/pelorfin.h"
#include "testkit/estampserver/estamp_server_simulator.h"
#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace vellum::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using platform::PinFormClose;
using stamping::testing::StampingKey;

// kSealId is put on the key in SetUp and expected as the SN of the library's result. kZkSealId is
// registered at the EStamp server simulator.
constexpr const char* kSealId = "SEAL-0001";
constexpr const char* kZkSealId = "ZK-SEAL-01";

// Builds the stamp descriptor given to GetVoucherStamp. Its No attribute comes back as the
// result's SignStamp No and its text as the SN, e.g. descriptor("7", kSealId) yields No "7" and SN
// "SEAL-0001".
std::string descriptor(const std::string& no, const std::string& seal_id) {
  return "<Root><Stamp No=\"" + no + "\">" + seal_id + "</Stamp></Root>";
}

// The voucher count is passed as a separate string rather than taken from the bodies, and each
// voucher text goes unescaped into its <Voucher> element.
std::string batch(const std::vector<std::pair<std::string, std::string>>& vouchers, const std::string& count) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><VoucherCount>" + count + "</VoucherCount>";
  for (const auto& [no, text] : vouchers) {
    xml += "<VoucherBody VoucherNo=\"" + no + "\"><Voucher>" + text + "</Voucher></VoucherBody>";
  }
  return xml + "</MOF>";
}

// An unset or empty PROJECT_BINARY_DIR falls back to /tmp. The folder is created on each call, and
// an existing one is kept.
std::filesystem::path artifacts_dir() {
  const char* build = std::getenv("PROJECT_BINARY_DIR");
  std::filesystem::path dir = std::filesystem::path(build && *build ? build : "/tmp") / "artifacts" / "stamping";
  std::filesystem::create_directories(dir);
  return dir;
}

// The one "SignStamp" of a voucher-result document: its body's number and text, and the seal.
struct StampedVoucher {
  std::string voucher_no, voucher, no, sn, seal;
};
// Only the first VoucherBody and its first SignStamp are read. Each EXPECT is followed by an early
// return, so a missing element fails the test and yields empty fields instead of using a null
// node.
StampedVoucher read_result(const std::string& xml) {
  platform::XmlDocument doc = platform::XmlDocument::parse_text(xml);
  xmlNodePtr body = platform::first_child(doc.root(), "VoucherBody");
  EXPECT_NE(body, nullptr);
  if (!body) return {};
  xmlNodePtr stamp = platform::first_child(platform::first_child(body, "SignStampList"), "SignStamp");
  EXPECT_NE(stamp, nullptr);
  if (!stamp) return {};
  return {platform::attribute(body, "VoucherNo").value_or(""),
          platform::text_of(platform::first_child(body, "Voucher")).value_or(""),
          platform::attribute(stamp, "No").value_or(""), platform::attribute(stamp, "SN").value_or(""),
          platform::text_of(stamp).value_or("")};
}

// True when the signed seal text of the EStamp provider signs exactly `content` and chains to
// `issuer` (checked by OpenSSL alone).
bool openssl_verifies(const std::string& text, const std::string& content, X509* issuer) {
  // d2i_PKCS7 advances `cursor`, which is why a separate pointer to the data is passed.
  const std::string der = platform::decode_base64_text(text);
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())),
                                                   PKCS7_free);
  if (!p7) return false;
  // The store holds only `issuer`, so the signer's certificate must chain to it. X509_PURPOSE_ANY
  // keeps the purpose check from rejecting a seal certificate.
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  X509_STORE_add_cert(store.get(), issuer);
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  std::unique_ptr<BIO, decltype(&BIO_free)> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())),
                                                 BIO_free);
  // The content is detached and fed through the memory BIO, and PKCS7_BINARY compares its bytes
  // unchanged. The null certificate list makes OpenSSL take the signer certificate from the PKCS7
  // itself. Only a return of 1 counts as verified.
  return PKCS7_verify(p7.get(), nullptr, store.get(), data.get(), nullptr, PKCS7_BINARY) == 1;
}

class StampingTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    // The key is made for this identity and then holds the seal kSealId. The EStamp server gets
    // its own seal identity and trusts the seal issuer, so its verifications can chain.
    owner_ = pki_.user("张三");
    key_ = std::make_unique<StampingKey>(std::vector<testkit::Identity>{owner_});
    key_->put_seal(pki_, kSealId);
    estamp_server_.add_seal(kZkSealId, pki_.user("演示财政局财务专用章"));
    estamp_server_.trust(pki_.seal_issuer().certificate);

    data_ = testkit::evoucher::load_default_dataset();
    // The default provider is "QM", so a test uses the seal library unless use_provider switches
    // the service's answer.
    data_.esign_provider = "NONE";
    data_.estamp_provider = "QM";
    data_.estamp_server_url = estamp_server_.url();
    // Two more vouchers of the same kind, without seals and signatures of their own.
    testkit::evoucher::VoucherEntry base = data_.vouchers.front();
    base.seals.clear();
    base.signatures.clear();
    for (const char* no : {"2026000101", "2026000102"}) {
      testkit::evoucher::VoucherEntry entry = base;
      entry.voucher_no = no;
      // Only the first occurrence of the base voucher's number in the XML is replaced, and 10 is
      // that number's length. texts_[0] thus belongs to 2026000101 and texts_[1] to 2026000102.
      entry.voucher_xml.replace(entry.voucher_xml.find("2026000001"), 10, no);
      data_.vouchers.push_back(entry);
      texts_.push_back(testkit::evoucher::voucher_text(entry));
    }
    // The simulator is built after data_ is complete, so it serves the two added vouchers too.
    evoucher_ = std::make_unique<testkit::evoucher::EvoucherSimulator>(data_);
    ControlSettings settings;
    settings.report_engine = report_engine::make_report_engine_factory();
    control_ = create_vellum(settings);
    ASSERT_EQ(invoke(*control_, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
  }

  void use_provider(const std::string& provider) {
    // This changes only what the running simulator answers to getEStampProvider; the fixture's
    // data_ keeps "QM".
    evoucher_->update_data([&](testkit::evoucher::EvoucherData& d) { d.estamp_provider = provider; });
  }
  void set_stamp_service(const std::string& url) {
    invoke(*control_, "setEstampServiceUrl", {url});
  }
  std::string two_voucher_batch() {
    return batch({{"2026000101", texts_[0]}, {"2026000102", texts_[1]}}, "2");
  }
  InvokeResult stamp(const std::string& stamp_descriptor, const std::string& xml) {
    // The region, year and voucher-type arguments are the same ones save_at_service and Initialize
    // use, so a saved voucher can be loaded again.
    return control_->call("GetVoucherStamp", {"CERT", "110000", 2026, "5201", stamp_descriptor, xml});
  }
  // Recording calls().size() before an action and passing it here lists only the operations that
  // action caused.
  std::vector<std::string> operations_since(size_t first) const {
    std::vector<std::string> names;
    const auto calls = evoucher_->calls();
    for (size_t i = first; i < calls.size(); ++i) names.push_back(calls[i].operation);
    return names;
  }
  // What the page does with the answer: hands it to the service.
  void save_at_service(const std::string& result) {
    service::OCXWebServiceHandler client(false, evoucher_->endpoint_url());
    // The result is converted to GBK before it is sent. A one-entry answer whose value is "0"
    // means the service accepted it.
    const service::Map answer = client.saveStampVoucher("CERT", "110000", 2026, "5201", platform::utf8_to_gbk(result));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].value, service::AnyValue(std::string("0")));
  }
  std::string verify_mv(const std::string& data, const std::string& seal) {
    // Returns the seal picture text; a failed verification shows up in messages(), not in the
    // return value.
    return invoke(*control_, "verifyStampMV", {data, seal}).as_bstr();
  }

  testkit::DemoPki pki_;
  testkit::Identity owner_;
  std::unique_ptr<StampingKey> key_;
  testkit::SealServerSimulator seal_server_;
  testkit::EStampServerSimulator estamp_server_;
  testkit::evoucher::EvoucherData data_;
  std::vector<std::string> texts_;
  std::unique_ptr<testkit::evoucher::EvoucherSimulator> evoucher_;
  std::unique_ptr<VellumDispatch> control_;
};

TEST_F(StampingTest, SealLibraryStampsTheBatchInOrderAndAnswersTheSecondVoucher) {
  set_stamp_service(seal_server_.verify_address());
  // The PIN form is answered once, for verifyPinMa, whose cached PIN later answers the library.
  ui_.answer_pin_form(PinFormClose::Ok, key_->pin());
  ASSERT_EQ(invoke(*control_, "verifyPinMa").as_i4(), 0);
  const size_t first = evoucher_->calls().size();

  const InvokeResult r = stamp(descriptor("7", kSealId), two_voucher_batch());
  ASSERT_TRUE(r.ok()) << r.error.description;
  // The PIN the control holds went to the key: no second question.
  EXPECT_EQ(ui_.calls().size(), 1u);
  EXPECT_THAT(messages(), IsEmpty());
  // There is one address query, then one provider query per voucher, so two vouchers give two
  // getEStampProvider calls.
  EXPECT_THAT(operations_since(first), ElementsAre("getEStampServerUrl", "getEStampProvider", "getEStampProvider"));
  // Each stamping checked its seal at the seal server.
  int seal_checks = 0;
  for (const auto& request : seal_server_.requests()) seal_checks += request.page == "verifyStamp.jsp";
  EXPECT_EQ(seal_checks, 2);

  const StampedVoucher result = read_result(r.value.as_bstr());
  EXPECT_EQ(result.voucher_no, "2026000102");
  EXPECT_EQ(result.voucher, texts_[1]);
  EXPECT_EQ(result.no, "7");
  EXPECT_EQ(result.sn, kSealId);
  ASSERT_FALSE(result.seal.empty());

  // Verified by the seal library alone (no server): it signs the second voucher, not the first.
  set_stamp_service("");
  const std::string picture = verify_mv(texts_[1], result.seal);
  // The decoded picture starts with the GIF signature, so the library returned the seal image.
  EXPECT_THAT(platform::decode_base64_text(picture), StartsWith("GIF8"));
  EXPECT_THAT(messages(), IsEmpty());
  // The same seal checked against the first voucher's text must fail with exactly one message.
  verify_mv(texts_[0], result.seal);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_THAT(messages()[0], StartsWith("验章失败:-"));

  save_at_service(r.value.as_bstr());
}

TEST_F(StampingTest, EStampComponentStampsTheBatchAndTheStampedVoucherLoadsShowsAndVerifies) {
  use_provider("ZK");
  set_stamp_service(estamp_server_.url());
  const InvokeResult r = stamp(descriptor("stamp1", kZkSealId), two_voucher_batch());
  ASSERT_TRUE(r.ok()) << r.error.description;
  EXPECT_THAT(messages(), IsEmpty());
  // There is one sign request per voucher of the batch.
  EXPECT_EQ(estamp_server_.sign_requests(), 2);
  const StampedVoucher result = read_result(r.value.as_bstr());
  EXPECT_EQ(result.voucher_no, "2026000102");
  EXPECT_EQ(result.sn, kZkSealId);
  EXPECT_TRUE(openssl_verifies(result.seal, texts_[1], pki_.seal_issuer().cert()));
  // The seal over the second voucher must not verify against the first voucher's text.
  EXPECT_FALSE(openssl_verifies(result.seal, texts_[0], pki_.seal_issuer().cert()));
  save_at_service(r.value.as_bstr());

  // The service now hands the voucher out with its seal; loading verifies it through the
  // component at the address the service names (127.0.0.1 answers the echo).
  ASSERT_EQ(invoke(*control_, "Initialize", {"CERT", "110000", 2026, "5201", "PF-1", 1, 0, 0}), Variant::of_int(0));
  ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {"2026000102"}), Variant::of_int(0));
  // Loading the stamped voucher made exactly one verification request at the EStamp server.
  EXPECT_EQ(estamp_server_.verify_requests(), 1);
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {"2026000102"}), Variant::of_int(0));
  EXPECT_THAT(messages(), IsEmpty());
  // The current page is rendered and written as a PNG artefact for inspection; nothing is asserted
  // on it.
  const std::string png = report_engine::engine_viewer(control_->object().GRPrintViewer1()).CurrentPagePng();
  std::ofstream(artifacts_dir() / "zk_stamped_voucher.png", std::ios::binary) << png;
}

}  // namespace
}  // namespace vellum::host
