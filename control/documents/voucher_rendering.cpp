// The steps that show a voucher in a report object: data objects, seal pictures in the picture
// boxes named by seal numbers, and the display report handed to the viewer.

#include <string>

#include "control/documents/list_index.h"
#include "control/host/tvellum.h"
#include "platform/base/error.h"

namespace vellum::host {

void TVellum::new_data_object() { binaryData = grdprprt1().Utility().CreateBinaryObject(); }

namespace {

// The picture box of `report`'s control named `name`; nullptr when there is none (a control
// that is not a picture box shows no seal either).
std::shared_ptr<ReportPictureBox> picture_box(Report& report, const std::string& name) {
  std::shared_ptr<ReportControl> found = report.ControlByName(name);
  return found ? found->AsPictureBox() : nullptr;
}

}  // namespace

void TVellum::place_seal_image(const std::string& stamp_no, const std::string& gif) {
  if (!grdprprt1().ControlByName(stamp_no)) return;
  new_data_object();
  binaryData->LoadFromBase64Text(gif);
  if (auto box = picture_box(grdprprt1(), stamp_no)) box->LoadFromBinary(*binaryData);
}

void TVellum::place_all_seal_images(Report& target, ReportBinaryObject& data) {
  if (!stampNoList) return;
  const StringList no_pictures;
  const StringList& pictures = gifList ? *gifList : no_pictures;
  for (size_t i = 0; i < stampNoList->size(); ++i) {
    const std::string& stamp_no = (*stampNoList)[i];
    control = grdprprt1().ControlByName(stamp_no);
    if (!control) continue;
    data.LoadFromBase64Text(documents::list_at(pictures, static_cast<int64_t>(i)));
    std::shared_ptr<ReportPictureBox> box = picture_box(target, stamp_no);
    if (!box) {
      throw platform::Error(platform::ErrorKind::Argument, "the report has no picture box named " + stamp_no);
    }
    box->LoadFromBinary(data);
  }
}

void TVellum::present_display_report() {
  ReportViewer& viewer = GRPrintViewer1();
  viewer.set_ShowToolbar(false);
  viewer.set_Report(display_report());
  viewer.Start();
}

}  // namespace vellum::host
