/*
 * Connects the control's stamping calls to the stamping helpers. stampMV runs the seal library
 * under the cached PIN, and stampZK and verifyStampZK go to the held ZkProvider. The two document
 * builders receive a StampingCalls bundle: its provider and address queries go to
 * SealVerification, and its stamp callbacks come back into stampMV and stampZK. Held-voucher seal
 * entries are read from the shared context.
 */
#include "control/stamping/voucher_stamping.h"

#include "control/common/messages.h"
#include "control/common/seal_entries.h"
#include "control/stamping/seal_library_stamping.h"
#include "control/stamping/stamp_documents.h"

namespace vellum::stamping {

namespace {

// The lambdas hold references to `stamping` and `seals`, so the bundle must not outlive them; each
// builder call makes a fresh one and uses it only during that call. The stamp callbacks pass an
// empty certificate-verify argument, which stampMV and stampZK ignore.
StampingCalls stamping_calls(VoucherStamping& stamping, SealVerification& seals) {
  StampingCalls calls;
  calls.stamp_provider = [&seals] { return seals.connectStampServer(); };
  calls.stamp_service_address = [&seals] { return seals.getEStampServiceURL(); };
  calls.stamp_zk = [&stamping](const std::string& data, const std::string& id, const std::string& address) {
    return stamping.stampZK(data, id, address, "");
  };
  calls.stamp_mv = [&stamping](const std::string& data, const std::string& id, const std::string& address) {
    return stamping.stampMV(data, id, address, "");
  };
  return calls;
}

}  // namespace

std::string VoucherStamping::stampMV(const std::string& pucData, const std::string& pcStampID,
                                     const std::string& pcStampVerify, const std::string& /*pcCertVerify*/) {
  // The guard lives until the return, so the PIN it is given covers just this one library call.
  const ScopedSealPin pin(ctx_.certificates.inputPin);
  return stamping::stampMV(pucData, pcStampID, pcStampVerify);
}

std::string VoucherStamping::stampZK(const std::string& pucData, const std::string& pcStampID,
                                     const std::string& pcStampVerify, const std::string& /*pcCertVerify*/) {
  return zk_.stampZK(pucData, pcStampID, pcStampVerify);
}

std::string VoucherStamping::verifyStampZK(const std::string& pucData, const std::string& pucSign) {
  // The address is asked of SealVerification only through this callback, so a failure of that
  // query surfaces from inside ZkProvider::verifyStampZK.
  return zk_.verifyStampZK(pucData, pucSign, [this] { return seals_.getEStampServiceURL(); });
}

std::string VoucherStamping::GetVoucherStamp(const std::string& /*certID*/, const std::string& admDivCode,
                                             int32_t stYear, const std::string& vtCode, const std::string& stamp,
                                             const std::string& voucherXml) {
  // certID is not used; the seal-service addresses come from seals_.EstampUrls.
  return stamping::GetVoucherStamp(stamping_calls(*this, seals_), seals_.EstampUrls, admDivCode, stYear, vtCode, stamp,
                                   voucherXml);
}

std::string VoucherStamping::getVoucherStampXml(const std::string& /*certID*/, const std::string& admDivCode,
                                                int32_t stYear, const std::string& vtCode, const std::string& stamp,
                                                const std::string& voucherXml) {
  return stamping::getVoucherStampXml(stamping_calls(*this, seals_), admDivCode, stYear, vtCode, stamp, voucherXml, "");
}

std::vector<std::string> VoucherStamping::getImageAndStampNo(const std::string& voucherNo) {
  return common::held_voucher_seal_entries(ctx_.vouchers, voucherNo);
}

}  // namespace vellum::stamping
