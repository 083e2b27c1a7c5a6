#include "control/printing/bank_reports.h"

#include "control/host/report_engine.h"

namespace vellum::printing {

namespace {

// The viewer of a bank report: its toolbar shown without the export (6) and print (5) buttons.
void prepare_viewer(host::TVellum& o) {
  host::ReportViewer& viewer = o.GRPrintViewer1();
  viewer.Stop();
  viewer.set_ShowToolbar(true);
  viewer.RemoveToolbarControl(6);
  viewer.RemoveToolbarControl(5);
  viewer.UpdateToolbar();
}

void show_display_report(host::TVellum& o) {
  host::ReportViewer& viewer = o.GRPrintViewer1();
  viewer.set_Report(o.display_report());
  viewer.Start();
}

}  // namespace

int32_t showReportFEbank(host::TVellum& o, const std::string& modelPage, const std::string& voucherData) {
  prepare_viewer(o);
  o.grdprprt1().LoadFromFile(modelPage);
  o.grdprprt1().LoadDataFromXML(voucherData);
  show_display_report(o);
  return 0;
}

int32_t printReportFEbank(host::TVellum& o, const std::string&, const std::string&) {
  o.grdprprt1().Print(true);
  return 0;
}

int32_t showVoucherFEBank(host::TVellum& o, const std::string& mouldStr, const std::string& voucherData) {
  prepare_viewer(o);
  o.grdprprt1().LoadFromStr(mouldStr);
  o.grdprprt1().LoadDataFromXML(voucherData);
  show_display_report(o);
  return 0;
}

int32_t printVoucherFEBank(host::TVellum& o, const std::string& mouldStr, const std::string& voucherData) {
  prepare_viewer(o);
  o.grdprprt1().LoadFromStr(mouldStr);
  o.grdprprt1().LoadDataFromXML(voucherData);
  o.grdprprt1().Print(true);
  show_display_report(o);
  return 0;
}

int32_t printAllVoucherFEBank(host::TVellum& o, const std::string& mouldStr, const std::string& voucherData,
                              const std::string& ShowPrintDialog) {
  o.grdprprt1().LoadFromStr(mouldStr);
  o.grdprprt1().LoadDataFromXML(voucherData);
  // Only the exact lower-case words act.
  if (ShowPrintDialog == "true") o.grdprprt1().Print(true);
  else if (ShowPrintDialog == "false") o.grdprprt1().Print(false);
  return 0;
}

int32_t exportExcel(host::TVellum& o) {
  o.grdprprt1().ExportDirect(host::kExportSpreadsheet, kWorkbookExportFile, true, false);
  return 0;
}

int32_t exportPDF(host::TVellum& o) {
  o.grdprprt1().ExportDirect(host::kExportPdf, kPdfExportFile, true, false);
  return 0;
}

int32_t pageNext(host::TVellum& o) {
  o.GRPrintViewer1().NextPage();
  return 0;
}

int32_t pagePre(host::TVellum& o) {
  o.GRPrintViewer1().PriorPage();
  return 0;
}

}  // namespace vellum::printing
