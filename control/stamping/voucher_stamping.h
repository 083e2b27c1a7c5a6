#pragma once
// Stamping of the control: the seal library ("QM", stampMV) and the EStamp component ("ZK",
// stampZK / verifyStampZK on the hidden EStamp form), MOF batches and single voucher texts
// stamped into voucher-result documents, and the seal pairs of a held voucher for printing.
// The seal-service address and the provider query are SealVerification's.

#include <cstdint>
#include <string>
#include <vector>

#include "control/common/control_context.h"
#include "control/stamping/seal_verification.h"
#include "control/stamping/zk_provider.h"

namespace vellum::stamping {

class VoucherStamping {
 public:
  VoucherStamping(common::ControlContext& ctx, SealVerification& seals) : ctx_(ctx), seals_(seals) {}
  VoucherStamping(const VoucherStamping&) = delete;
  VoucherStamping& operator=(const VoucherStamping&) = delete;

  // Base64 of the signed seal of `pucData` with the seal `pcStampID` on the key, the library
  // given the seal-service address `pcStampVerify`; "" after "签章失败" + code. The seal
  // library's PIN question is answered with the PIN verifyPinMa cached, when there is one.
  std::string stampMV(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify,
                      const std::string& pcCertVerify);
  std::string stampZK(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify,
                      const std::string& pcCertVerify);
  std::string verifyStampZK(const std::string& pucData, const std::string& pucSign);

  // The voucher-result document of the last voucher of a MOF batch, every voucher stamped in
  // order with the provider the service names for it, at EstampUrls. See stamp_documents.h.
  std::string GetVoucherStamp(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                              const std::string& vtCode, const std::string& stamp, const std::string& voucherXml);
  // The voucher-result document of one voucher text stamped by the EStamp component at the
  // address the service names. Its "VoucherNo" is empty: a bare voucher text carries no number.
  std::string getVoucherStampXml(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const std::string& stamp, const std::string& voucherXml);

  // The "stamp number,base64 picture" entries of a held voucher (common/seal_entries.h).
  std::vector<std::string> getImageAndStampNo(const std::string& voucherNo);

  const ZkProvider& zk() const { return zk_; }

 private:
  common::ControlContext& ctx_;
  SealVerification& seals_;
  ZkProvider zk_;
};

}  // namespace vellum::stamping
