// The voucher list through the dispatch table, as a page drives it: the e-voucher simulator
// serves the sample template (three plies) and vouchers with seals made by the seal library,
// the seal library verifies the seals locally, the sign-server client stand-in checks the
// signatures, and our report engine renders the plies. Rendered pages are kept as PNG under
// $PROJECT_BINARY_DIR/artifacts/documents for people to look at.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "control/host/common_names.h"
#include "control/host/tests/served_control_fixture.h"
#include "control/report/host_adapter.h"
#include "control/report/print_viewer.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "testkit/core/artifacts.h"

namespace vellum::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Voucher number the simulator serves with seals; each test fetches it from the server before
// selecting it.
constexpr const char* kVoucherNo = "2026000001";
// Voucher text a page supplies itself with no seals. The test that shows it checks the payer name
// appearing as m_PayAcctName in the held voucher data.
constexpr const char* kPageVoucher =
    "<Voucher><AdmDivName>北京市本级</AdmDivName><VoucherNo>2026000009</VoucherNo><VouDate>2026-12-10</VouDate>"
    "<PayAcctName>页面提供的付款人</PayAcctName><PayeeAcctName>页面提供的收款人</PayeeAcctName>"
    "<PayAmt>880.00</PayAmt><DetailList><D><AgencyName>演示单位</AgencyName><PayAmt>880.00</PayAmt></D>"
    "</DetailList></Voucher>";

// A rectangle of the printable area in millimetres (the sample plies: A4 landscape, margin 12).
struct BoxMm {
  // Offsets are measured from the top-left corner of the printable area, not of the paper.
  double x, y, w, h;
};
// The seal pictures land in these boxes. The payer box is on every ply, and the bank box only on
// plies 1 and 3.
constexpr BoxMm kPayerSealBox{36, 137, 40, 40};
constexpr BoxMm kBankSealBox{196, 137, 40, 40};

// Strongly red pixels (seal ink) inside a box of the shown page.
int red_pixels(const report_engine::RasterPage& page, BoxMm box) {
  // Pixels per millimetre, from the page width. For a page 2970 pixels wide this gives 10, so the
  // payer box spans x 480 to 880 and y 1490 to 1890 (12 mm margin added to each side).
  const double px = page.width / 297.0;  // landscape A4 width in mm
  int count = 0;
  // Both loops also stop at the page edge, so a box running past the raster counts only the pixels
  // inside it.
  for (int y = static_cast<int>((12 + box.y) * px); y < static_cast<int>((12 + box.y + box.h) * px) && y < page.height; ++y) {
    for (int x = static_cast<int>((12 + box.x) * px); x < static_cast<int>((12 + box.x + box.w) * px) && x < page.width; ++x) {
      const uint32_t rgb = page.rgb(x, y);
      // The colour is read as 0xRRGGBB, with red in bits 16 to 23.
      const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF), b = static_cast<int>(rgb & 0xFF);
      // Strong red with weak green and blue counts as seal ink; black text and grey ruling stay
      // below these limits.
      if (r > 150 && g < 110 && b < 110) ++count;
    }
  }
  return count;
}

class VoucherListTest : public ServedControlFixture {
 protected:
  // Each test gets a fresh served dataset and a control already bound to the simulator's endpoint.
  void SetUp() override {
    ServedControlFixture::SetUp();
    data_ = sample_dataset(true);
    data_.estamp_provider = "QM";
    serve(data_);
    ControlSettings settings;
    // Without this factory the control would have no report engine to render plies through.
    settings.report_engine = report_engine::make_report_engine_factory();
    control_ = create_vellum(settings);
    // Binding here already talks to the service, which is why the paging test's list of operations
    // starts before the voucher fetch.
    ASSERT_EQ(invoke(*control_, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
  }

  Variant initialize(int32_t default_page = 0) {
    // In order, the arguments are certid, rgCode, setYear, voucherType, payFlowNo, operateType,
    // displayMode and defaultPage, as the logged input in the index-error test shows. Only
    // defaultPage varies between tests.
    return invoke(*control_, "Initialize", {"CERT-0001", "110000", 2026, "5201", "PF-1", 1, 0, default_page});
  }

  // The viewer is reached through the control's context, so it reflects whatever the control last
  // rendered.
  report_engine::PrintViewer& viewer() { return report_engine::engine_viewer(control_->object().context().GRPrintViewer1()); }

  // Keeps the shown page as PNG for people to look at.
  void keep_page(const std::string& name) {
    const std::string png = viewer().CurrentPagePng();
    // The file is rewritten on every run under the artifacts directory, named after the ply or
    // case.
    std::ofstream(testkit::artifacts_dir("documents") / (name + ".png"), std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
  }

  testkit::evoucher::EvoucherData data_;
  // Owned by the fixture and reused across calls within a test, so held vouchers and the current
  // ply persist between invokes.
  std::unique_ptr<VellumDispatch> control_;
};

TEST_F(VoucherListTest, ShowsAServedVoucherPlyByPlyWithItsSeals) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  // The count comes from the template's three plies, before any voucher is held.
  EXPECT_EQ(invoke(*control_, "GetPageCount"), Variant::of_int(3));
  EXPECT_FALSE(viewer().Running());  // nothing shown before a voucher is current

  ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {kVoucherNo}), Variant::of_int(0));
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {"2026000001"}), Variant::of_int(0));
  EXPECT_THAT(messages(), IsEmpty());
  ASSERT_TRUE(viewer().Running());
  EXPECT_FALSE(viewer().ShowToolbar());
  common::ControlContext& o = control_->object().context();
  // The seal numbers come from the served voucher, in served order.
  EXPECT_THAT(*o.vouchers.stampNoList, ElementsAre("stamp1", "stamp2"));
  ASSERT_EQ(o.vouchers.gifList->size(), 2u);
  // Each gifList entry is base64 text of a picture, and the decoded bytes begin with the GIF
  // signature.
  EXPECT_EQ(platform::decode_base64_text((*o.vouchers.gifList)[0]).substr(0, 4), "GIF8");
  // Element names of the held voucher data get an m_ prefix (PayAcctName becomes m_PayAcctName),
  // while detail fields such as ExpFuncName keep their names.
  EXPECT_THAT(o.vouchers.voucherData, HasSubstr("<m_PayAcctName>演示财政局零余额账户</m_PayAcctName>"));
  EXPECT_THAT(o.vouchers.voucherData, HasSubstr("<ExpFuncName>2010102 一般行政管理事务</ExpFuncName>"));

  // Ply 1 holds both seal boxes, ply 2 only the payer's, ply 3 both again.
  struct Ply {
    const char* file;
    bool payer_seal;
    bool bank_seal;
  };
  // The expected seal boxes follow the sample template's plies in order.
  const Ply plies[] = {{"voucher_ply1", true, true}, {"voucher_ply2", true, false}, {"voucher_ply3", true, true}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(plies[i].file);
    // The first ply is shown without paging, so countPage follows the zero-based ply index.
    if (i > 0) {
      EXPECT_EQ(invoke(*control_, "pageDown"), Variant::of_int(0));
    }
    EXPECT_EQ(o.vouchers.countPage, static_cast<int32_t>(i));
    keep_page(plies[i].file);
    const report_engine::RasterPage& page = *viewer().CurrentPage();
    EXPECT_EQ(red_pixels(page, kPayerSealBox) > 200, plies[i].payer_seal);
    EXPECT_EQ(red_pixels(page, kBankSealBox) > 200, plies[i].bank_seal);
  }
  // Paging past the last ply still answers 0, keeps countPage at 2 and raises the first expected
  // message.
  EXPECT_EQ(invoke(*control_, "pageDown"), Variant::of_int(0));
  EXPECT_EQ(o.vouchers.countPage, 2);
  // From ply 2, two of the three pageUp calls move and the third is refused at the first ply,
  // which raises the second message.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(invoke(*control_, "pageUp"), Variant::of_int(0));
  EXPECT_EQ(o.vouchers.countPage, 0);
  EXPECT_THAT(messages(), ElementsAre("已经是最后一联", "已经是第一联！"));
  // After paging, parseStringList is left null.
  EXPECT_EQ(o.vouchers.parseStringList, nullptr);
  EXPECT_GT(red_pixels(*viewer().CurrentPage(), kBankSealBox), 200);  // pictures placed again

  // Paging never asks the service again.
  EXPECT_THAT(operations(), ElementsAre("getESignProviderInfo", "getSureConfFile", "getVoucherModel",
                                        "getVoucherAndSign", "getEStampProvider", "getEStampProvider"));
}

// A voucher-and-signatures document with one body per (signNO, seal numbers) and the sample
// voucher's signed seals, as the service would answer it.
std::string served_document(const testkit::evoucher::VoucherEntry& voucher,
                            const std::vector<std::pair<std::string, std::vector<std::string>>>& bodies) {
  // Every body carries the same voucher text; only signNO and the seal list differ.
  const std::string text = testkit::evoucher::voucher_text(voucher);
  std::string doc = "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><Is_Cancel/>";
  for (const auto& [sign_no, seal_numbers] : bodies) {
    doc += "<VoucherBody><Voucher signNO=\"" + sign_no + "\">" + text + "</Voucher><SignStampList>";
    for (size_t i = 0; i < seal_numbers.size(); ++i) {
      // The i-th seal number gets seal record i modulo the seal count. With two seals, "stamp9"
      // and "stamp1" get records 0 and 1.
      doc += "<Stamp No=\"" + seal_numbers[i] + "\">" +
             platform::encode_base64_text(voucher.seals.at(i % voucher.seals.size()).record) + "</Stamp>";
    }
    // An empty seal list still yields an empty SignStampList element.
    doc += "</SignStampList><SignatureList/></VoucherBody>";
  }
  return doc + "</MOF>";
}

TEST_F(VoucherListTest, BodiesAreSelectedBySignNoAndSealsWithoutABoxAreSkipped) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  const auto& voucher = data_.vouchers.at(0);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> bodies;
    size_t data_documents;  // appended to voucherDataList
    std::vector<std::string> stamp_numbers;
    bool bank_seal_shown;
  };
  // In the second case, two bodies sharing signNO 2 both reach voucherDataList and no seals are
  // held. In the third, stamp9 names no box on the plies, so only stamp1 is drawn and the bank box
  // stays empty.
  const Case cases[] = {
      {"signNO 1 and 2: the second", {{"1", {"stamp1"}}, {"2", {"stamp2"}}}, 1, {"stamp1", "stamp2"}, true},
      {"signNO 2 and 2: both", {{"2", {}}, {"2", {}}}, 2, {}, false},
      {"a seal naming no picture box", {{"1", {"stamp9", "stamp1"}}}, 1, {"stamp9", "stamp1"}, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh number per case keeps lookups from finding a voucher added by an earlier case, since
    // the first held copy wins.
    const std::string voucher_no = "V" + std::to_string(++number);
    // The scripted answer replaces the simulator's own document for the following fetch.
    evoucher_->set_answer("getVoucherAndSign", served_document(voucher, c.bodies));
    ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {voucher_no}), Variant::of_int(0));
    // The count is taken after adding and before selecting, so the difference counts documents
    // that selection appends.
    const size_t before = control_->object().context().vouchers.voucherDataList->size();
    // Messages raised while adding are dropped, so IsEmpty checks selection alone.
    ui_.clear();
    ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {voucher_no}), Variant::of_int(0));
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_EQ(control_->object().context().vouchers.voucherDataList->size() - before, c.data_documents);
    EXPECT_EQ(*control_->object().context().vouchers.stampNoList, c.stamp_numbers);
    const report_engine::RasterPage& page = *viewer().CurrentPage();
    // The payer box is expected red whenever any seal number was served. In these cases stamp1 is
    // then always among them.
    EXPECT_EQ(red_pixels(page, kPayerSealBox) > 200, !c.stamp_numbers.empty());
    EXPECT_EQ(red_pixels(page, kBankSealBox) > 200, c.bank_seal_shown);
  }
}

TEST_F(VoucherListTest, ASealWithoutPictureLeavesTheOtherSealsInTheirBoxes) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  // The first seal cannot be read, so the held voucher has its number but no picture.
  std::string doc = served_document(data_.vouchers.at(0), {{"1", {"stamp1", "stamp2"}}});
  const std::string first_seal = platform::encode_base64_text(data_.vouchers.at(0).seals.at(0).record);
  // The seal library cannot read this replacement; verifyStampMV answers empty text for it in the
  // last test.
  doc.replace(doc.find(first_seal), first_seal.size(), "AAAA");
  evoucher_->set_answer("getVoucherAndSign", doc);
  ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {kVoucherNo}), Variant::of_int(0));
  // Adding reports the failed verification first and then the empty signing result.
  EXPECT_THAT(messages(), ElementsAre(::testing::StartsWith("验章失败:"), "签章结果返回为空！"));
  ui_.clear();
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {kVoucherNo}), Variant::of_int(0));
  // Only the readable seal remains held, with one picture for it.
  EXPECT_THAT(*control_->object().context().vouchers.stampNoList, ElementsAre("stamp2"));
  EXPECT_EQ(control_->object().context().vouchers.gifList->size(), 1u);
  // The unreadable seal's box stays empty while the other seal is still placed.
  EXPECT_EQ(red_pixels(*viewer().CurrentPage(), kPayerSealBox), 0);
  EXPECT_GT(red_pixels(*viewer().CurrentPage(), kBankSealBox), 200);
  // Ply 2 has only the payer's box: no seal, and paging works.
  EXPECT_EQ(invoke(*control_, "pageDown"), Variant::of_int(0));
  // Ply 2 shows no payer seal and draws nothing for the missing one.
  EXPECT_EQ(red_pixels(*viewer().CurrentPage(), kPayerSealBox), 0);
  EXPECT_EQ(invoke(*control_, "pageDown"), Variant::of_int(0));
  // On ply 3 the bank seal is drawn again.
  EXPECT_GT(red_pixels(*viewer().CurrentPage(), kBankSealBox), 200);
  // Messages were cleared before selection, so neither selecting nor paging raised any.
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(VoucherListTest, ShowsAVoucherFromPageTextWithoutSeals) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  evoucher_->set_answer("verfiyVoucherOriginal", std::monostate{});  // the service accepts the text
  // The number is stored as given in lower case; selection below uses upper case.
  ASSERT_EQ(invoke(*control_, "addVoucher", {"p-9", kPageVoucher}), Variant::of_int(0));
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {"P-9"}), Variant::of_int(0));  // letter case ignored
  EXPECT_THAT(messages(), IsEmpty());
  keep_page("page_text_voucher");
  EXPECT_THAT(control_->object().context().vouchers.voucherData, HasSubstr("<m_PayAcctName>页面提供的付款人</m_PayAcctName>"));
  // Page text carries no seals, so nothing red appears and no seal numbers are held.
  EXPECT_EQ(red_pixels(*viewer().CurrentPage(), kPayerSealBox), 0);
  EXPECT_THAT(*control_->object().context().vouchers.stampNoList, IsEmpty());
}

TEST_F(VoucherListTest, PagingBeforeAnyVoucherAndAVoucherWithoutDataShowEmptyPlies) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  // No voucher is current yet: the plies page with no data.
  for (const char* method : {"pageDown", "pageDown", "pageUp"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(invoke(*control_, method), Variant::of_int(0));
    ASSERT_TRUE(viewer().Running());
    EXPECT_EQ(red_pixels(*viewer().CurrentPage(), kPayerSealBox), 0);
  }
  // A held voucher that is no "Voucher" document: its voucher data is empty.
  evoucher_->set_answer("verfiyVoucherOriginal", std::monostate{});  // the service accepts the text
  // A root other than Voucher is still accepted and held.
  ASSERT_EQ(invoke(*control_, "addVoucher", {"EMPTY-1", "<Bill><No>1</No></Bill>"}), Variant::of_int(0));
  EXPECT_EQ(invoke(*control_, "SetCurrentVoucher", {"EMPTY-1"}), Variant::of_int(0));
  // Paging such a voucher raises no message; the kept picture shows an empty ply 2.
  EXPECT_EQ(invoke(*control_, "pageDown"), Variant::of_int(0));
  EXPECT_THAT(messages(), IsEmpty());
  keep_page("empty_voucher_ply2");
}

TEST_F(VoucherListTest, NumbersMatchIgnoringCaseAndTheFirstHeldCopyIsShown) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  evoucher_->set_answer("verfiyVoucherOriginal", std::monostate{});
  auto page_voucher = [](const std::string& payer) {
    return "<Voucher><PayAcctName>" + payer + "</PayAcctName></Voucher>";
  };
  // Two copies differ only in letter case. Lookups with either case show the first added.
  ASSERT_EQ(invoke(*control_, "addVoucher", {"ab-1", page_voucher("第一份")}), Variant::of_int(0));
  ASSERT_EQ(invoke(*control_, "addVoucher", {"AB-1", page_voucher("第二份")}), Variant::of_int(0));
  // Full-width letters and a Greek capital: the lookup with their lower-case forms matches too, so
  // case folding is not limited to ASCII.
  ASSERT_EQ(invoke(*control_, "addVoucher", {"ＸＹ-Ω", page_voucher("全角")}), Variant::of_int(0));
  struct Case {
    const char* number;
    const char* payer;
  };
  const Case cases[] = {{"AB-1", "第一份"}, {"ab-1", "第一份"}, {"ｘｙ-ω", "全角"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {c.number}), Variant::of_int(0));
    EXPECT_THAT(control_->object().context().vouchers.voucherData, HasSubstr(std::string("<m_PayAcctName>") + c.payer));
  }
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(VoucherListTest, ACancelledVoucherIsAnnouncedAndStillHeld) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  // Adding this sample voucher announces its cancellation but still holds it for selection.
  ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {"2026000002"}), Variant::of_int(0));
  EXPECT_THAT(messages(), ElementsAre("该笔凭证已作废！"));
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {"2026000002"}), Variant::of_int(0));
  // The cancelled voucher's data is shown like any other.
  EXPECT_THAT(control_->object().context().vouchers.voucherData, HasSubstr("<m_PayeeAcctName>作废示例单位</m_PayeeAcctName>"));
  EXPECT_TRUE(viewer().Running());
}

TEST_F(VoucherListTest, MalformedOrUnknownVouchersGiveTheirCodesMessagesAndLog) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  evoucher_->set_answer("verfiyVoucherOriginal", std::monostate{});
  struct Case {
    const char* what;
    const char* number;
    const char* page_text;  // null: not added
    int32_t code;
    std::string message;
    std::string log;
  };
  // Mismatched tags give 401, and a number never added gives 402. A document left unclosed gives
  // code 0 with a message prefixed by the method name, and the log records the input arguments
  // instead.
  const Case cases[] = {
      {"mismatched tags", "bad-1", "<Voucher><PayAmt>1</PayUse></Voucher>", 401, "凭证数据原文格式错误!",
       "错误信息:凭证数据原文格式错误！"},
      {"not held", "none", nullptr, 402, "凭证原文数组下标越界!", "错误信息:凭证原文数组下标越界！"},
      {"other parse error", "bad-2", "<Voucher><PayAmt>1</PayAmt>", 0, "setCurrentVoucher:", "输入参数:voucherNo:bad-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "not held" case skips adding, so its number is looked up in a list without it.
    if (c.page_text) {
      ASSERT_EQ(invoke(*control_, "addVoucher", {c.number, c.page_text}), Variant::of_int(0));
    }
    ui_.clear();
    EXPECT_EQ(invoke(*control_, "SetCurrentVoucher", {c.number}), Variant::of_int(c.code));
    ASSERT_EQ(messages().size(), 1u);
    // Messages end in an ASCII exclamation mark while log lines use the full-width one, so
    // messages are matched by prefix only.
    EXPECT_THAT(messages()[0], ::testing::StartsWith(c.message));
    EXPECT_THAT(log_text(), HasSubstr("方法名:SetCurrentVoucher"));
    EXPECT_THAT(log_text(), HasSubstr(c.log));
    // GetLastErr answers the text for the returned code, for code 0 as well.
    EXPECT_EQ(invoke(*control_, "GetLastErr").as_bstr(), error_message(c.code));
    // No voucher was shown earlier in this test, and a failed selection does not start the viewer.
    EXPECT_FALSE(viewer().Running());
  }
}

TEST_F(VoucherListTest, AddErrorsKeepTheListUnchanged) {
  ASSERT_EQ(initialize(), Variant::of_int(0));
  struct Case {
    const char* what;
    const char* method;
    const char* fault;  // null: the service has no such voucher
    int32_t code;
    std::string message;
  };
  // Only a fault that names a reflection exception maps to 301 for AddVoucherfromServer.
  // addVouchersfromVellum answers 301 with the fault text itself.
  const Case cases[] = {
      {"reflection fault", "AddVoucherfromServer", "java.lang.reflect.TargetException: x", 301,
       "加载凭证错误：服务端接口getVoucherAndSign反射异常!"},
      {"other fault", "AddVoucherfromServer", "数据库忙", 0, "addVoucherFromServer:"},
      {"unknown voucher", "AddVoucherfromServer", nullptr, 0, "addVoucherFromServer:"},
      {"from the list", "addVouchersfromVellum", "数据库忙", 301, "数据库忙"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripts are reset each case, so "unknown voucher" runs with no fault, where the service
    // holds no such voucher.
    evoucher_->clear_scripts();
    if (c.fault) evoucher_->set_fault("getVoucherAndSign", c.fault);
    ui_.clear();
    EXPECT_EQ(invoke(*control_, c.method, {"2026000077"}), Variant::of_int(c.code));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages()[0], HasSubstr(c.message));
    // A failed add leaves both the number list and the body list empty.
    EXPECT_THAT(*control_->object().context().vouchers.voucherNoList, IsEmpty());
    EXPECT_THAT(*control_->object().context().vouchers.xmlBodyList, IsEmpty());
  }
  // The log keeps the reflection case's message from the loop, with a full-width exclamation mark.
  EXPECT_THAT(log_text(), HasSubstr("错误信息:加载凭证错误：服务端接口getVoucherAndSign反射异常！"));
  ui_.clear();
  // With the scripts cleared by the loop and no acceptance set, addVoucher answers 301 and leaves
  // one message prefixed by its method name.
  EXPECT_EQ(invoke(*control_, "addVoucher", {"2026000077", "<Voucher/>"}), Variant::of_int(301));
  EXPECT_THAT(messages(), ElementsAre(::testing::StartsWith("addVoucher:")));
}

TEST_F(VoucherListTest, InitializeWithAPlyOutsideTheTemplateLogsAndShowsTheIndexError) {
  // Index 3 lies past the three plies (0 to 2). Initialize still answers 0, and the message names
  // 4.
  EXPECT_EQ(initialize(3), Variant::of_int(0));
  EXPECT_THAT(messages(), ElementsAre("List index out of bounds (4)"));
  EXPECT_THAT(log_text(), HasSubstr("方法名:Initialize"));
  EXPECT_THAT(log_text(), HasSubstr("输入参数:certid:CERT-0001,rgCode:110000,setYear:2026,voucherType:5201,"
                                    "payFlowNo:PF-1,operateType:1,displayMode:0,defaultPage:3"));
  ui_.clear();
  // No served template exists for this voucher type, so a message reports the missing template
  // while the call answers 0.
  EXPECT_EQ(invoke(*control_, "initializeVellumOcx", {"CERT-0001", "110000", 2026, "9999", "r", 0, 0, 0}),
            Variant::of_int(0));
  EXPECT_THAT(messages(), ElementsAre(HasSubstr("未找到凭证模板")));
}

TEST_F(VoucherListTest, InitializeAgainstAnUnreachableServiceGives110) {
  ControlSettings settings;
  settings.report_engine = report_engine::make_report_engine_factory();
  // A separate control is built because the fixture's control was bound and initialised while the
  // service was up.
  auto control = create_vellum(settings);
  // Bound without a call, so the WSDL is first fetched by the initialisation.
  ASSERT_EQ(invoke(*control, "setVellumEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
  // From here the simulator stops answering, so the first WSDL fetch fails.
  evoucher_->set_down(true);
  // Initialize answers 110 without showing a message; the failure only reaches the log and
  // GetLastErr.
  EXPECT_EQ(invoke(*control, "Initialize", {"CERT-0001", "110000", 2026, "5201", "", 0, 0, 0}), Variant::of_int(110));
  EXPECT_THAT(messages(), IsEmpty());
  EXPECT_THAT(log_text(), HasSubstr("错误信息:服务端webservice接口未连通"));
  EXPECT_EQ(invoke(*control, "GetLastErr").as_bstr(), "服务端webservice接口未连通");
  // initializeVellumOcx gives the same code but also shows a message naming the WSDL.
  EXPECT_EQ(invoke(*control, "initializeVellumOcx", {"CERT-0001", "110000", 2026, "5201", "", 0, 0, 0}),
            Variant::of_int(110));
  EXPECT_THAT(messages(), ElementsAre(HasSubstr("WSDL")));
}

TEST_F(VoucherListTest, SealVerificationThroughTheSealLibrary) {
  const auto& voucher = data_.vouchers.at(0);
  const std::string text = testkit::evoucher::voucher_text(voucher);
  const std::string seal = platform::encode_base64_text(voucher.seals.at(0).record);
  // An empty URL is refused with 1; the seal checks below run on the local seal library
  // regardless.
  EXPECT_EQ(invoke(*control_, "setEstampServiceUrl", {""}), Variant::of_int(1));

  // The answer is base64 text of the seal picture drawn for a successful check.
  const std::string valid = invoke(*control_, "verifyStampMV", {text, seal}).as_bstr();
  EXPECT_EQ(platform::decode_base64_text(valid).substr(0, 4), "GIF8");
  EXPECT_THAT(messages(), IsEmpty());

  // Other data: the library answers a failure and still draws the (struck-through) picture.
  const std::string refused = invoke(*control_, "verifyStampMV", {text + "AA", seal}).as_bstr();
  EXPECT_EQ(platform::decode_base64_text(refused).substr(0, 4), "GIF8");
  EXPECT_NE(refused, valid);
  ASSERT_EQ(messages().size(), 1u);
  // The failure message carries the library's negative result code.
  EXPECT_THAT(messages()[0], ::testing::MatchesRegex("验章失败:-[0-9]+"));

  // An unreadable signed seal gives no picture.
  EXPECT_EQ(invoke(*control_, "verifyStampMV", {text, "AAAA"}).as_bstr(), "");

  EXPECT_EQ(invoke(*control_, "setEstampServiceUrl", {"http://127.0.0.1:1/seal"}), Variant::of_int(0));
  // The URL that was set is kept in the stamping state as given.
  EXPECT_EQ(control_->object().stamping().EstampUrls, "http://127.0.0.1:1/seal");
  // getEStampServiceURL does not echo the URL just set.
  EXPECT_EQ(invoke(*control_, "getEStampServiceURL").as_bstr(), "http://127.0.0.1:8091/estamp");
}

}  // namespace
}  // namespace vellum::host
