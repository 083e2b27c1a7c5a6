/*
 * Tests the Ui layer: cancelling_answer's choice for each button set, the default standard-error
 * Ui, and ScriptedUi's recording, queue and script errors. It also covers nested ScopedCurrentUi
 * installation, the default bodies of the form methods, and SecretText's move and clear behaviour.
 * Tests that read current_ui() first call set_current_ui(nullptr) so that a Ui left installed
 * elsewhere cannot leak in.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/ui.h"

using namespace platform;

TEST(Ui, DecliningUserAnswersWithTheBoxsCancellingButton) {
  struct Case {
    unsigned flags;
    int answer;
  };
  // Icon, default-button and modality flags are mixed in to show that only the button set decides
  // the answer.
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_OK | MB_ICONERROR, IDOK},
                        {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL},
                        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
                        {MB_YESNOCANCEL, IDCANCEL},
                        {MB_RETRYCANCEL | MB_ICONWARNING, IDCANCEL},
                        {MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL, IDABORT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(cancelling_answer(c.flags), c.answer);
  }
}

TEST(Ui, DefaultWritesToStandardErrorAndCancels) {
  // A null pointer makes current_ui() fall back to the built-in standard-error Ui.
  set_current_ui(nullptr);
  Ui& ui = current_ui();
  // Standard error is redirected until GetCapturedStderr, and the loop below then looks for each
  // shown text in what was written.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui.message_box("模板已经修改，是否保存", "提示", MB_OKCANCEL | MB_ICONINFORMATION), IDCANCEL);
  EXPECT_EQ(ui.ask_pin("PIN", "请输入PIN码"), std::nullopt);
  EXPECT_EQ(ui.choose_from_list("证书", {"a", "b"}), std::nullopt);
  EXPECT_EQ(ui.ask_save_path("保存", "模板.grf"), std::nullopt);
  EXPECT_FALSE(ui.confirm("继续?", "提示"));
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* shown : {"模板已经修改，是否保存", "提示", "请输入PIN码", "模板.grf", "继续?"}) {
    EXPECT_NE(err.find(shown), std::string::npos) << shown << " missing from:\n" << err;
  }
}

TEST(ScriptedUi, RecordsEveryCallInOrderAndAnswersFromItsQueue) {
  ScriptedUi ui;
  // The queue order matches the order of the calls below; any mismatch would throw.
  ui.answer_pin("12345678").answer_choice(1).answer_message_box(IDYES).answer_save_path("/tmp/t.grf").answer_confirm(true);

  EXPECT_EQ(ui.ask_pin("输入PIN码", "请输入PIN码"), "12345678");
  EXPECT_EQ(ui.choose_from_list("选择证书", {"张三", "李四"}), 1);
  EXPECT_EQ(ui.message_box("确定?", "提示", MB_YESNO), IDYES);
  EXPECT_EQ(ui.ask_save_path("保存模板", "模板.grf"), "/tmp/t.grf");
  EXPECT_TRUE(ui.confirm("继续?", "提示"));
  EXPECT_EQ(ui.unused_answers(), 0u);

  // With the queue empty, every dialog gets the declining user's answer.
  EXPECT_EQ(ui.message_box("签章结果返回为空！", "", MB_OK), IDOK);
  EXPECT_EQ(ui.message_box("保存?", "提示", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(ui.ask_pin("输入PIN码", "请输入PIN码"), std::nullopt);
  EXPECT_FALSE(ui.confirm("继续?", "提示"));

  // UiCall::pin and UiCall::save_path take the text argument first, so these argument orders are
  // swapped relative to ask_pin and ask_save_path.
  const std::vector<UiCall> expected = {
      UiCall::pin("请输入PIN码", "输入PIN码"),
      UiCall::choice("选择证书", {"张三", "李四"}),
      UiCall::message("确定?", "提示", MB_YESNO),
      UiCall::save_path("模板.grf", "保存模板"),
      UiCall::question("继续?", "提示"),
      UiCall::message("签章结果返回为空！", "", MB_OK),
      UiCall::message("保存?", "提示", MB_OKCANCEL),
      UiCall::pin("请输入PIN码", "输入PIN码"),
      UiCall::question("继续?", "提示"),
  };
  EXPECT_EQ(ui.calls(), expected);
  EXPECT_EQ(ui.message_texts(), (std::vector<std::string>{"确定?", "签章结果返回为空！", "保存?"}));

  // Queues an answer so the check below shows that clear() drops queued answers as well as the
  // record.
  ui.answer_pin("x");
  ui.clear();
  EXPECT_TRUE(ui.calls().empty());
  EXPECT_EQ(ui.unused_answers(), 0u);
}

TEST(ScriptedUi, AnswerForAnotherDialogIsAScriptError) {
  ScriptedUi ui;
  ui.answer_pin("1234");
  try {
    // A message box meets a queued PIN answer, which must throw.
    ui.message_box("凭证数据原文格式错误!", "", MB_OK);
    FAIL() << "a message box took a PIN answer";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Argument);
    EXPECT_NE(std::string(e.what()).find("message box"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("PIN dialog"), std::string::npos) << e.what();
  }
  ASSERT_EQ(ui.calls().size(), 1u);  // what was shown is still on record
  EXPECT_EQ(ui.unused_answers(), 1u);
  // The PIN answer was not consumed by the failed call and still serves the next PIN dialog.
  EXPECT_EQ(ui.ask_pin("t", "p"), "1234");
}

TEST(ScriptedUi, PrintsReadablyForFailureMessages) {
  std::ostringstream out;
  out << UiCall::message("文本", "标题", MB_OKCANCEL | MB_ICONINFORMATION);
  // Flags print in hex.
  EXPECT_EQ(out.str(), "message box {caption \"标题\", text \"文本\", flags 0x41}");
}

TEST(ScopedCurrentUi, InstallsAndRestoresNested) {
  set_current_ui(nullptr);
  // Address of the default Ui, which must be current again once both scopes end.
  Ui* const original = &current_ui();
  ScriptedUi outer;
  ScriptedUi inner;
  {
    ScopedCurrentUi use_outer(outer);
    EXPECT_EQ(&current_ui(), &outer);
    {
      ScopedCurrentUi use_inner(inner);
      // Goes only to inner, the innermost installed Ui.
      current_ui().message_box("inner", "", MB_OK);
    }
    // The inner scope's destructor put back the pointer it replaced.
    EXPECT_EQ(&current_ui(), &outer);
    current_ui().message_box("outer", "", MB_OK);
  }
  EXPECT_EQ(&current_ui(), original);
  EXPECT_EQ(inner.message_texts(), std::vector<std::string>{"inner"});
  EXPECT_EQ(outer.message_texts(), std::vector<std::string>{"outer"});
}

TEST(Ui, FormsOfAHostWithoutThemAreLeftAsACancellingUserLeavesThem) {
  // A Ui that implements only the required dialogs gets the forms' default bodies.
  struct Minimal : Ui {
    int message_box(std::string_view, std::string_view, unsigned) override { return IDOK; }
    std::optional<std::string> ask_pin(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<int> choose_from_list(std::string_view, const std::vector<std::string>&) override {
      return std::nullopt;
    }
    std::optional<std::string> ask_save_path(std::string_view, std::string_view) override { return std::nullopt; }
    bool confirm(std::string_view, std::string_view) override { return false; }
  } ui;
  const PinFormAnswer pin = ui.pin_form(PinFormSpec{"请输入密码", "密码：", "确定", "退出"});
  // The default PinFormAnswer is left with Exit and an empty PIN.
  EXPECT_EQ(pin.close, PinFormClose::Exit);
  EXPECT_TRUE(pin.pin.empty());
  ListFormSpec list;
  list.rows = {{"1", "0a1b", "张三"}};
  EXPECT_EQ(ui.list_form(list), std::nullopt);
}

TEST(ScriptedUi, FormsAreRecordedWithTheirDescriptionAndAnswered) {
  ScriptedUi ui;
  ui.answer_pin_form(PinFormClose::Ok, "123456").answer_list_form(1);
  // Adds password char, client size 309 by 138 and stay-on-top to the four texts.
  PinFormSpec pin_spec{"请输入密码", "密码：", "确定", "退出", '*', 309, 138, true};
  const PinFormAnswer pin = ui.pin_form(pin_spec);
  EXPECT_EQ(pin.close, PinFormClose::Ok);
  EXPECT_EQ(pin.pin.view(), "123456");
  ListFormSpec list{"选择证书", "请选择", {{"编号", 0}, {"证书SN", 200}}, {{"1", "aa"}, {"2", "bb"}}, "确定", "取消",
                    "请选择一个的证书", 538, 296};
  EXPECT_EQ(ui.list_form(list), 1);
  // Unscripted: left as a cancelling user leaves them.
  EXPECT_EQ(ui.pin_form(pin_spec).close, PinFormClose::Exit);
  EXPECT_EQ(ui.list_form(list), std::nullopt);

  ASSERT_EQ(ui.calls().size(), 4u);
  EXPECT_EQ(ui.calls()[0].kind, UiCallKind::PinForm);
  EXPECT_EQ(ui.calls()[0].pin_form.client_width, 309);
  // The rows are recorded as their cells joined with "|".
  EXPECT_EQ(ui.calls()[1].items, (std::vector<std::string>{"1|aa", "2|bb"}));
  EXPECT_EQ(ui.calls()[1].list_form.columns[1].width, 200);
  // A form answer where a message box is shown is a script error.
  ui.answer_list_form(0);
  // A list-form answer queued where a message box is shown is a script error.
  EXPECT_THROW(ui.message_box("x", "y", MB_OK), Error);
}

TEST(SecretText, KeepsTextUntilClearedAndMovesWithoutCopies) {
  SecretText pin("1234");
  EXPECT_STREQ(pin.c_str(), "1234");
  SecretText moved = std::move(pin);
  // The moved-from text is empty, and c_str() gives "" rather than a null pointer.
  EXPECT_TRUE(pin.empty());
  EXPECT_STREQ(pin.c_str(), "");
  EXPECT_EQ(moved.view(), "1234");
  // Assigning "" leaves the text empty.
  moved.assign("");
  EXPECT_TRUE(moved.empty());
  moved.assign("99");
  moved.clear();
  EXPECT_EQ(moved.size(), 0u);
}
