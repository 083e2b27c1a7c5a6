// Trusted dialogs: the requests the host sends and how it reads the answers, including the
// seal library's PIN question. A responder thread stands in for the extension's dialog window.

#include "bridge/host/dialogs.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/host/tests/window_stub.h"
#include "platform/codepage/codepage.h"

// C entry points for the seal library. The tests below show they take GBK text and route it
// through the HostUi given to set_seal_hook_ui.
extern "C" int32_t pelorfin_pin_dialog(const char* title, const char* prompt, char* pin, int32_t capacity);
extern "C" int32_t pelorfin_message_sink(const char* text, const char* caption, uint32_t style);

namespace bridge {
namespace {

// A broker whose requests one responder answers with `answer`; the last request is kept.
class Responder {
 public:
  // The window stub's thread reads each request frame, keeps it in request_ and delivers the same
  // fixed answer under that request's id, so every dialog the HostUi opens is answered at once.
  explicit Responder(json answer)
      : answer_(std::move(answer)), window_([this](FrameReader& reader, DialogBroker& broker) {
          // Loops until the reader yields anything but a message, such as End when the stream
          // closes.
          for (Frame f = reader.next(); f.status == FrameStatus::Message; f = reader.next()) {
            request_ = json::parse(f.body);
            // The id ties the answer to the waiting request. request_ is written before delivery,
            // so request() already holds it when the dialog call returns.
            broker.deliver(request_["id"].get<int64_t>(), answer_);
          }
        }) {}
  DialogBroker& broker() { return window_.broker(); }
  const json& request() const { return request_; }

 private:
  json answer_;
  json request_;
  WindowStub window_;  // last: its thread uses the members above and is joined first
};

// How a PIN form closed and the PIN it answered: "ok:123456".
std::string pin_form_result(HostUi& ui) {
  // Opens one PIN form with a fixed spec; only the answer's close reason and PIN reach the result
  // string.
  const platform::PinFormAnswer a = ui.pin_form({"请输入密码", "密码：", "确定", "退出", '*', 309, 138, true});
  // Any close reason other than Ok or Exit prints as "closed". The cases below show that a
  // cancelled answer reads as Exit.
  const char* close = a.close == platform::PinFormClose::Ok ? "ok" : a.close == platform::PinFormClose::Exit ? "exit" : "closed";
  return std::string(close) + ":" + std::string(a.pin.view());
}

std::string list_form_result(HostUi& ui) {
  platform::ListFormSpec form;
  form.caption = "选择证书";
  form.columns = {{"编号", 0}, {"证书SN", 200}};
  form.rows = {{"1", "0a"}, {"2", "0b"}};
  // A form closed without a row prints as -1, so both out-of-range and mistyped rows give "-1".
  return std::to_string(ui.list_form(form).value_or(-1));
}

// Each case feeds one answer to one kind of dialog. An answer of the wrong JSON type, out of
// range, empty or missing its field gives what a cancel gives: Cancel from a box that offers it,
// No from a Yes/No box, no value from optional dialogs and 0 from confirmations.
TEST(Dialogs, AnswersThatDoNotFitTheRequestCountAsCancelling) {
  using namespace platform;
  struct Case {
    const char* name;
    json answer;
    std::function<std::string(HostUi&)> ask;
    std::string expected;
  } cases[] = {
      {"box: offered button", {{"button", IDNO}},
       [](HostUi& ui) { return std::to_string(ui.message_box("删除?", "提示", MB_YESNO | MB_ICONQUESTION)); }, "7"},
      {"box: button not offered", {{"button", IDOK}},
       [](HostUi& ui) { return std::to_string(ui.message_box("删除?", "提示", MB_YESNO)); }, "7"},
      {"box: cancelled", {{"cancelled", true}},
       [](HostUi& ui) { return std::to_string(ui.message_box("重试?", "提示", MB_RETRYCANCEL)); }, "2"},
      {"box: text for a button", {{"button", "6"}},
       [](HostUi& ui) { return std::to_string(ui.message_box("继续?", "提示", MB_YESNOCANCEL)); }, "2"},
      {"choice in range", {{"index", 1}},
       [](HostUi& ui) { return std::to_string(ui.choose_from_list("证书", {"a", "b"}).value_or(-1)); }, "1"},
      {"choice out of range", {{"index", 2}},
       [](HostUi& ui) { return std::to_string(ui.choose_from_list("证书", {"a", "b"}).value_or(-1)); }, "-1"},
      {"negative choice", {{"index", -1}},
       [](HostUi& ui) { return std::to_string(ui.choose_from_list("证书", {"a"}).value_or(-1)); }, "-1"},
      {"pin", {{"pin", "123456"}}, [](HostUi& ui) { return ui.ask_pin("请输入密码", "密码:").value_or("<none>"); },
       "123456"},
      {"pin as a number", {{"pin", 123456}},
       [](HostUi& ui) { return ui.ask_pin("请输入密码", "密码:").value_or("<none>"); }, "<none>"},
      {"save path", {{"path", "c:\\MyReport.xls"}},
       [](HostUi& ui) { return ui.ask_save_path("保存", "MyReport.xls").value_or("<none>"); }, "c:\\MyReport.xls"},
      {"empty save path", {{"path", ""}},
       [](HostUi& ui) { return ui.ask_save_path("保存", "MyReport.xls").value_or("<none>"); }, "<none>"},
      {"confirm yes", {{"yes", true}}, [](HostUi& ui) { return std::to_string(ui.confirm("确认?", "提示")); }, "1"},
      {"confirm with text", {{"yes", "true"}}, [](HostUi& ui) { return std::to_string(ui.confirm("确认?", "提示")); },
       "0"},
      {"origin allowed", {{"allow", true}},
       [](HostUi& ui) { return std::to_string(ui.confirm_origin("stamp", "凭证签章")); }, "1"},
      {"origin: allow missing", {{"yes", true}},
       [](HostUi& ui) { return std::to_string(ui.confirm_origin("stamp", "凭证签章")); }, "0"},
      {"PIN form confirmed", {{"close", "ok"}, {"pin", "123456"}}, pin_form_result, "ok:123456"},
      {"PIN form left with its exit button", {{"close", "exit"}, {"pin", ""}}, pin_form_result, "exit:"},
      {"PIN form closed", {{"close", "closed"}, {"pin", ""}}, pin_form_result, "closed:"},
      {"PIN form cancelled", {{"cancelled", true}}, pin_form_result, "exit:"},
      {"PIN form with a number", {{"close", "ok"}, {"pin", 123456}}, pin_form_result, "ok:"},
      {"list form row", {{"row", 1}}, list_form_result, "1"},
      {"list form row out of range", {{"row", 2}}, list_form_result, "-1"},
      {"list form row as text", {{"row", "1"}}, list_form_result, "-1"},
      {"print", {{"printer", "柜台"}, {"copies", 2}, {"page_ranges", "1-3"}, {"media", ""}},
       [](HostUi& ui) {
         // One printer is offered with its media list and default. The answered printer, copies
         // and page range come back as sent, while copies given as text or as 0 in the next cases
         // give no answer.
         auto a = ui.ask_print({"凭证", {{"柜台", "", "", true, {"iso_a4_210x297mm"}, "iso_a4_210x297mm", 1}}});
         return a ? a->printer + "/" + std::to_string(a->copies) + "/" + a->page_ranges : "<none>";
       },
       "柜台/2/1-3"},
      {"print: copies as text", {{"printer", "柜台"}, {"copies", "2"}, {"page_ranges", ""}, {"media", ""}},
       [](HostUi& ui) { return ui.ask_print({"凭证", {}}) ? "printed" : "<none>"; }, "<none>"},
      {"print: no copies", {{"printer", "柜台"}, {"copies", 0}, {"page_ranges", ""}, {"media", ""}},
       [](HostUi& ui) { return ui.ask_print({"凭证", {}}) ? "printed" : "<none>"; }, "<none>"},
      {"export options", {{"first_page", 2}, {"last_page", 3}, {"header_fields", false}},
       [](HostUi& ui) {
         // Pages 2 to 3 of 3 come back as answered and header_fields false prints as 0. A negative
         // first page in the next case gives no answer.
         auto a = ui.ask_export_options({ExportKind::Pdf, "/w/MyReport.pdf", 3});
         return a ? std::to_string(a->first_page) + "-" + std::to_string(a->last_page) + "/" +
                        std::to_string(a->header_fields)
                  : "<none>";
       },
       "2-3/0"},
      {"export options: negative page", {{"first_page", -1}, {"last_page", 3}, {"header_fields", true}},
       [](HostUi& ui) { return ui.ask_export_options({ExportKind::Pdf, "f", 3}) ? "exported" : "<none>"; }, "<none>"},
  };
  // Each case gets its own responder and HostUi, so no answer or kept request carries over between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responder responder(c.answer);
    HostUi ui(responder.broker(), "https://clerk.example");
    EXPECT_EQ(c.ask(ui), c.expected);
    // Every request carries the origin the HostUi was built with, whatever the dialog kind.
    EXPECT_EQ(responder.request()["origin"], "https://clerk.example");
  }
}

TEST(Dialogs, AMessageBoxRequestCarriesItsIconButtonsAndDefault) {
  Responder responder(json{{"button", platform::IDYES}});
  HostUi ui(responder.broker(), "https://clerk.example");
  ui.message_box("确认删除?", "提示", platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
  EXPECT_EQ(responder.request()["kind"], "message_box");
  // 0x124 is MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 passed through unchanged. The host also
  // spells out the icon, the button ids the flags offer (6 Yes, 7 No) and the default: DEFBUTTON2
  // picks the second button, so the default is 7, No.
  EXPECT_EQ(responder.request()["request"],
            (json{{"text", "确认删除?"}, {"caption", "提示"}, {"flags", 0x124}, {"icon", "question"},
                  {"buttons", {6, 7}}, {"default_button", 7}}));
}

// A broker closed before any request answers every dialog as cancelled without waiting for a
// reply. An OK/Cancel box gives IDCANCEL and ask_pin gives no PIN.
TEST(Dialogs, AClosedConnectionCancelsEveryDialog) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  FrameWriter writer(p[1]);
  DialogBroker broker(writer);
  // The pipe only gives the writer a descriptor; nothing reads it, because no request is expected
  // to go out.
  broker.close();
  HostUi ui(broker, "https://clerk.example");
  EXPECT_EQ(ui.message_box("x", "y", platform::MB_OKCANCEL), platform::IDCANCEL);
  EXPECT_FALSE(ui.ask_pin("t", "p"));
  ::close(p[0]);
  ::close(p[1]);
}

// The seal library passes GBK text and a fixed buffer. The request reaches the extension in UTF-8
// and the answer is written back in GBK. The call returns 1 when a PIN is written and 0 otherwise,
// leaving the buffer as it was.
TEST(Dialogs, TheSealLibrarysPinQuestionGoesThroughThePinDialogInGbk) {
  const std::string title = platform::utf8_to_gbk("请输入密码");
  const std::string prompt = platform::utf8_to_gbk("密码:");
  struct Case {
    const char* name;
    json answer;
    int32_t expected;
    std::string pin;
  } cases[] = {
      {"entered", {{"pin", "123456"}}, 1, "123456"},
      {"chinese characters in GBK", {{"pin", "密码1"}}, 1, platform::utf8_to_gbk("密码1")},
      {"cancelled", {{"cancelled", true}}, 0, "untouched"},
      {"longer than the dialog takes", {{"pin", std::string(32, '1')}}, 0, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responder responder(c.answer);
    HostUi ui(responder.broker(), "https://clerk.example");
    // The hook is process-wide. It points at this iteration's ui and is cleared at the end of the
    // iteration, before that ui goes out of scope.
    set_seal_hook_ui(&ui);
    char pin[32];
    // The marker shows whether the call wrote the buffer. A 32-character PIN cannot fit 32 bytes
    // with its terminator, so that case returns 0 and leaves the marker.
    std::strcpy(pin, "untouched");
    EXPECT_EQ(pelorfin_pin_dialog(title.c_str(), prompt.c_str(), pin, sizeof pin), c.expected);
    EXPECT_EQ(std::string(pin), c.pin);
    EXPECT_EQ(responder.request()["kind"], "pin");
    // The title was passed as GBK but arrives in the request as UTF-8.
    EXPECT_EQ(responder.request()["request"]["title"], "请输入密码");
    // For the PIN dialog, the origin also sits inside the request body.
    EXPECT_EQ(responder.request()["request"]["origin"], "https://clerk.example");
    set_seal_hook_ui(nullptr);
  }
}

TEST(Dialogs, TheSealLibrarysMessageBoxesGoThroughTheMessageBoxDialog) {
  Responder responder(json{{"button", platform::IDYES}});
  HostUi ui(responder.broker(), "https://clerk.example");
  set_seal_hook_ui(&ui);
  const std::string text = platform::utf8_to_gbk("确认删除?");
  const std::string caption = platform::utf8_to_gbk("提示");
  // 0x24 is MB_YESNO | MB_ICONQUESTION. The GBK text reaches the extension as UTF-8, and the
  // answered IDYES is returned as is.
  EXPECT_EQ(pelorfin_message_sink(text.c_str(), caption.c_str(), 0x24), platform::IDYES);
  EXPECT_EQ(responder.request()["request"]["text"], "确认删除?");
  set_seal_hook_ui(nullptr);
  EXPECT_EQ(pelorfin_message_sink(text.c_str(), caption.c_str(), 0x24), platform::IDNO);  // no host ui: No
}

}  // namespace
}  // namespace bridge
