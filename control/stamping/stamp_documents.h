#pragma once
// Stamping vouchers into voucher-result documents, and the seal pairs of a held voucher.
//
// GetVoucherStamp stamps every "VoucherBody" of a MOF batch, in order, asking the provider for
// each, and answers the voucher-result document ("SignStamp", No = seal number, SN = seal
// identifier) of the last one; getVoucherStampXml stamps one voucher text with the "ZK"
// provider. Both raise platform::Error for an unreadable descriptor or batch, a count that is
// no integer, a count beyond the bodies, and when nothing was stamped (count 0 or less).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vellum::stamping {

// What stamping asks of the control.
struct StampingCalls {
  std::function<std::string()> stamp_provider;         // connectStampServer ("ZK", "QM", ...)
  std::function<std::string()> stamp_service_address;  // getEStampServiceURL
  // The signed seal text of a voucher text with a seal identifier at a seal-service address.
  std::function<std::string(const std::string& data, const std::string& seal_id, const std::string& address)> stamp_zk;
  std::function<std::string(const std::string& data, const std::string& seal_id, const std::string& address)> stamp_mv;
};

std::string GetVoucherStamp(const StampingCalls& calls, const std::string& EstampUrls, const std::string& admDivCode,
                            int32_t stYear, const std::string& vtCode, const std::string& stamp,
                            const std::string& voucherXml);

// `voucher_no` goes into the single-voucher document (the control has no number for a bare
// voucher text; see the control's README).
std::string getVoucherStampXml(const StampingCalls& calls, const std::string& admDivCode, int32_t stYear,
                               const std::string& vtCode, const std::string& stamp, const std::string& voucherXml,
                               const std::string& voucher_no);

}  // namespace vellum::stamping
