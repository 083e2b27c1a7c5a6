// What template design relies on in the engine: the report's template text as loaded, its
// recordset, and the designer that edits a copy in the dialog layer's window and writes it back.

#include "control/report/report_designer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/report/report.h"
#include "platform/base/error.h"
#include "platform/ui/scripted_ui.h"

namespace report_engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Begins with a UTF-8 byte-order mark and uses CR LF line ends, so the tests can see that the
// loaded bytes come back unchanged from SaveToStr and the designer.
const std::string kTemplate =
    "\xEF\xBB\xBFreport version=1 title=\"模板\"\r\npage size=A5\r\ntext x=0 y=0 w=50 h=8 value=\"原文\"\r\n";
// The same template with LF line ends, no byte-order mark and a changed text value: what the
// scripted designer window returns.
const std::string kEdited =
    "report version=1 title=\"模板\"\npage size=A5\ntext x=0 y=0 w=50 h=8 value=\"改后\"\n";
const std::string kRefused = "report version=1\npage size=A5\ntext x=0 y=0 w=50 colour=red\n";

// The first eight bytes, compared below with the PNG file signature.
std::string png_signature(const std::string& png) { return png.substr(0, 8); }

TEST(ReportTemplateText, SaveToStrAnswersTheTextAsLoadedAndSurvivesARefusedLoad) {
  Report report;
  EXPECT_EQ(report.SaveToStr(), "");
  report.LoadFromStr(kTemplate);
  EXPECT_EQ(report.SaveToStr(), kTemplate);  // byte-order mark and CR LF kept
  // The refused load must not replace the text held from the earlier load.
  EXPECT_THROW(report.LoadFromStr(kRefused), platform::Error);
  EXPECT_EQ(report.SaveToStr(), kTemplate);
}

TEST(ReportTemplateText, TextEncodeTakesOnlyUtf8) {
  Report report;
  EXPECT_NO_THROW(report.TextEncode(2));
  EXPECT_EQ(report.TextEncode(), 2);
  try {
    // Encoding 2 is accepted and read back; 1 fails as Unsupported with a message naming UTF-8.
    report.TextEncode(1);
    FAIL() << "encoding 1 was taken";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::Unsupported);
    EXPECT_THAT(e.what(), HasSubstr("UTF-8"));
  }
}

TEST(ReportRecordset, FieldsAreKeptInOrderWithDuplicatesAndSurviveTemplateLoads) {
  Report report;
  Recordset& fields = report.Recordset();
  // 金额 is added twice and both are kept in order; FieldByName returns the first, and
  // DataFieldNames gives its DBFieldName m_PayAmt where one is set and the field name otherwise.
  fields.AddField("金额", 1)->DBFieldName("m_PayAmt");
  fields.AddField("金额", 1);
  fields.AddField("用途", 1);
  // Loading a template afterwards leaves the three fields in place.
  report.LoadFromStr(kTemplate);

  ASSERT_EQ(fields.Fields().size(), 3u);
  EXPECT_EQ(fields.FieldByName("金额"), fields.Fields()[0]);
  EXPECT_EQ(fields.FieldByName("缺"), nullptr);
  EXPECT_THAT(fields.DataFieldNames(), ElementsAre("m_PayAmt", "金额", "用途"));
  // Field type 3 and an empty name are both refused.
  EXPECT_THROW(fields.AddField("日期", 3), platform::Error);
  EXPECT_THROW(fields.AddField("", 1), platform::Error);
  fields.RemoveAllFields();
  EXPECT_TRUE(fields.Fields().empty());
}

class ReportDesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_->LoadFromStr(kTemplate);
    report_->Recordset().AddField("金额", 1)->DBFieldName("m_PayAmt");
    designer_.Report(report_);
  }

  platform::ScriptedUi ui_;
  // Declared after ui_, so the scoped UI is set up once ui_ exists and removed before ui_ is
  // destroyed.
  platform::ScopedCurrentUi use_{ui_};
  // Shared with the designer, which edits a copy and writes back only on Post.
  std::shared_ptr<Report> report_ = std::make_shared<Report>();
  ReportDesigner designer_;
};

TEST_F(ReportDesignerTest, TheWindowGetsTheTemplateTheFieldsAndAPageThatNamesRefusedLines) {
  platform::DesignRequest seen;
  // The scripted window records the request and returns the edited text with true.
  ui_.answer_designer([&](const platform::DesignRequest& request) {
    seen = request;
    return platform::DesignAnswer{kEdited, true};
  });
  designer_.ShowModal("模板设计");

  EXPECT_EQ(seen.caption, "模板设计");
  EXPECT_EQ(seen.template_text, kTemplate);
  EXPECT_THAT(seen.data_fields, ElementsAre("m_PayAmt"));
  ASSERT_TRUE(seen.page_png);
  // page_png renders whatever template text the window gives it, here the edit at zoom 0.5.
  EXPECT_EQ(png_signature(seen.page_png(kEdited, 0.5)), "\x89PNG\r\n\x1a\n");
  try {
    seen.page_png(kRefused, 1.0);
    FAIL() << "a refused template was drawn";
  } catch (const platform::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("template line 3"));
  }
  // Nothing reaches the report before Post.
  EXPECT_TRUE(designer_.Dirty());
  EXPECT_EQ(designer_.EditedText(), kEdited);
  EXPECT_EQ(report_->SaveToStr(), kTemplate);
}

TEST_F(ReportDesignerTest, PostWritesTheEditAndReloadForgetsIt) {
  ui_.answer_designer([](const platform::DesignRequest&) { return platform::DesignAnswer{kEdited, true}; });
  designer_.ShowModal("模板设计");
  designer_.Post();
  EXPECT_EQ(report_->SaveToStr(), kEdited);
  // Post writes the edit but leaves Dirty set; Reload clears it and takes the report's text, which
  // now equals the edit.
  EXPECT_TRUE(designer_.Dirty());

  designer_.Reload();
  EXPECT_FALSE(designer_.Dirty());
  EXPECT_EQ(designer_.EditedText(), kEdited);

  // Closed without changes: the window's text comes back unchanged and nothing is dirty.
  designer_.ShowModal("模板设计");
  EXPECT_FALSE(designer_.Dirty());
  EXPECT_EQ(designer_.EditedText(), kEdited);
}

TEST_F(ReportDesignerTest, AnEditTheEngineRefusesFailsPostAndIsNotLost) {
  ui_.answer_designer([](const platform::DesignRequest&) { return platform::DesignAnswer{kRefused, true}; });
  designer_.ShowModal("模板设计");
  try {
    designer_.Post();
    FAIL() << "a refused edit was posted";
  } catch (const platform::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("template line 3"));
  }
  EXPECT_EQ(report_->SaveToStr(), kTemplate);
  // The refused edit stays as the designer's text, so it can be corrected and posted again.
  EXPECT_EQ(designer_.EditedText(), kRefused);
}

TEST(ReportDesigner, NeedsAReport) {
  ReportDesigner designer;
  // Without a Report set, both ShowModal and Post throw.
  EXPECT_THROW(designer.ShowModal("模板设计"), platform::Error);
  EXPECT_THROW(designer.Post(), platform::Error);
}

}  // namespace
}  // namespace report_engine
