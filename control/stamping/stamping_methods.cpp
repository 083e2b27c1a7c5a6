// The stamping methods of TVellum: the seal library ("QM") and EStamp ("ZK") providers, MOF
// batches and single vouchers stamped into voucher-result documents, and the seal pairs of a
// held voucher for printing.

#include <fstream>

#include "control/documents/list_index.h"
#include "control/host/messages.h"
#include "control/host/tvellum.h"
#include "control/stamping/seal_library_stamping.h"
#include "control/stamping/voucher_stamping.h"
#include "platform/base/error.h"
#include "platform/paths/paths.h"

namespace vellum::host {

namespace {

// Where getImageAndStampNo leaves a copy of the held voucher it read.
constexpr const char* kStampInfoCopy = "d:/stampInfoMesg.txt";

// Adapts TVellum's methods to StampingCalls. Each lambda captures `o` by reference, so the result
// must not outlive `o`. Both stamp calls pass an empty certificate-verify text.
stamping::StampingCalls stamping_calls(TVellum& o) {
  stamping::StampingCalls calls;
  calls.stamp_provider = [&o] { return o.connectStampServer(); };
  calls.stamp_service_address = [&o] { return o.getEStampServiceURL(); };
  calls.stamp_zk = [&o](const std::string& data, const std::string& id, const std::string& address) {
    return o.stampZK(data, id, address, "");
  };
  calls.stamp_mv = [&o](const std::string& data, const std::string& id, const std::string& address) {
    return o.stampMV(data, id, address, "");
  };
  return calls;
}

// Writes the GBK bytes to the Windows-style path as resolved for this platform, replacing any
// earlier copy. A failure to open, write or flush raises a System error.
void write_stamp_info_copy(const std::string& gbk) {
  const std::filesystem::path path = platform::resolve_windows_path(kStampInfoCopy);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(gbk.data(), static_cast<std::streamsize>(gbk.size())) || !out.flush()) {
    throw platform::Error(platform::ErrorKind::System, std::string("Cannot create file \"") + kStampInfoCopy + "\"");
  }
}

}  // namespace

std::string TVellum::stampMV(const std::string& pucData, const std::string& pcStampID,
                             const std::string& pcStampVerify, const std::string& /*pcCertVerify*/) {
  // Publishes the control's input PIN to the seal library's PIN callback for exactly this
  // stamping. The previous PIN is restored when `pin` goes out of scope.
  const stamping::ScopedSealPin pin(certificates.inputPin);
  return stamping::stampMV(pucData, pcStampID, pcStampVerify);
}

std::string TVellum::stampZK(const std::string& pucData, const std::string& pcStampID,
                             const std::string& pcStampVerify, const std::string& /*pcCertVerify*/) {
  return zk.stampZK(pucData, pcStampID, pcStampVerify);
}

std::string TVellum::verifyStampZK(const std::string& pucData, const std::string& pucSign) {
  // The address is passed as a callback, so whether and when the service is asked for it is left
  // to zk.
  return zk.verifyStampZK(pucData, pucSign, [this] { return getEStampServiceURL(); });
}

std::string TVellum::GetVoucherStamp(const std::string& /*certID*/, const std::string& admDivCode, int32_t stYear,
                                     const std::string& vtCode, const std::string& stamp,
                                     const std::string& voucherXml) {
  // The batch is stamped at the address held in EstampUrls; the certificate id is ignored.
  return stamping::GetVoucherStamp(stamping_calls(*this), EstampUrls, admDivCode, stYear, vtCode, stamp, voucherXml);
}

std::string TVellum::getVoucherStampXml(const std::string& /*certID*/, const std::string& admDivCode, int32_t stYear,
                                        const std::string& vtCode, const std::string& stamp,
                                        const std::string& voucherXml) {
  // No operation of the control fills voucherNos; without a number the attribute stays empty.
  const std::string voucher_no = voucherNos.empty() ? std::string() : voucherNos.front();
  return stamping::getVoucherStampXml(stamping_calls(*this), admDivCode, stYear, vtCode, stamp, voucherXml,
                                      voucher_no);
}

std::vector<std::string> TVellum::getImageAndStampNo(const std::string& voucherNo) {
  // The three lists are replaced with new empty ones on every call, before any lookup that could
  // fail.
  stampNoList = std::make_unique<StringList>();
  gifList = std::make_unique<StringList>();
  voucherDataList = std::make_unique<StringList>();
  std::vector<std::string> pairs;
  try {
    const StringList empty;
    // A missing voucherNoList or xmlBodyList is read as an empty list, so the lookup runs instead
    // of dereferencing null.
    const int64_t k = documents::held_voucher_index(voucherNoList ? *voucherNoList : empty, voucherNo);
    const std::string& held = documents::list_at(xmlBodyList ? *xmlBodyList : empty, k);
    pairs = stamping::stamp_pairs(held, write_stamp_info_copy);
  } catch (const std::exception& e) {
    // Any std::exception from the lookup, the pairing or the copy write is shown as a message, and
    // the empty `pairs` is returned.
    show_message(e.what());
  }
  return pairs;
}

}  // namespace vellum::host
