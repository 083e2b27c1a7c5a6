/*
 * Loads base64 seal pictures into the display report's picture boxes and hands the display report
 * to the viewer. new_data_object replaces ctx.binaryData, which place_seal_image then fills for a
 * single seal. place_all_seal_images instead reuses a data object the caller made, walking
 * stampNoList in step with gifList by index.
 */
#include "control/common/voucher_rendering.h"

#include "control/common/list_index.h"
#include "platform/base/error.h"

namespace vellum::common {

void new_data_object(ControlContext& ctx) { ctx.binaryData = ctx.grdprprt1().Utility().CreateBinaryObject(); }

namespace {

// The picture box of `report`'s control named `name`; nullptr when there is none (a control
// that is not a picture box shows no seal either).
std::shared_ptr<ReportPictureBox> picture_box(Report& report, const std::string& name) {
  std::shared_ptr<ReportControl> found = report.ControlByName(name);
  // A control found by name may still not be a picture box, in which case the result is null.
  return found ? found->AsPictureBox() : nullptr;
}

}  // namespace

void place_seal_image(ControlContext& ctx, const std::string& stamp_no, const std::string& gif) {
  // Nothing is created or loaded for a seal number the display report has no control for.
  if (!ctx.grdprprt1().ControlByName(stamp_no)) return;
  new_data_object(ctx);
  ctx.binaryData->LoadFromBase64Text(gif);
  if (auto box = picture_box(ctx.grdprprt1(), stamp_no)) box->LoadFromBinary(*ctx.binaryData);
}

void place_all_seal_images(ControlContext& ctx, Report& target, ReportBinaryObject& data) {
  const VoucherListState& v = ctx.vouchers;
  if (!v.stampNoList) return;
  const StringList no_pictures;
  // A missing gifList is read as an empty list, so indices still walk stampNoList alone.
  const StringList& pictures = v.gifList ? *v.gifList : no_pictures;
  for (size_t i = 0; i < v.stampNoList->size(); ++i) {
    const std::string& stamp_no = (*v.stampNoList)[i];
    // The existence test uses the display report, but the picture box is looked up in target, so a
    // name present only in the display report raises below. ctx.control is left holding the last
    // control found.
    ctx.control = ctx.grdprprt1().ControlByName(stamp_no);
    if (!ctx.control) continue;
    data.LoadFromBase64Text(list_at(pictures, static_cast<int64_t>(i)));
    std::shared_ptr<ReportPictureBox> box = picture_box(target, stamp_no);
    if (!box) {
      throw platform::Error(platform::ErrorKind::Argument, "the report has no picture box named " + stamp_no);
    }
    box->LoadFromBinary(data);
  }
}

void present_display_report(ControlContext& ctx) {
  ReportViewer& viewer = ctx.GRPrintViewer1();
  viewer.set_ShowToolbar(false);
  viewer.set_Report(ctx.display_report());
  viewer.Start();
}

}  // namespace vellum::common
