#pragma once
// Free reports the page supplies itself (bank statements and the like), shown and printed on the
// display report, paged in the viewer and exported to "MyReport.xls" and "MyReport.pdf". None
// of these talks to the e-voucher service or touches the voucher list; every one answers 0, and
// an error of the report engine ends the call as a failed COM call (no message, no last-error
// code).

#include <cstdint>
#include <string>

#include "control/host/tvellum.h"

namespace vellum::printing {

// Export files, relative to the process's current folder. The workbook is Office Open XML
// content under the name callers and scripts look for.
inline constexpr const char* kWorkbookExportFile = "MyReport.xls";
inline constexpr const char* kPdfExportFile = "MyReport.pdf";

int32_t showReportFEbank(host::TVellum& o, const std::string& modelPage, const std::string& voucherData);
int32_t printReportFEbank(host::TVellum& o, const std::string& modelPage, const std::string& voucherData);
int32_t showVoucherFEBank(host::TVellum& o, const std::string& mouldStr, const std::string& voucherData);
int32_t printVoucherFEBank(host::TVellum& o, const std::string& mouldStr, const std::string& voucherData);
int32_t printAllVoucherFEBank(host::TVellum& o, const std::string& mouldStr, const std::string& voucherData,
                              const std::string& ShowPrintDialog);
int32_t exportExcel(host::TVellum& o);
int32_t exportPDF(host::TVellum& o);
int32_t pageNext(host::TVellum& o);
int32_t pagePre(host::TVellum& o);

}  // namespace vellum::printing
