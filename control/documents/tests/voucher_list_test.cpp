// The voucher list on its own: a context bound to the e-voucher simulator, our report engine,
// and feature calls that record what the list asks of stamping and signing. Checks that every
// seal and signature of a served voucher goes through the context's feature calls and that the
// list state other folders read is filled.

#include "control/documents/voucher_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/common/tests/machine_fixture.h"
#include "control/report/host_adapter.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/ui.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace vellum::documents {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class VoucherListTest : public common::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    platform::set_current_ui(&ui_);
    data_ = testkit::evoucher::load_default_dataset();
    evoucher_ = std::make_unique<testkit::evoucher::EvoucherSimulator>(data_);
    ctx_.VellumOcxWebServiceObj = service::GetOCXWebServiceHandler(true, evoucher_->wsdl_url());
    ctx_.calls.connectStampServer = [] { return std::string("QM"); };
    ctx_.calls.verifyStampMV = [this](const std::string& text, const std::string& seal) {
      verified_seals_.push_back(platform::decode_base64_text(seal));
      voucher_texts_.push_back(text);
      return platform::encode_base64_text("GIF89a picture " + std::to_string(verified_seals_.size()));
    };
    ctx_.calls.verifyStampZK = [](const std::string&, const std::string&) -> std::string {
      throw platform::Error(platform::ErrorKind::Unsupported, "not this provider");
    };
    ctx_.calls.PKCS7VerifyData = [this](const std::string& signature) {
      checked_signatures_.push_back(platform::decode_base64_text(signature));
      return 0;
    };
  }
  void TearDown() override {
    platform::set_current_ui(nullptr);
    MachineFixture::TearDown();
  }

  platform::ScriptedUi ui_;
  testkit::evoucher::EvoucherData data_;
  std::unique_ptr<testkit::evoucher::EvoucherSimulator> evoucher_;
  common::ControlContext ctx_{report_engine::make_report_engine_factory()};
  VoucherList list_{ctx_};
  std::vector<std::string> verified_seals_;
  std::vector<std::string> voucher_texts_;
  std::vector<std::string> checked_signatures_;
};

TEST_F(VoucherListTest, ServedSealsAndSignaturesGoThroughTheFeatureCalls) {
  const testkit::evoucher::VoucherEntry& voucher = data_.vouchers.at(0);
  ASSERT_EQ(list_.Initialize("CERT-0001", voucher.adm_div_code, voucher.st_year, voucher.vt_code, "", 0, 0, 0), 0);
  EXPECT_EQ(list_.GetPageCount(), 3);
  ASSERT_EQ(list_.AddVoucherfromServer(voucher.voucher_no), 0);
  EXPECT_THAT(ui_.message_texts(), IsEmpty());

  ASSERT_EQ(verified_seals_.size(), voucher.seals.size());
  for (size_t i = 0; i < voucher.seals.size(); ++i) EXPECT_EQ(verified_seals_[i], voucher.seals[i].record);
  EXPECT_EQ(voucher_texts_.front(), ctx_.vouchers.voucherStr);  // the seals are checked over the voucher text
  EXPECT_EQ(checked_signatures_, voucher.signatures);
  EXPECT_THAT(*ctx_.vouchers.voucherNoList, ElementsAre(voucher.voucher_no));

  // Making it current fills the lists the printing and stamping folders read.
  ASSERT_EQ(list_.SetCurrentVoucher(voucher.voucher_no), 0);
  std::vector<std::string> seal_numbers;
  for (const auto& seal : voucher.seals) seal_numbers.push_back(seal.no);
  EXPECT_EQ(*ctx_.vouchers.stampNoList, seal_numbers);
  EXPECT_EQ(platform::decode_base64_text(ctx_.vouchers.gifList->front()), "GIF89a picture 1");
  EXPECT_THAT(*ctx_.vouchers.voucherDataList, ElementsAre(ctx_.vouchers.voucherData));
}

}  // namespace
}  // namespace vellum::documents
