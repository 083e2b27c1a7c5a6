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
#include "platform/codepage/codepage.h"
#include "platform/dynlib/dynlib.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"
#include "seal/include/pelorfin.h"
#include "testkit/core/artifacts.h"
#include "testkit/estampserver/estamp_server_simulator.h"
#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/sealserver/seal_server_simulator.h"
#include "testkit/stampingkey/stamping_key.h"

namespace vellum::host {
namespace {

using platform::PinFormClose;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testkit::StampingKey;

// Seal put on the stamping key in SetUp; the QM tests stamp with it and expect it back as the SN
// of the answer.
constexpr const char* kSealId = "SEAL-0001";
// Seal registered at the EStamp server simulator in SetUp; the ZK tests expect it back as the SN.
constexpr const char* kZkSealId = "ZK-SEAL-01";

// The stamp descriptor: the number goes into the No attribute and the seal identifier is the
// element text, e.g. ("7", "SEAL-0001") gives <Root><Stamp No="7">SEAL-0001</Stamp></Root>.
// Nothing is escaped, so both values must be free of XML markup characters.
std::string descriptor(const std::string& no, const std::string& seal_id) {
  return "<Root><Stamp No=\"" + no + "\">" + seal_id + "</Stamp></Root>";
}

// The count is inserted as given, not derived from the bodies, so tests can build batches whose
// count disagrees with them, such as "two" or "2" over a single body.
std::string batch(const std::vector<std::pair<std::string, std::string>>& vouchers, const std::string& count) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><VoucherCount>" + count + "</VoucherCount>";
  for (const auto& [no, text] : vouchers) {
    xml += "<VoucherBody VoucherNo=\"" + no + "\"><Voucher>" + text + "</Voucher></VoucherBody>";
  }
  return xml + "</MOF>";
}

// The one "SignStamp" of a voucher-result document: its body's number and text, and the seal.
struct StampedVoucher {
  // voucher_no and voucher come from the VoucherBody (its VoucherNo attribute and Voucher text);
  // no, sn and seal come from the SignStamp (its No and SN attributes and its text).
  std::string voucher_no, voucher, no, sn, seal;
};
// Reads only the first VoucherBody and its first SignStamp. When either is missing, a failure is
// recorded and all fields come back empty, so later comparisons fail rather than crash. A missing
// attribute or text reads as "".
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
  // The seal text is base64 of a DER PKCS#7; d2i_PKCS7 advances the cursor past what it parsed.
  const std::string der = platform::decode_base64_text(text);
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())),
                                                   PKCS7_free);
  if (!p7) return false;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  // The issuer is the only trust anchor, so a seal that chains to any other root fails.
  X509_STORE_add_cert(store.get(), issuer);
  // PURPOSE_ANY keeps PKCS7_verify from requiring an S/MIME signing purpose on the seal
  // certificate.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  std::unique_ptr<BIO, decltype(&BIO_free)> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())),
                                                 BIO_free);
  // Detached check: the signed bytes are supplied as `content`, and PKCS7_BINARY compares them
  // as-is without MIME line-ending translation. Only a result of 1 counts; a parse failure has
  // already answered false.
  return PKCS7_verify(p7.get(), nullptr, store.get(), data.get(), nullptr, PKCS7_BINARY) == 1;
}

class StampingTest : public ControlFixture {
 protected:
  // The key holds the QM seal for owner_, and the EStamp simulator knows the ZK seal and trusts
  // the seal issuer. Every voucher entry is added to data_ before the e-voucher simulator is built
  // from it; later changes go through update_data.
  void SetUp() override {
    ControlFixture::SetUp();
    owner_ = pki_.user("张三");
    key_ = std::make_unique<StampingKey>(std::vector<testkit::Identity>{owner_});
    key_->put_seal(pki_, kSealId);
    estamp_server_.add_seal(kZkSealId, pki_.user("演示财政局财务专用章"));
    estamp_server_.trust(pki_.seal_issuer().certificate);

    data_ = testkit::evoucher::load_default_dataset();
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
      // Both numbers are 10 characters, so only the number changes; if the first voucher's XML
      // lacked "2026000001", find would give npos and replace would throw.
      entry.voucher_xml.replace(entry.voucher_xml.find("2026000001"), 10, no);
      data_.vouchers.push_back(entry);
      // texts_[0] is the text of 2026000101 and texts_[1] that of 2026000102; the tests rely on
      // this order.
      texts_.push_back(testkit::evoucher::voucher_text(entry));
    }
    evoucher_ = std::make_unique<testkit::evoucher::EvoucherSimulator>(data_);
    ControlSettings settings;
    settings.report_engine = report_engine::make_report_engine_factory();
    control_ = create_vellum(settings);
    // Every call of this control reaches the e-voucher simulator through this address.
    ASSERT_EQ(invoke(*control_, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
  }

  // Changes what the service answers to getEStampProvider from then on.
  void use_provider(const std::string& provider) {
    evoucher_->update_data([&](testkit::evoucher::EvoucherData& d) { d.estamp_provider = provider; });
  }
  // The result is ignored; an empty address is used to verify with the seal library and no server.
  void set_stamp_service(const std::string& url) { invoke(*control_, "setEstampServiceUrl", {url}); }
  // The count "2" matches the two bodies; the answer of a stamping describes only the last body,
  // 2026000102.
  std::string two_voucher_batch() { return batch({{"2026000101", texts_[0]}, {"2026000102", texts_[1]}}, "2"); }
  // Fixed certificate, region, year and voucher type; the InvokeResult keeps hr and the error
  // description for the failure cases.
  InvokeResult stamp(const std::string& stamp_descriptor, const std::string& xml) {
    return control_->call("GetVoucherStamp", {"CERT", "110000", 2026, "5201", stamp_descriptor, xml});
  }
  // Callers record calls().size() before acting and pass it here to get only the operations that
  // action caused.
  std::vector<std::string> operations_since(size_t first) const {
    std::vector<std::string> names;
    const auto calls = evoucher_->calls();
    for (size_t i = first; i < calls.size(); ++i) names.push_back(calls[i].operation);
    return names;
  }
  // What the page does with the answer: hands it to the service.
  void save_at_service(const std::string& result) {
    // The service takes the result as GBK, so the UTF-8 answer is converted first; success is a
    // single entry with value "0".
    service::OCXWebServiceHandler client(false, evoucher_->endpoint_url());
    const service::Map answer = client.saveStampVoucher("CERT", "110000", 2026, "5201", platform::utf8_to_gbk(result));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].value, service::AnyValue(std::string("0")));
  }
  // Answers the seal picture in base64, or "" when verification fails.
  std::string verify_mv(const std::string& data, const std::string& seal) {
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
  // Declared last, so destroyed first, before the simulators and key it was set up with.
  std::unique_ptr<VellumDispatch> control_;
};

TEST_F(StampingTest, SealLibraryStampsTheBatchInOrderAndAnswersTheSecondVoucher) {
  set_stamp_service(seal_server_.verify_address());
  // Queues the PIN answer for the single PIN form that verifyPinMa shows.
  ui_.answer_pin_form(PinFormClose::Ok, key_->pin());
  ASSERT_EQ(invoke(*control_, "verifyPinMa").as_i4(), 0);
  const size_t first = evoucher_->calls().size();

  const InvokeResult r = stamp(descriptor("7", kSealId), two_voucher_batch());
  ASSERT_TRUE(r.ok()) << r.error.description;
  // The PIN the control holds went to the key: no second question.
  EXPECT_EQ(ui_.calls().size(), 1u);
  EXPECT_THAT(messages(), IsEmpty());
  // The server address is asked once for the batch and the provider once per voucher: three
  // operations for two vouchers.
  EXPECT_THAT(operations_since(first), ElementsAre("getEStampServerUrl", "getEStampProvider", "getEStampProvider"));
  // Each stamping checked its seal at the seal server.
  int seal_checks = 0;
  // The bool adds 0 or 1, counting only requests to the seal-verification page.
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
  // "GIF8" is how every GIF file begins.
  EXPECT_THAT(platform::decode_base64_text(picture), StartsWith("GIF8"));
  EXPECT_THAT(messages(), IsEmpty());
  // The same seal over the first voucher's text fails with a negative code after the colon.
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
  // One sign request per voucher of the batch.
  EXPECT_EQ(estamp_server_.sign_requests(), 2);
  const StampedVoucher result = read_result(r.value.as_bstr());
  EXPECT_EQ(result.voucher_no, "2026000102");
  EXPECT_EQ(result.sn, kZkSealId);
  // The seal signs the second voucher's text only, so the first text must fail the same check.
  EXPECT_TRUE(openssl_verifies(result.seal, texts_[1], pki_.seal_issuer().cert()));
  EXPECT_FALSE(openssl_verifies(result.seal, texts_[0], pki_.seal_issuer().cert()));
  save_at_service(r.value.as_bstr());

  // The service now hands the voucher out with its seal; loading verifies it through the
  // component at the address the service names (127.0.0.1 answers the echo).
  ASSERT_EQ(invoke(*control_, "Initialize", {"CERT", "110000", 2026, "5201", "PF-1", 1, 0, 0}), Variant::of_int(0));
  // Loading the held voucher verifies its seal through the component: exactly one verify request.
  ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {"2026000102"}), Variant::of_int(0));
  EXPECT_EQ(estamp_server_.verify_requests(), 1);
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {"2026000102"}), Variant::of_int(0));
  EXPECT_THAT(messages(), IsEmpty());
  // Printing's seal pairs: the seal's number and the picture the component drew.
  const std::vector<std::string> pairs = control_->object().getImageAndStampNo("2026000102");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_THAT(pairs[0], StartsWith("stamp1,"));
  // substr(7) skips "stamp1," (6 characters and the comma), leaving the base64 picture, whose
  // bytes start with the PNG signature.
  EXPECT_THAT(platform::decode_base64_text(pairs[0].substr(7)), StartsWith("\x89PNG"));
  // The rendered page is written out as an artifact for inspection; nothing is asserted on it.
  const std::string png = report_engine::engine_viewer(control_->object().context().GRPrintViewer1()).CurrentPagePng();
  std::ofstream(testkit::artifacts_dir("stamping") / "zk_stamped_voucher.png", std::ios::binary) << png;
}

TEST_F(StampingTest, EmptyArgumentsAnswerEmptyWithoutAnyServiceCall) {
  const size_t calls = evoucher_->calls().size();
  for (const char* method : {"GetVoucherStamp", "getVoucherStampXml"}) {
    SCOPED_TRACE(method);
    // An empty descriptor or an empty batch answers "" before the service is asked anything.
    EXPECT_EQ(invoke(*control_, method, {"", "110000", 2026, "5201", "", two_voucher_batch()}), Variant(""));
    EXPECT_EQ(invoke(*control_, method, {"", "110000", 2026, "5201", descriptor("7", kSealId), ""}), Variant(""));
  }
  EXPECT_EQ(evoucher_->calls().size(), calls);
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(StampingTest, BatchShapesThatStopOrFailTheCall) {
  use_provider("ZK");
  set_stamp_service(estamp_server_.url());
  const std::string v = texts_[0];
  struct Case {
    const char* what;
    std::string xml;
    bool call_fails;
    int stamped;
  };
  // call_fails selects E_UNEXPECTED with a description, otherwise S_OK with "". stamped counts
  // bodies signed before the shape stops the call: a bad second position or a count beyond the
  // bodies still stamps the first body.
  const Case cases[] = {
      {"root is not MOF", "<Root><VoucherCount>1</VoucherCount></Root>", false, 0},
      {"no VoucherCount", "<MOF><VoucherBody VoucherNo=\"1\"><Voucher>" + v + "</Voucher></VoucherBody></MOF>", false,
       0},
      {"second position is no voucher body",
       "<MOF><VoucherCount>2</VoucherCount><VoucherBody VoucherNo=\"1\"><Voucher>" + v +
           "</Voucher></VoucherBody><Other/></MOF>",
       false, 1},
      {"count is not a number", batch({{"1", v}}, "two"), true, 0},
      {"count of zero stamps nothing and has no voucher to answer", batch({{"1", v}}, "0"), true, 0},
      {"count beyond the bodies", batch({{"1", v}}, "2"), true, 1},
      {"unparsable batch", "<MOF><VoucherCount>1</MOF>", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = estamp_server_.sign_requests();
    const InvokeResult r = stamp(descriptor("7", kZkSealId), c.xml);
    EXPECT_EQ(r.hr, c.call_fails ? E_UNEXPECTED : S_OK) << r.error.description;
    if (c.call_fails) {
      EXPECT_FALSE(r.error.description.empty());
    } else {
      EXPECT_EQ(r.value, Variant(""));
    }
    // Counted per case as a difference, so earlier cases do not leak into later ones.
    EXPECT_EQ(estamp_server_.sign_requests() - before, c.stamped);
  }
  // Descriptors without a number and an identifier fail the call before anything is stamped.
  for (const char* bad : {"<Root><Stamp No=\"7\"></Stamp></Root>", "<Root><Seal No=\"7\">X</Seal></Root>", "<Root>"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(stamp(bad, two_voucher_batch()).hr, E_UNEXPECTED);
  }
  // 1 from "second position is no voucher body" plus 1 from "count beyond the bodies"; the bad
  // descriptors added none.
  EXPECT_EQ(estamp_server_.sign_requests(), 2);
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(StampingTest, ProvidersOtherThanZkAndQmStampNothing) {
  use_provider("CA");
  // With provider CA the answer is still built for the last voucher, only with an empty seal and
  // no request to either server.
  const InvokeResult r = stamp(descriptor("7", kSealId), two_voucher_batch());
  ASSERT_TRUE(r.ok()) << r.error.description;
  const StampedVoucher result = read_result(r.value.as_bstr());
  EXPECT_EQ(result.voucher_no, "2026000102");
  EXPECT_EQ(result.seal, "");
  EXPECT_EQ(estamp_server_.sign_requests(), 0);
  EXPECT_TRUE(seal_server_.requests().empty());
}

TEST_F(StampingTest, SealLibraryFailuresShowTheirCodes) {
  set_stamp_service(seal_server_.verify_address());
  // A seal the key does not hold (found out before any PIN is needed): the batch goes on with
  // an empty seal.
  const InvokeResult r = stamp(descriptor("7", "NO-SUCH-SEAL"), two_voucher_batch());
  ASSERT_TRUE(r.ok()) << r.error.description;
  EXPECT_EQ(read_result(r.value.as_bstr()).seal, "");
  const std::string failed = "签章失败" + std::to_string(CSS_ERR_NO_SEAL_ON_KEY);
  EXPECT_EQ(messages(), (std::vector<std::string>{failed, failed}));

  // A signed seal that is not one: no picture, the code after a colon.
  ui_.clear();
  // The fourth argument is not used; an unknown seal gives "" and the same failure message.
  EXPECT_EQ(invoke(*control_, "stampMV", {texts_[0], "NO-SUCH-SEAL", seal_server_.verify_address(), "unused"}),
            Variant(""));
  EXPECT_EQ(verify_mv(texts_[0], platform::encode_base64_text("not a signed seal")), "");
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], failed);
  EXPECT_THAT(messages()[1], StartsWith("验章失败:-"));
}

TEST_F(StampingTest, EStampFailuresAreShownAndAnswerAnEmptySeal) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string seal_id;
    std::string message_start;
  };
  const Case cases[] = {
      // First: once loaded, the component stays in the process.
      {"component not installed",
       [&] {
         platform::add_dll_mapping(platform::machine().system_dir, "EStamp.dll", temp_ / "absent" / "libestamp.so");
       },
       kZkSealId, "签章失败:印章组件EStamp未安装或不可用(EStamp.dll)"},
      {"address refused",
       [&] {
         platform::add_dll_mapping(platform::machine().system_dir, "EStamp.dll", ESTAMP_LIBRARY_PATH);
         // The service now names an address the component refuses.
         evoucher_->update_data([](testkit::evoucher::EvoucherData& d) { d.estamp_server_url = "ftp://127.0.0.1/x"; });
       },
       kZkSealId, "请检查印章服务地址是否正确"},
      {"unknown seal", [] {}, "NO-SUCH-SEAL", "签章失败:印章不存在:NO-SUCH-SEAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the simulator's answering address before its arrangement.
    evoucher_->update_data([&](testkit::evoucher::EvoucherData& d) { d.estamp_server_url = estamp_server_.url(); });
    c.arrange();
    // A fresh control per case, so each case meets the component state its arrangement sets up.
    auto control = create_vellum();  // its EStamp form is made at its first stamping
    ASSERT_EQ(invoke(*control, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
    ui_.clear();
    // getVoucherStampXml stamps the whole text at the address the service names.
    const InvokeResult r =
        control->call("getVoucherStampXml", {"", "110000", 2026, "5201", descriptor("7", c.seal_id), texts_[0]});
    ASSERT_TRUE(r.ok()) << r.error.description;
    const StampedVoucher result = read_result(r.value.as_bstr());
    EXPECT_EQ(result.voucher, texts_[0]);
    // The whole text is stamped, so the answer has no voucher number, and the text comes back
    // unchanged.
    EXPECT_EQ(result.voucher_no, "");
    EXPECT_EQ(result.seal, "");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages()[0], StartsWith(c.message_start));
  }
}

TEST_F(StampingTest, WholeVoucherTextStampedWithTheServicesAddress) {
  const InvokeResult r =
      control_->call("getVoucherStampXml", {"", "110000", 2026, "5201", descriptor("9", kZkSealId), texts_[1]});
  ASSERT_TRUE(r.ok()) << r.error.description;
  const StampedVoucher result = read_result(r.value.as_bstr());
  EXPECT_EQ(result.no, "9");
  EXPECT_TRUE(openssl_verifies(result.seal, texts_[1], pki_.seal_issuer().cert()));
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(StampingTest, ZkSealsAreVerifiedOnlyAtAnAnsweringDottedAddress) {
  const std::string seal = testkit::make_estamp_signed_seal(pki_.user("演示财政局财务专用章"), texts_[0]);
  use_provider("ZK");
  evoucher_->update_data([&](testkit::evoucher::EvoucherData& d) {
    // vouchers[2] is the entry loaded below as 2026000101; its seal is stored as DER.
    d.vouchers[2].seals = {{"stamp1", platform::decode_base64_text(seal)}};
  });
  const std::string port = std::to_string(std::stoi(estamp_server_.url().substr(estamp_server_.url().rfind(':') + 1)));
  struct Case {
    const char* what;
    std::string address;
    int verified;
  };
  const Case cases[] = {
      {"host name", "http://localhost:" + port + "/estamp", 0},
      {"dotted address refused by the component", "http://127.0.0.1:" + port + "/none", 0},
      {"dotted address that answers", estamp_server_.url(), 1},
  };
  ASSERT_EQ(invoke(*control_, "Initialize", {"CERT", "110000", 2026, "5201", "PF-1", 1, 0, 0}), Variant::of_int(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evoucher_->update_data([&](testkit::evoucher::EvoucherData& d) { d.estamp_server_url = c.address; });
    ui_.clear();
    const int before = estamp_server_.verify_requests();
    ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {"2026000101"}), Variant::of_int(0));
    EXPECT_EQ(estamp_server_.verify_requests() - before, c.verified);
    // No message of the provider's own; the reader notes a seal without a picture.
    EXPECT_EQ(messages(), c.verified ? std::vector<std::string>{} : std::vector<std::string>{"签章结果返回为空！"});
  }
}

TEST_F(StampingTest, SealPairsOfAHeldVoucherForPrinting) {
  TVellum& o = control_->object();
  common::VoucherListState& v = o.context().vouchers;
  // The body is left unclosed; each case appends its seal elements and the closing tag.
  const std::string body = "<VoucherBody><signNO>1</signNO><Voucher>V</Voucher>";
  struct Case {
    const char* what;
    std::string held;
    std::vector<std::string> pairs;
  };
  const Case cases[] = {
      {"two seals",
       "<MOF>" + body + "<StampNo>2</StampNo><Stamp>X</Stamp><StampNo>3</StampNo><Stamp>Y</Stamp></VoucherBody></MOF>",
       {"2,X", "3,Y"}},
      {"a picture before any number",
       "<MOF>" + body + "<Stamp>W</Stamp><StampNo>2</StampNo><Stamp>X</Stamp></VoucherBody></MOF>",
       {",W", "2,X"}},
      {"a seal without picture, a body without seals",
       "<MOF>" + body + "<StampNo>1</StampNo><StampNo>2</StampNo><Stamp>X</Stamp></VoucherBody>" + body +
           "<Stamp>Z</Stamp></VoucherBody></MOF>",
       {"2,X"}},
      {"root is not MOF", "<Root>" + body + "<StampNo>2</StampNo><Stamp>X</Stamp></VoucherBody></Root>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "v-2" in the list must match the lookup "V-2", so numbers are compared without regard to
    // case; index 1 holds c.held.
    v.voucherNoList = std::make_unique<StringList>(StringList{"V-1", "v-2"});
    v.xmlBodyList = std::make_unique<StringList>(StringList{"<MOF/>", c.held});
    // Preset with "old" to show that the call empties the list.
    v.stampNoList = std::make_unique<StringList>(StringList{"old"});
    EXPECT_EQ(o.getImageAndStampNo("V-2"), c.pairs);  // numbers compared without regard to case
    EXPECT_TRUE(v.stampNoList->empty());
    // Each call writes a diagnostic copy of the body under the folder that stands for drive D:.
    EXPECT_THAT(read_file(temp_ / "d" / "stampInfoMesg.txt"), HasSubstr("<VoucherBody>"));
  }
  EXPECT_THAT(messages(), IsEmpty());

  // Not held: the message, no pairs. A drive D: that cannot take the diagnostic copy: the
  // message, and the pairs all the same.
  EXPECT_EQ(o.getImageAndStampNo("V-3"), std::vector<std::string>{});
  std::filesystem::remove_all(temp_ / "d");
  // A file in place of the folder makes the diagnostic copy fail, yet the pairs still come back.
  std::ofstream(temp_ / "d") << "a file where the drive's folder should be";
  v.xmlBodyList = std::make_unique<StringList>(StringList{"<MOF/>", cases[0].held});
  EXPECT_EQ(o.getImageAndStampNo("V-2"), cases[0].pairs);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], "List index out of bounds (-1)");
  EXPECT_THAT(messages()[1], HasSubstr("stampInfoMesg.txt"));
}

}  // namespace
}  // namespace vellum::host
