#pragma once
// The voucher list of the control: initialisation with a template, held vouchers, the current
// voucher and ply paging, and the held-voucher readers. The list itself lives in the context
// (ControlContext::vouchers) where every folder may read it; this class is what changes it.
// Seals and signatures of a served voucher are verified through the context's feature calls.

#include <cstdint>
#include <string>
#include <vector>

#include "control/common/control_context.h"

namespace vellum::documents {

class VoucherList {
 public:
  explicit VoucherList(common::ControlContext& ctx) : ctx_(ctx) {}
  VoucherList(const VoucherList&) = delete;
  VoucherList& operator=(const VoucherList&) = delete;

  int32_t Initialize(const std::string& certID, const std::string& rgCode, int32_t setYear,
                     const std::string& voucherType, const std::string& payFlowNo, int32_t operateType,
                     int32_t displayMode, int32_t defaultPage);
  int32_t initializeVellumOcx(const std::string& certID, const std::string& admDivCode, int32_t setYear,
                              const std::string& voucherType, const std::string& reserver1, int32_t displayModel,
                              int32_t paramValue, int32_t dafaultPage);
  int32_t addVoucher(const std::string& voucherNo, const std::string& xmlBody);
  int32_t AddVoucherfromServer(const std::string& voucherNo);
  int32_t addVouchersfromVellum(const std::string& voucherNo);
  int32_t SetCurrentVoucher(const std::string& voucherNo);
  int32_t pageUp();
  int32_t pageDown();
  int32_t GetPageCount() const { return ctx_.vouchers.voucherPageCount; }
  int32_t Refresh(const std::string& voucherNo);

  // The held-voucher document of a voucher-and-signatures document (byte text), verifying
  // each seal through the provider the service names and each signature; sets voucherStr.
  std::string readVoucherAndSignXml(const std::string& voucher);
  // The held-voucher document of a page-supplied voucher text.
  std::string readVoucherFromClient(const std::string& voucher);
  // Fetches the template document of (rgCode, voucherType), keeps its text in voucherModleStr
  // and answers its ply list.
  std::vector<std::string> fetch_ply_list(const std::string& rgCode, const std::string& voucherType);
  // The template text of ply `defaultPage`, fetched afresh.
  std::string getModleDecode(const std::string& rgcode, const std::string& vtcode, int32_t defaultPage);

 private:
  void initialise(const std::string& certID, const std::string& rgCode, int32_t setYear,
                  const std::string& voucherType, int32_t defaultPage);
  void start_new_lists();
  void hold(const std::string& voucherNo);
  void hold_from_server(const std::string& voucherNo);
  void show_current_ply();

  common::ControlContext& ctx_;
};

}  // namespace vellum::documents
