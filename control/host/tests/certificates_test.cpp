// verifyPinMa and its siblings through the dispatch table, with Kestra listing the certificates
// of a SoftHSM2 key and the PIN form and certificate list answered by a scripted user.

#include <gtest/gtest.h>

#include "control/host/tests/control_fixture.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/stampingkey/stamping_key.h"

namespace vellum::host {
namespace {

using platform::PinFormClose;
using platform::UiCallKind;
using testkit::sn_text;
using testkit::StampingKey;

// Two users of the demo PKI are made before each test. make_key then builds a key that holds their
// certificates, and it must run before the control is created.
class CertificatesTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    zhang_ = pki_.user("张三");
    li_ = pki_.user("李四");
  }

  void make_key(std::vector<testkit::Identity> owners) {
    key_ = std::make_unique<StampingKey>(owners);
    control_ = create_vellum();
  }

  int32_t verify_pin() { return invoke(*control_, "verifyPinMa").as_i4(); }
  std::string sn() { return invoke(*control_, "getCurCertSN").as_bstr(); }
  std::string cn() { return invoke(*control_, "getCurCertCN").as_bstr(); }
  std::string last_error() { return invoke(*control_, "GetLastErr").as_bstr(); }
  // Counts every call the scripted UI has recorded since its last clear, including PIN forms and
  // list forms.
  size_t shown() const { return ui_.calls().size(); }

  testkit::DemoPki pki_;
  testkit::Identity zhang_, li_;
  std::unique_ptr<StampingKey> key_;
  std::unique_ptr<VellumDispatch> control_;
};

// With a single certificate, no list form is shown, so only the PIN form is counted.
TEST_F(CertificatesTest, OneCertificateIsTakenAndThePinIsAskedOnce) {
  make_key({zhang_});
  ui_.answer_pin_form(PinFormClose::Ok, key_->pin());
  EXPECT_EQ(verify_pin(), 0);
  ASSERT_EQ(shown(), 1u);
  const platform::UiCall& form = ui_.calls()[0];
  EXPECT_EQ(form.kind, UiCallKind::PinForm);
  EXPECT_EQ(form.pin_form.caption, "请输入密码");
  EXPECT_EQ(form.pin_form.label, "密码：");
  EXPECT_EQ(form.pin_form.ok_button, "确定");
  EXPECT_EQ(form.pin_form.exit_button, "退出");
  EXPECT_EQ(form.pin_form.password_char, '*');
  EXPECT_EQ(form.pin_form.client_width, 309);
  EXPECT_EQ(form.pin_form.client_height, 138);
  EXPECT_TRUE(form.pin_form.stay_on_top);
  EXPECT_EQ(sn(), sn_text(zhang_));
  EXPECT_EQ(cn(), "张三");

  // Cached: only the key's presence is checked.
  EXPECT_EQ(verify_pin(), 0);
  // The cached choice answers without a new form; shown() stays at 1.
  EXPECT_EQ(invoke(*control_, "DlgSelectCertId").as_bstr(), sn_text(zhang_));
  EXPECT_EQ(shown(), 1u);
}

TEST_F(CertificatesTest, TwoCertificatesAreListedAndTheChoiceIsKept) {
  make_key({zhang_, li_});
  struct Case {
    const char* what;
    std::optional<int> row;
    std::string sn, cn;
  };
  // List rows are numbered from 1, while answers are 0-based row indexes. For example, row 1 picks
  // 李四, the second entry. A cancelled list still returns 0 but leaves SN and CN empty.
  const Case cases[] = {
      {"second row chosen", 1, sn_text(li_), "李四"},
      {"first row chosen", 0, sn_text(zhang_), "张三"},
      {"list cancelled", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.clear();
    // Each round clears the cache, so both forms appear again. That is why exactly two calls are
    // expected.
    EXPECT_EQ(invoke(*control_, "ClearPinCache").as_i4(), 0);
    ui_.answer_pin_form(PinFormClose::Ok, key_->pin()).answer_list_form(c.row);
    EXPECT_EQ(verify_pin(), 0);
    ASSERT_EQ(shown(), 2u);
    const platform::UiCall& list = ui_.calls()[1];
    EXPECT_EQ(list.kind, UiCallKind::ListForm);
    EXPECT_EQ(list.caption, "选择证书");
    EXPECT_EQ(list.text, "请从下列证书列表中选择要使用的证书:");
    EXPECT_EQ(list.items, (std::vector<std::string>{"1|" + sn_text(zhang_) + "|张三", "2|" + sn_text(li_) + "|李四"}));
    ASSERT_EQ(list.list_form.columns.size(), 3u);
    EXPECT_EQ(list.list_form.columns[0].title, "编号");
    EXPECT_EQ(list.list_form.columns[1].title, "证书SN");
    EXPECT_EQ(list.list_form.columns[1].width, 200);
    EXPECT_EQ(list.list_form.columns[2].title, "证书CN");
    EXPECT_EQ(list.list_form.columns[2].width, 100);
    EXPECT_EQ(list.list_form.ok_button, "确定");
    EXPECT_EQ(list.list_form.cancel_button, "取消");
    EXPECT_EQ(list.list_form.no_selection_message, "请选择一个的证书");
    EXPECT_EQ(list.list_form.client_width, 538);
    EXPECT_EQ(list.list_form.client_height, 296);
    EXPECT_EQ(sn(), c.sn);
    EXPECT_EQ(cn(), c.cn);
  }
}

TEST_F(CertificatesTest, FailuresTheirCodesMessagesAndCaches) {
  make_key({zhang_});
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int32_t code;
    std::vector<std::string> messages;
    std::string last_error;
  };
  // A wrong PIN returns 7 and shows a message but leaves GetLastErr empty. An empty PIN, 退出, or
  // another close all return 603 with "未输入pin码". Only the empty PIN also shows a message. A
  // missing key returns 602.
  const Case cases[] = {
      {"wrong PIN", [&] { ui_.answer_pin_form(PinFormClose::Ok, "000000"); }, 7, {"pin码输入有误！"}, ""},
      {"empty PIN", [&] { ui_.answer_pin_form(PinFormClose::Ok, ""); }, 603, {"pin码输入为空，请输入"}, "未输入pin码"},
      {"left with 退出", [&] { ui_.answer_pin_form(PinFormClose::Exit, key_->pin()); }, 603, {}, "未输入pin码"},
      {"closed another way", [&] { ui_.answer_pin_form(PinFormClose::Closed, key_->pin()); }, 603, {}, "未输入pin码"},
      {"no key", [&] { key_->unplug(); }, 602, {"未识别到ukey，请检查是否插入ukey！"}, "未识别到ukey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from a chosen certificate and a cached PIN where the case may clear them.
    ui_.clear();
    // Each case starts from the same state. A successful check is made and then cleared, which
    // shows that ClearPinCache also drops the chosen SN.
    EXPECT_EQ(invoke(*control_, "ClearPinCache").as_i4(), 0);
    ui_.answer_pin_form(PinFormClose::Ok, key_->pin());
    ASSERT_EQ(verify_pin(), 0);
    EXPECT_EQ(invoke(*control_, "ClearPinCache").as_i4(), 0);
    EXPECT_EQ(sn(), "");
    ui_.clear();

    c.arrange();
    EXPECT_EQ(verify_pin(), c.code);
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(last_error(), c.last_error);
    EXPECT_EQ(sn(), "");
    // Only the no-key case unplugs the key. The key is plugged back so that the final check
    // reaches the PIN form.
    if (c.code == 602) {
      EXPECT_EQ(invoke(*control_, "DlgSelectCertId").as_bstr(), "");
      key_->plug();
    }
    // Nothing was cached: the next check asks again.
    ui_.clear();
    // No answer is queued here, and the check returns 603 after exactly one form. This shows that
    // the failure cached neither a PIN nor a certificate.
    EXPECT_EQ(verify_pin(), 603);
    EXPECT_EQ(shown(), 1u);
  }
}

// Clearing also empties SN and CN. The second check shows a second PIN form and picks the only
// certificate again.
TEST_F(CertificatesTest, ClearPinCacheMakesTheNextCheckAskAgain) {
  make_key({zhang_});
  ui_.answer_pin_form(PinFormClose::Ok, key_->pin());
  ASSERT_EQ(verify_pin(), 0);
  EXPECT_EQ(invoke(*control_, "ClearPinCache").as_i4(), 0);
  EXPECT_EQ(sn(), "");
  EXPECT_EQ(cn(), "");
  ui_.answer_pin_form(PinFormClose::Ok, key_->pin());
  EXPECT_EQ(verify_pin(), 0);
  EXPECT_EQ(shown(), 2u);
  EXPECT_EQ(cn(), "张三");
}

}  // namespace
}  // namespace vellum::host
