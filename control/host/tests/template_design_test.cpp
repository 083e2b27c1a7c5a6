// The template designer through the dispatch table, as a page drives it: templates shown from
// the e-voucher simulator's model page or from text, edited in the scripted designer window,
// posted to the simulator's save address or handed back, and saved to files. PNGs of the
// templates shown and of the designer's page are kept under $PROJECT_BINARY_DIR/artifacts/design.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "control/host/tests/control_fixture.h"
#include "control/report/host_adapter.h"
#include "control/report/print_viewer.h"
#include "platform/codepage/codepage.h"
#include "testkit/core/http_test_server.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace vellum::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The template as the simulator stores it under kVmId and kPageNo. SetUp and each loop case put it
// back, so every test starts from this text.
const std::string kOpening =
    "report version=1 title=\"划款凭证模板\"\n"
    "page size=A5 orientation=landscape margin=10\n"
    "font family=\"宋体\" size=12\n"
    "text x=0 y=0 w=190 h=12 size=18 bold=yes align=center value=\"划款凭证\"\n"
    "text x=0 y=20 w=30 h=8 value=\"金额：\"\n"
    "field x=30 y=20 w=60 h=8 field=m_PayAmt border=yes\n";
// The edit a user makes: a new title and a line whose text needs form encoding (& + % space).
const std::string kEdited =
    "report version=1 title=\"划款凭证模板\"\n"
    "page size=A5 orientation=landscape margin=10\n"
    "font family=\"宋体\" size=12\n"
    "text x=0 y=0 w=190 h=12 size=18 bold=yes align=center value=\"财政授权支付划款凭证\"\n"
    "text x=0 y=20 w=30 h=8 value=\"金额：\"\n"
    "field x=30 y=20 w=60 h=8 field=m_PayAmt border=yes\n"
    "text x=0 y=32 w=190 h=8 value=\"A&B 100%+ 备注\"\n";
const std::string kRefused = "report version=1\npage size=A5\ncircle x=1\n";

// The model id and page number that are passed to LoadModelByURL and come back in the save query
// as "vmId=12&pageNo=2".
const char* const kVmId = "12";
const char* const kPageNo = "2";
// The flags the "save?" question must be shown with, compared through platform::UiCall::message.
constexpr unsigned kQuestionFlags = platform::MB_OKCANCEL | platform::MB_ICONINFORMATION;

// Artifacts go under PROJECT_BINARY_DIR when it is set and non-empty, and otherwise under the
// system temp directory. The directory is created on each call.
std::filesystem::path artifacts_dir() {
  const char* build = std::getenv("PROJECT_BINARY_DIR");
  std::filesystem::path dir = build && *build ? std::filesystem::path(build) / "artifacts" / "design"
                                              : std::filesystem::temp_directory_path() / "design-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

void keep_png(const std::string& png, const std::string& name) {
  // Binary mode writes the PNG bytes unchanged. A name used again overwrites the earlier file.
  std::ofstream(artifacts_dir() / (name + ".png"), std::ios::binary) << png;
}

// A designer window in which the user replaces the text with `text` (dirty).
std::function<platform::DesignAnswer(const platform::DesignRequest&)> edit_to(std::string text) {
  // The answer is always marked dirty, even when the text equals what was shown. The "edited back"
  // case in DesignMould relies on this to show that the control compares texts itself.
  return [text](const platform::DesignRequest&) { return platform::DesignAnswer{text, true}; };
}

class TemplateDesignTest : public ControlFixture {
 protected:
  // Each test gets one control and resets the simulator's template to kOpening.
  void SetUp() override {
    ControlFixture::SetUp();
    control_ = create_vellum();
    evoucher_.templates().put(kVmId, kPageNo, kOpening);
  }

  TVellum& object() { return control_->object(); }
  report_engine::PrintViewer& viewer() {
    // The engine's viewer behind the control's GRPrintViewer1, used to read zoom, toolbar, running
    // state and page images.
    return report_engine::engine_viewer(object().context().GRPrintViewer1());
  }
  // The text the report object currently holds, which is what the area shows.
  std::string shown_text() { return object().context().grdprprt1().SaveToStr(); }

  // The page's usual order before loadModel.
  void open_url_flow(const std::string& save_url) {
    // showModle shows the template, and LoadModelByURL gives the save address and the vmId and
    // pageNo that loadModel posts with. addField makes m_PayAmt a field the designer offers.
    invoke(*control_, "showModle", {evoucher_.template_url(kVmId, kPageNo), save_url});
    invoke(*control_, "LoadModelByURL",
           {evoucher_.template_url(kVmId, kPageNo), "", save_url, kVmId, kPageNo});
    invoke(*control_, "addField", {"付款金额", "m_PayAmt"});
  }

  // Only message-box calls are kept; designer and save-path calls are skipped.
  std::vector<platform::UiCall> questions() const {
    std::vector<platform::UiCall> shown;
    for (const auto& call : ui_.calls())
      if (call.kind == platform::UiCallKind::MessageBox) shown.push_back(call);
    return shown;
  }

  testkit::evoucher::EvoucherSimulator evoucher_;
  std::unique_ptr<VellumDispatch> control_;
};

// showModle fetches the template from its address and shows it at zoom 0.6 without a toolbar. It
// makes pnl1 visible and remembers both addresses for later design calls.
TEST_F(TemplateDesignTest, ShowModleShowsTheTemplateFromItsAddressWithoutToolbarAt60Percent) {
  invoke(*control_, "showModle", {evoucher_.template_url(kVmId, kPageNo), evoucher_.template_save_url()});
  EXPECT_EQ(shown_text(), kOpening);
  ASSERT_TRUE(viewer().Running());
  EXPECT_DOUBLE_EQ(viewer().Zoom(), 0.6);
  EXPECT_FALSE(viewer().ShowToolbar());
  EXPECT_TRUE(object().pnl1.visible);
  EXPECT_EQ(object().design().FCurOpenURL, evoucher_.template_url(kVmId, kPageNo));
  EXPECT_EQ(object().design().FCurSaveURL, evoucher_.template_save_url());
  keep_png(viewer().CurrentPagePng(), "showModle");

  // No template was put under "99"/"1", so the simulator answers 404. The dispatch call fails
  // rather than returning a code.
  InvokeResult missing = control_->call("showModle", {evoucher_.template_url("99", "1"), ""});
  EXPECT_FALSE(missing.ok());
  EXPECT_THAT(missing.error.description, HasSubstr("404"));
}

// Each case makes exactly one post. An edit answered OK posts the edit. An edit answered Cancel
// posts the opening text. Closing the window unchanged posts the opening text without asking a
// question.
TEST_F(TemplateDesignTest, LoadModelPostsTheChosenTextToTheSaveAddressAndShowsTheServersVersion) {
  struct Case {
    const char* name;
    std::string edit;  // empty: the window is closed without changes
    int answer;        // to the question
    std::string posted;
  } cases[] = {
      {"changed, OK", kEdited, platform::IDOK, kEdited},
      {"changed, Cancel", kEdited, platform::IDCANCEL, kOpening},
      {"unchanged", "", 0, kOpening},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have saved the edit to the simulator, so the stored template is reset
    // before the flow fetches it again.
    evoucher_.templates().put(kVmId, kPageNo, kOpening);
    const size_t saved_before = evoucher_.templates().saved().size();
    open_url_flow(evoucher_.template_save_url());
    // Earlier UI records are dropped so that front() below is the designer call made by loadModel.
    ui_.clear();
    std::vector<std::string> fields_offered;
    ui_.answer_designer([&](const platform::DesignRequest& request) {
      fields_offered = request.data_fields;
      // The unchanged window hands back the request's own text with dirty false.
      if (c.edit.empty()) return platform::DesignAnswer{request.template_text, false};
      keep_png(request.page_png(c.edit, 1.0), "designer-page");
      return platform::DesignAnswer{c.edit, true};
    });
    // An answer is queued only when an edit is made, since no question is asked otherwise.
    if (!c.edit.empty()) ui_.answer_message_box(c.answer);

    invoke(*control_, "loadModel");

    // The designer gets the currently shown text, the title "模板设计" and the fields added by
    // addField.
    EXPECT_EQ(ui_.calls().front(), platform::UiCall::designer(kOpening, "模板设计", {"m_PayAmt"}));
    EXPECT_THAT(fields_offered, ElementsAre("m_PayAmt"));
    if (c.edit.empty()) {
      EXPECT_THAT(questions(), IsEmpty());
    } else {
      EXPECT_THAT(questions(),
                  ElementsAre(platform::UiCall::message("模板已经修改，是否保存", "提示", kQuestionFlags)));
    }
    auto saved = evoucher_.templates().saved();
    ASSERT_EQ(saved.size(), saved_before + 1);
    const auto& post = saved.back();
    EXPECT_EQ(post.path, "/KRYN/design/save");
    // The query carries the vmId and pageNo given to LoadModelByURL, not values taken from the
    // template address.
    EXPECT_EQ(post.query, "vmId=12&pageNo=2");
    EXPECT_THAT(post.content_type, HasSubstr("application/x-www-form-urlencoded"));
    EXPECT_EQ(post.text, c.posted);
    if (c.posted == kEdited) {
      // Form-encoded UTF-8: reserved characters escaped, space as '+'.
      EXPECT_THAT(post.body, HasSubstr("A%26B+100%25%2B+%E5%A4%87%E6%B3%A8"));
      // rfind with position 0 succeeds only at the start, so the body must begin with the form
      // field saveModle followed by the encoded template.
      EXPECT_EQ(post.body.rfind("saveModle=report+version%3D1+title%3D%22", 0), 0u);
    }
    // The area shows the server's current version, fetched again.
    EXPECT_EQ(shown_text(), c.posted);
    // After the post, the template is fetched and shown again rather than left as the edited copy
    // in memory, and the viewer stays running.
    EXPECT_TRUE(viewer().Running());
  }
  keep_png(viewer().CurrentPagePng(), "loadModel-after-save");
}

TEST_F(TemplateDesignTest, LoadModelFailuresFailTheCallAndStillShowTheTemplateAgain) {
  // A port nobody listens on.
  std::string closed_address;
  {
    testkit::HttpTestServer gone([](const testkit::RecordedRequest&) { return testkit::Reply{}; });
    // The URL is taken while the server is alive. Once the block ends the server is destroyed, so
    // the address points at a port with no listener.
    closed_address = gone.url() + "/save";
  }
  struct Case {
    const char* name;
    std::string save_url;
    std::string edit;
    std::string says;
  } cases[] = {
      {"the server refuses the post", evoucher_.base_url() + "design/elsewhere", kEdited, "HTTP status 404"},
      {"nobody listens at the save address", closed_address, kEdited, closed_address},
      {"the engine refuses the edit", evoucher_.template_save_url(), kRefused, "template line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_url_flow(c.save_url);
    ui_.clear();
    // Both answers are queued, so each case gets as far as trying to post its edit.
    ui_.answer_designer(edit_to(c.edit)).answer_message_box(platform::IDOK);
    const size_t saved_before = evoucher_.templates().saved().size();

    InvokeResult r = control_->call("loadModel");

    EXPECT_FALSE(r.ok());
    EXPECT_THAT(r.error.description, HasSubstr(c.says));
    EXPECT_EQ(evoucher_.templates().saved().size(), saved_before);  // nothing reached the save address
    // Whichever step fails, the area shows kOpening again. With the refused edit, the engine never
    // accepted the new text.
    EXPECT_EQ(shown_text(), kOpening);
    EXPECT_TRUE(viewer().Running());
  }
}

// designMould returns the kept text, or "" when nothing is kept. The result is "" when the window
// is closed unchanged, when the user answers Cancel, or when the edit equals the shown text. In
// that last case no question is asked although the window reported dirty.
TEST_F(TemplateDesignTest, DesignMouldAnswersTheKeptEditOrNothingAndShowsTheResult) {
  struct Case {
    const char* name;
    std::string edit;
    int answer;
    std::string result;
    std::string shown;
  } cases[] = {
      {"unchanged", "", 0, "", kOpening},
      {"changed, OK", kEdited, platform::IDOK, kEdited, kEdited},
      {"changed, Cancel", kEdited, platform::IDCANCEL, "", kOpening},
      {"edited back to the opening text", kOpening, 0, "", kOpening},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // showMould takes the template as text, answers 0, and shows it at zoom 0.8 without a toolbar.
    EXPECT_EQ(invoke(*control_, "showMould", {kOpening}), Variant::of_int(0));
    EXPECT_DOUBLE_EQ(viewer().Zoom(), 0.8);
    EXPECT_FALSE(viewer().ShowToolbar());
    ui_.clear();
    if (!c.edit.empty()) ui_.answer_designer(edit_to(c.edit));
    if (c.answer) ui_.answer_message_box(c.answer);

    EXPECT_EQ(invoke(*control_, "designMould"), Variant(c.result));

    // A question is asked only in the rows with an answer, meaning an edit whose text differs from
    // what is shown.
    EXPECT_EQ(questions().size(), c.answer ? 1u : 0u);
    // No queued answer is left over, so the control asked for exactly the answers each row
    // prepared.
    EXPECT_EQ(ui_.unused_answers(), 0u);
    EXPECT_EQ(shown_text(), c.shown);
    EXPECT_TRUE(viewer().Running());
    // The file name depends only on whether the edit was kept, so later rows overwrite earlier
    // images.
    keep_png(viewer().CurrentPagePng(),
             std::string("designMould-") + (c.result.empty() ? "unchanged" : "kept"));
  }
}

// A refused edit fails the call with the engine's line message, and the shown template stays
// kOpening.
TEST_F(TemplateDesignTest, DesignMouldWithAnEditTheEngineRefusesFailsAndKeepsTheTemplate) {
  invoke(*control_, "showMould", {kOpening});
  ui_.answer_designer(edit_to(kRefused));

  InvokeResult r = control_->call("designMould");

  EXPECT_FALSE(r.ok());
  EXPECT_THAT(r.error.description, HasSubstr("template line 3"));
  EXPECT_EQ(shown_text(), kOpening);
  EXPECT_TRUE(viewer().Running());
}

TEST_F(TemplateDesignTest, AddFieldAddsEveryFieldAndBindsTheFirstOfTheName) {
  invoke(*control_, "showMould", {kOpening});
  // LoadModelByURL is called without an open address before the addField calls. Per the end of
  // this test it clears added fields, so it must come first.
  invoke(*control_, "LoadModelByURL", {"", "stamp", "", kVmId, kPageNo});
  invoke(*control_, "addField", {"金额", "m_PayAmt"});
  invoke(*control_, "addField", {"金额", "m_Amount"});
  invoke(*control_, "addField", {"用途", "m_Purpose"});

  auto fields = object().context().grdprprt1().DetailGrid().Recordset().Fields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0]->Name(), "金额");
  // A second addField with an existing name still appends a field. It binds m_Amount to the first
  // field named 金额, and the new field is left with an empty DBFieldName.
  EXPECT_EQ(fields[0]->DBFieldName(), "m_Amount");
  EXPECT_EQ(fields[1]->Name(), "金额");
  EXPECT_EQ(fields[1]->DBFieldName(), "");
  EXPECT_EQ(fields[2]->DBFieldName(), "m_Purpose");

  // The designer offers them; LoadModelByURL removes them.
  invoke(*control_, "designMould");
  // The designer lists fields in order: a bound field by its database name, an unbound one by its
  // own name.
  EXPECT_EQ(ui_.calls().back().items, (std::vector<std::string>{"m_Amount", "金额", "m_Purpose"}));
  // With all arguments empty, LoadModelByURL still removes every added field.
  invoke(*control_, "LoadModelByURL", {"", "", "", "", ""});
  EXPECT_THAT(object().context().grdprprt1().DetailGrid().Recordset().Fields(), IsEmpty());
}

// saveGrfFile asks for a path with the "导出文件类型(*.grf)" filter. A name without .grd gets ".grd"
// appended, as a.txt becomes a.txt.grd. The text is written in GBK, and a cancelled dialog writes
// nothing.
TEST_F(TemplateDesignTest, SaveGrfFileWritesTheTemplateInGbkUnderAGrdName) {
  const std::filesystem::path dir = temp_ / "saved";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    std::optional<std::string> written;
  } cases[] = {
      {"a .grd name", (dir / "a.grd").string(), (dir / "a.grd").string()},
      {"another extension", (dir / "a.txt").string(), (dir / "a.txt.grd").string()},
      {"cancelled", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is recreated for each case, so the listing shows only that case's file.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ui_.clear();
    ui_.answer_save_path(c.chosen);

    invoke(*control_, "saveGrfFile", {kOpening});

    EXPECT_THAT(ui_.calls(), ElementsAre(platform::UiCall::save_path("", "导出文件类型(*.grf)")));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    if (!c.written) {
      EXPECT_THAT(files, IsEmpty());
      continue;
    }
    EXPECT_THAT(files, ElementsAre(std::filesystem::path(*c.written)));
    const std::string bytes = read_file(*c.written);
    // The file holds exactly the GBK form of the template: the converted bytes with no prefix and
    // no UTF-8 byte-order mark.
    EXPECT_EQ(bytes, platform::utf8_to_gbk(kOpening));
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\xBB\xAE\xBF\xEE"), std::string::npos);  // "划款" in GBK
  }
}

// The check mark and emoji have no GBK form, so the call fails with a description naming GBK and
// creates no file.
TEST_F(TemplateDesignTest, SaveGrfFileRefusesTextTheAnsiCodePageCannotHold) {
  const std::filesystem::path file = temp_ / "seal.grd";
  ui_.answer_save_path(file.string());

  InvokeResult r = control_->call("saveGrfFile", {"report version=1 title=\"✓ 😀\"\n"});

  EXPECT_FALSE(r.ok());
  EXPECT_THAT(r.error.description, HasSubstr("GBK"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vellum::host
