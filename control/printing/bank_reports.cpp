/*
 * Drives the report objects shared through the control context. The show methods first reset the
 * viewer's toolbar, then load a template and XML data into grdprprt1, then point the viewer at
 * display_report and start it. The print and export methods act on grdprprt1 as it stands, and the
 * paging methods act on the viewer. Printing, export and paging therefore depend on an earlier
 * load or show.
 */
#include "control/printing/bank_reports.h"

namespace vellum::printing {

// The viewer of a bank report: its toolbar shown without the export (6) and print (5) buttons.
void BankReports::prepare_viewer() {
  common::ReportViewer& viewer = ctx_.GRPrintViewer1();
  // The viewer is stopped before its toolbar is changed.
  viewer.Stop();
  viewer.set_ShowToolbar(true);
  viewer.RemoveToolbarControl(6);
  viewer.RemoveToolbarControl(5);
  // The toolbar is redrawn after both buttons have been removed.
  viewer.UpdateToolbar();
}

void BankReports::show_display_report() {
  common::ReportViewer& viewer = ctx_.GRPrintViewer1();
  viewer.set_Report(ctx_.display_report());
  viewer.Start();
}

int32_t BankReports::showReportFEbank(const std::string& modelPage, const std::string& voucherData) {
  prepare_viewer();
  ctx_.grdprprt1().LoadFromFile(modelPage);
  ctx_.grdprprt1().LoadDataFromXML(voucherData);
  show_display_report();
  return 0;
}

int32_t BankReports::printReportFEbank(const std::string&, const std::string&) {
  ctx_.grdprprt1().Print(true);
  return 0;
}

int32_t BankReports::showVoucherFEBank(const std::string& mouldStr, const std::string& voucherData) {
  prepare_viewer();
  ctx_.grdprprt1().LoadFromStr(mouldStr);
  ctx_.grdprprt1().LoadDataFromXML(voucherData);
  show_display_report();
  return 0;
}

int32_t BankReports::printVoucherFEBank(const std::string& mouldStr, const std::string& voucherData) {
  prepare_viewer();
  ctx_.grdprprt1().LoadFromStr(mouldStr);
  ctx_.grdprprt1().LoadDataFromXML(voucherData);
  ctx_.grdprprt1().Print(true);
  // The voucher is printed before the viewer shows it.
  show_display_report();
  return 0;
}

int32_t BankReports::printAllVoucherFEBank(const std::string& mouldStr, const std::string& voucherData,
                                           const std::string& ShowPrintDialog) {
  ctx_.grdprprt1().LoadFromStr(mouldStr);
  ctx_.grdprprt1().LoadDataFromXML(voucherData);
  // The comparison is case-sensitive, so "TRUE" loads the report but prints nothing.
  if (ShowPrintDialog == "true") ctx_.grdprprt1().Print(true);
  else if (ShowPrintDialog == "false") ctx_.grdprprt1().Print(false);
  return 0;
}

int32_t BankReports::exportExcel() {
  // The spreadsheet export writes to kWorkbookExportFile, with the options dialog shown.
  ctx_.grdprprt1().ExportDirect(common::kExportSpreadsheet, kWorkbookExportFile, true, false);
  return 0;
}

int32_t BankReports::exportPDF() {
  ctx_.grdprprt1().ExportDirect(common::kExportPdf, kPdfExportFile, true, false);
  return 0;
}

int32_t BankReports::pageNext() {
  ctx_.GRPrintViewer1().NextPage();
  return 0;
}

int32_t BankReports::pagePre() {
  ctx_.GRPrintViewer1().PriorPage();
  return 0;
}

}  // namespace vellum::printing
