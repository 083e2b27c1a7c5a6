#pragma once
// Free reports the page supplies itself (bank statements and the like), shown and printed on the
// display report, paged in the viewer and exported to "MyReport.xls" and "MyReport.pdf". None
// of these talks to the e-voucher service or touches the voucher list; every one answers 0, and
// an error of the report engine ends the call as a failed COM call (no message, no last-error
// code).

#include <cstdint>
#include <string>

#include "control/common/control_context.h"

namespace vellum::printing {

// Export files, relative to the process's current folder. The workbook is Office Open XML
// content under the name callers and scripts look for.
inline constexpr const char* kWorkbookExportFile = "MyReport.xls";
inline constexpr const char* kPdfExportFile = "MyReport.pdf";

class BankReports {
 public:
  explicit BankReports(common::ControlContext& ctx) : ctx_(ctx) {}

  // The template file (a path, a Windows path or an address) and the data in the viewer.
  int32_t showReportFEbank(const std::string& modelPage, const std::string& voucherData);
  // Prints whatever the display report holds, print dialog shown; the arguments are not used.
  int32_t printReportFEbank(const std::string& modelPage, const std::string& voucherData);
  // The template text and the data in the viewer.
  int32_t showVoucherFEBank(const std::string& mouldStr, const std::string& voucherData);
  // As showVoucherFEBank, printed (dialog shown) before it is shown.
  int32_t printVoucherFEBank(const std::string& mouldStr, const std::string& voucherData);
  // Loads without touching the viewer; prints with the dialog for exactly "true", without it
  // for exactly "false", not at all for anything else.
  int32_t printAllVoucherFEBank(const std::string& mouldStr, const std::string& voucherData,
                                const std::string& ShowPrintDialog);
  // The display report to kWorkbookExportFile / kPdfExportFile, export-options dialog shown.
  int32_t exportExcel();
  int32_t exportPDF();
  // The viewer's next and previous page.
  int32_t pageNext();
  int32_t pagePre();

 private:
  void prepare_viewer();
  void show_display_report();

  common::ControlContext& ctx_;
};

}  // namespace vellum::printing
