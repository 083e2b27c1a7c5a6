#pragma once
// The control's voucher printing: one ply of vouchers by number (fetched afresh from the
// e-voucher service, seal pictures of the held voucher) or by index of the current-voucher data
// list, as one print job on the print report; the preview; the print-aborted message.
//
// Each method that uses the last-error code answers 0 or 501 ("打印错误") and shows what failed
// in a message box. A job that fails half-way is cancelled at the printer, so nothing of it is
// printed and no print is reported to the service.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/host/tvellum.h"

namespace vellum::printing {

using host::StringList;
using host::TVellum;

// The message of the print-aborted event.
inline constexpr const char* kPrintCancelledMessage = "打印已经取消";

int32_t printVoucher(TVellum& o, const std::string& certID, const std::string& admivCode, int32_t year,
                     const std::string& vtCode, int32_t defaultPage, const std::string& voucherNo);
int32_t PrintAllVoucher(TVellum& o, const std::string& certID, const std::string& rgCode, int32_t setYear,
                        const std::string& voucherType, int32_t defaultPage, const std::string& voucherNo);
// Always 0; a failure shows its message.
int32_t PrintPreview(TVellum& o, const std::string& certID, const std::string& rgCode, int32_t setYear,
                     const std::string& voucherType, int32_t pageNo, const std::string& voucherNo);
int32_t PrintVoucherByIndex(TVellum& o, int32_t voucherIndex, int32_t pageNo);
int32_t PrintVoucherByIndexRange(TVellum& o, int32_t beginIndex, int32_t endIndex, int32_t pageNo);

// The voucher data document of a voucher, fetched with lookVoucherByNo.
std::string getVoucherData(TVellum& o, const std::string& certID, const std::string& rgcode, int32_t year,
                           const std::string& vtcode, const std::string& voucherNo);

// The seal entries ("number,base64 picture") of a held voucher; replaces stampNoList, gifList
// and voucherDataList with empty lists. A voucher that is not held or cannot be read shows the
// error and answers the entries read so far.
std::unique_ptr<StringList> getImageAndStampNo(TVellum& o, const std::string& voucherNo);

// The print report's print-aborted handler: shows kPrintCancelledMessage.
void printAbort();

}  // namespace vellum::printing
