#pragma once
// Template design: a print template shown by itself in the control's area, edited in the
// report designer's modal window, and kept either by posting it to the page's save address
// (the URL flow: showModle, LoadModelByURL, addField, loadModel) or by handing the edited text
// back to the page (the string flow: showMould, designMould); saveGrfFile writes a template
// text to a file the user chooses.
//
// Addresses and identifiers are kept as the page passed them (UTF-8 text).

#include <cstdint>
#include <string>

#include "control/common/control_context.h"

namespace vellum::design {

// The designer window's caption.
inline constexpr const char* kDesignCaption = "模板设计";
// The question on closing a changed design, with its caption.
inline constexpr const char* kSaveQuestion = "模板已经修改，是否保存";
inline constexpr const char* kSaveQuestionCaption = "提示";
// The save dialog's filter; its last four characters are the extension template files get.
inline constexpr const char* kTemplateFileFilter = "导出文件类型(*.grf)|*.grd";

class TemplateDesign {
 public:
  explicit TemplateDesign(common::ControlContext& ctx) : ctx_(ctx) {}

  // Shows the template at `aUrl` in the control's area (no toolbar, 60 percent) and keeps both
  // addresses for loadModel.
  void showModle(const std::string& aUrl, const std::string& aSaveURL);
  // Keeps the addresses and identifiers of the URL flow and removes every field of the
  // display report's recordset; loads nothing. `strStampPos` is not used.
  void LoadModelByURL(const std::string& strUrl, const std::string& strStampPos,
                      const std::string& strSaveUrl, const std::string& strVm_Id,
                      const std::string& strPageNo);
  // Adds a string field `fieldName` to the recordset and binds the first field of that name
  // to the data field `field`.
  void addField(const std::string& fieldName, const std::string& field);
  // Opens the shown template in the designer; on closing, asks whether a changed design is
  // kept and posts the chosen text to the save address (also after Cancel: the opening text).
  // Afterwards, even after a failure, the template is shown again from its address.
  void loadModel();
  // Shows the template text in the control's area (no toolbar, 80 percent). Answers 0.
  int32_t showMould(const std::string& mouldStr);
  // Opens the shown template in the designer; answers the edited text when the user kept a
  // changed design, else "". Afterwards, even after a failure, the resulting text is shown.
  std::string designMould();
  // Asks for a file name and writes `grfStr` there in the ANSI code page (GBK), no byte-order
  // mark; ".grd" is added unless the name ends in it. Cancelling writes nothing.
  void saveGrfFile(const std::string& grfStr);

  // ---- state of the URL flow, kept between calls
  std::string FCurOpenURL;  // where the shown template is loaded from
  std::string FCurSaveURL;  // where loadModel posts the edited template
  std::string thisVmId;     // vmId of the post
  std::string thisPageNo;   // pageNo of the post

 private:
  // Shows the display report in the viewer without toolbar at `zoom_percent`.
  void show_template(int zoom_percent);
  // Stops the viewer, lets `load` replace the display report's template, shows it again.
  template <class Load>
  void reshow(Load&& load);

  common::ControlContext& ctx_;
};

}  // namespace vellum::design
