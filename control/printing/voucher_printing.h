#pragma once
// The control's voucher printing: one ply of vouchers by number (fetched afresh from the
// e-voucher service, seal pictures of the held voucher) or by index of the current-voucher data
// list, as one print job on the print report; the preview; the print-aborted message.
//
// Each method that uses the last-error code answers 0 or 501 ("打印错误") and shows what failed
// in a message box. A job that fails half-way is cancelled at the printer, so nothing of it is
// printed; only a job the printer completed is reported to the service (addPrintTimes).

#include <cstdint>
#include <memory>
#include <string>

#include "control/common/control_context.h"

namespace vellum::printing {

// The message of the print-aborted event.
inline constexpr const char* kPrintCancelledMessage = "打印已经取消";

class VoucherPrinting {
 public:
  explicit VoucherPrinting(common::ControlContext& ctx) : ctx_(ctx) {}

  int32_t printVoucher(const std::string& certID, const std::string& admivCode, int32_t year, const std::string& vtCode,
                       int32_t defaultPage, const std::string& voucherNo);
  // printVoucher after a new data object of the display report.
  int32_t PrintAllVoucher(const std::string& certID, const std::string& rgCode, int32_t setYear,
                          const std::string& voucherType, int32_t defaultPage, const std::string& voucherNo);
  // The ply with the held voucher's data in the modal preview. Always 0; a failure shows its
  // message. Replaces voucherData.
  int32_t PrintPreview(const std::string& certID, const std::string& rgCode, int32_t setYear,
                       const std::string& voucherType, int32_t pageNo, const std::string& voucherNo);
  // Entry `voucherIndex` of voucherDataList with the current voucher's seals, print dialog shown.
  int32_t PrintVoucherByIndex(int32_t voucherIndex, int32_t pageNo);
  // Entries beginIndex..endIndex as one job (none when endIndex < beginIndex).
  int32_t PrintVoucherByIndexRange(int32_t beginIndex, int32_t endIndex, int32_t pageNo);

  // The voucher data document of a voucher, fetched with lookVoucherByNo.
  std::string getVoucherData(const std::string& certID, const std::string& rgcode, int32_t year,
                             const std::string& vtcode, const std::string& voucherNo);
  // The seal entries ("number,base64 picture") of a held voucher; replaces stampNoList, gifList
  // and voucherDataList with empty lists. A voucher that is not held or cannot be read shows the
  // error and answers the entries read so far.
  std::unique_ptr<common::StringList> getImageAndStampNo(const std::string& voucherNo);
  // The print report's print-aborted handler: shows kPrintCancelledMessage.
  void printAbort();

 private:
  common::Report& print_report(std::shared_ptr<bool> aborted = nullptr);
  void place_entry(common::Report& report, const std::string& entry);
  void print_failed(common::Report* report, const std::exception& e);

  common::ControlContext& ctx_;
};

}  // namespace vellum::printing
