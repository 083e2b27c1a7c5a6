#include "control/design/template_design.h"

#include <exception>
#include <memory>

#include "control/design/template_post.h"
#include "platform/base/error.h"
#include "platform/ui/ui.h"

namespace vellum::design {
namespace {

// The report being edited in a designer window and the designer editing it; they live only
// while the window is open.
struct DesignWindow {
  std::shared_ptr<common::Report> GridppReport1;
  std::shared_ptr<common::ReportDesigner> GRDesigner1;
  std::string voucherModelStr;  // the template text the window hands on
};

// Copies the fields of `from` into `to` (which loses its own): the designer offers the data
// fields the page set up for the shown template.
void copy_fields(common::ReportRecordset& from, common::ReportRecordset& to) {
  to.RemoveAllFields();
  for (const auto& field : from.Fields())
    to.AddField(field->Name(), common::kFieldTypeString)->set_DBFieldName(field->DBFieldName());
}

// A window whose report holds the display report's current template and fields, attached to a
// fresh designer.
void open_window(common::ControlContext& ctx, DesignWindow& window) {
  common::Report& shown = ctx.grdprprt1();
  window.GridppReport1 = ctx.new_report();
  window.GridppReport1->LoadFromStr(shown.SaveToStr());
  copy_fields(shown.DetailGrid().Recordset(), window.GridppReport1->DetailGrid().Recordset());
  window.GRDesigner1 = ctx.new_designer();
  window.GRDesigner1->set_Report(window.GridppReport1);
  window.voucherModelStr = window.GridppReport1->SaveToStr();
}

bool user_keeps_changes() {
  return platform::current_ui().message_box(kSaveQuestion, kSaveQuestionCaption,
                                            platform::MB_OKCANCEL | platform::MB_ICONINFORMATION) ==
         platform::IDOK;
}

// Runs `finish` after `work` whether or not `work` failed. A failure of `work` is the one
// reported; when `finish` fails as well its message is added to it.
template <class Work, class Finish>
auto run_then(Work&& work, Finish&& finish) {
  std::exception_ptr failure;
  decltype(work()) result{};
  try {
    result = work();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    finish();
  } catch (const std::exception& late) {
    if (!failure) throw;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& first) {
      throw platform::Error(
          platform::ErrorKind::System,
          std::string(first.what()) + " (showing the template again failed too: " + late.what() + ")");
    }
  }
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace

void TemplateDesign::show_template(int zoom_percent) {
  common::ReportViewer& viewer = ctx_.GRPrintViewer1();
  viewer.set_ShowToolbar(false);
  viewer.set_ZoomPercent(zoom_percent);
  viewer.set_Report(ctx_.display_report());
  viewer.Start();
}

template <class Load>
void TemplateDesign::reshow(Load&& load) {
  common::ReportViewer& viewer = ctx_.GRPrintViewer1();
  viewer.Stop();
  load(ctx_.grdprprt1());
  viewer.set_Report(ctx_.display_report());
  viewer.Start();
  viewer.Refresh();
}

void TemplateDesign::showModle(const std::string& aUrl, const std::string& aSaveURL) {
  ctx_.GRPrintViewer1().Stop();
  FCurOpenURL = aUrl;
  FCurSaveURL = aSaveURL;
  ctx_.grdprprt1().LoadFromURL(FCurOpenURL);
  show_template(60);
}

void TemplateDesign::LoadModelByURL(const std::string& strUrl, const std::string&,
                                    const std::string& strSaveUrl, const std::string& strVm_Id,
                                    const std::string& strPageNo) {
  FCurOpenURL = strUrl;
  FCurSaveURL = strSaveUrl;
  thisVmId = strVm_Id;
  thisPageNo = strPageNo;
  ctx_.grdprprt1().DetailGrid().Recordset().RemoveAllFields();
}

void TemplateDesign::addField(const std::string& fieldName, const std::string& field) {
  common::ReportRecordset& fields = ctx_.grdprprt1().DetailGrid().Recordset();
  fields.AddField(fieldName, common::kFieldTypeString);
  fields.FieldByName(fieldName)->set_DBFieldName(field);
}

void TemplateDesign::loadModel() {
  const std::string aSaveURL = FCurSaveURL;
  const std::string vmId = thisVmId;
  const std::string pageNo = thisPageNo;
  run_then(
      [&] {
        DesignWindow window;
        open_window(ctx_, window);
        window.GRDesigner1->ShowModal(kDesignCaption);

        // Closing the window: the text to post is the kept design, or the opening text when
        // the user declines to keep a changed one.
        common::ReportDesigner& designer = *window.GRDesigner1;
        if (designer.Dirty()) {
          if (user_keeps_changes()) {
            designer.Post();
            window.voucherModelStr = window.GridppReport1->SaveToStr();
          }
        } else {
          window.voucherModelStr = window.GridppReport1->SaveToStr();
        }
        designer.set_DefaultAction(false);
        designer.Post();
        window.GridppReport1->set_TextEncode(common::kTextEncodeUtf8);
        post_template(template_save_address(aSaveURL, vmId, pageNo), window.voucherModelStr);
        designer.Reload();
        return 0;
      },
      // The server's current version is shown, whatever happened.
      [&] { reshow([&](common::Report& shown) { shown.LoadFromURL(FCurOpenURL); }); });
}

int32_t TemplateDesign::showMould(const std::string& mouldStr) {
  ctx_.GRPrintViewer1().Stop();
  ctx_.grdprprt1().LoadFromStr(mouldStr);
  show_template(80);
  return 0;
}

std::string TemplateDesign::designMould() {
  DesignWindow window;
  std::string starting = ctx_.grdprprt1().SaveToStr();
  window.voucherModelStr = starting;
  return run_then(
      [&] {
        open_window(ctx_, window);
        window.GRDesigner1->ShowModal(kDesignCaption);

        // Closing the window: the edits are committed to compare them with the opening text.
        common::ReportDesigner& designer = *window.GRDesigner1;
        designer.Post();
        if (window.GridppReport1->SaveToStr() != window.voucherModelStr) {
          if (user_keeps_changes()) {
            designer.Post();
            window.voucherModelStr = window.GridppReport1->SaveToStr();
          }
        } else {
          window.voucherModelStr = window.GridppReport1->SaveToStr();
        }
        return window.voucherModelStr != starting ? window.voucherModelStr : std::string();
      },
      [&] { reshow([&](common::Report& shown) { shown.LoadFromStr(window.voucherModelStr); }); });
}

}  // namespace vellum::design
