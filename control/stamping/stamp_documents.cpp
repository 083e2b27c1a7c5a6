/*
 * Builds voucher-result documents from stamped vouchers. GetVoucherStamp parses a MOF batch and
 * walks its element children, from the second on, as many times as VoucherCount says. It stamps
 * each voucher's text through the provider the calls report, keeping only the seal and
 * single-voucher document of the last one. getVoucherStampXml stamps one text with stamp_zk. Both
 * hand their final pair to result_document, which rejects an empty single-voucher document.
 */
#include "control/stamping/stamp_documents.h"

#include "control/common/voucher_result.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/xml/xml.h"

namespace vellum::stamping {

namespace {

constexpr const char* kSealKind = "SignStamp";

// With nothing stamped there is no single-voucher document to build the answer from.
std::string result_document(const std::string& single, const common::DescriptorPieces& descriptor,
                            const std::string& seal) {
  if (single.empty()) {
    throw platform::Error(platform::ErrorKind::Format, "the MOF batch holds no voucher to stamp: Document is empty");
  }
  return common::getVoucherResultXml(single, kSealKind, descriptor.number, descriptor.identifier, seal);
}

}  // namespace

std::string GetVoucherStamp(const StampingCalls& calls, const std::string& EstampUrls, const std::string& admDivCode,
                            int32_t stYear, const std::string& vtCode, const std::string& stamp,
                            const std::string& voucherXml) {
  // Empty input answers "" without calling any provider.
  if (voucherXml.empty() || stamp.empty()) return {};
  // The returned address is discarded; each voucher is stamped at EstampUrls instead.
  calls.stamp_service_address();  // asked once per batch; the stamping uses EstampUrls
  const common::DescriptorPieces descriptor = common::split_descriptor(stamp, "stamp");

  // The batch is parsed as GBK whatever it declares: its text reaches us as Unicode.
  platform::XmlDocument batch = platform::XmlDocument::parse_text(voucherXml);
  xmlNodePtr root = batch.root();
  // A root other than MOF, a missing VoucherCount, or a child that is not VoucherBody answers ""
  // rather than raising.
  if (!root || platform::name_of(root) != "MOF") return {};
  xmlNodePtr count_node = platform::first_child(root, "VoucherCount");
  if (!count_node) return {};
  const int32_t count = common::parse_voucher_count(platform::text_of(count_node).value_or(""));

  const std::vector<xmlNodePtr> children = platform::element_children(root);
  std::string single;
  std::string seal;
  // Index 0 of the children is skipped, so count 2 reads children 1 and 2. With three children,
  // count 3 reaches index 3 and raises "counts 3 vouchers but holds 2". A count of 0 or less skips
  // the loop, and result_document then raises.
  for (int32_t i = 1; i <= count; ++i) {
    if (static_cast<size_t>(i) >= children.size()) {
      throw platform::Error(platform::ErrorKind::Format, "the MOF batch counts " + std::to_string(count) +
                                                             " vouchers but holds " +
                                                             std::to_string(children.size() - 1));
    }
    xmlNodePtr body = children[static_cast<size_t>(i)];
    if (platform::name_of(body) != "VoucherBody") return {};
    const std::string voucher_no = platform::attribute(body, "VoucherNo").value_or("");
    xmlNodePtr voucher = platform::first_child(body, "Voucher");
    const std::string text = voucher ? platform::text_of(voucher).value_or("") : std::string();
    // The provider is asked again for every voucher. A code other than ZK or QM leaves `seal` as
    // it was.
    const std::string provider = calls.stamp_provider();
    if (provider == "ZK") {
      seal = calls.stamp_zk(text, descriptor.identifier, EstampUrls);
    } else if (provider == "QM") {
      seal = calls.stamp_mv(text, descriptor.identifier, EstampUrls);
    }
    single = common::getVoucherXml(text, admDivCode, stYear, vtCode, voucher_no);
  }
  return result_document(single, descriptor, seal);
}

std::string getVoucherStampXml(const StampingCalls& calls, const std::string& admDivCode, int32_t stYear,
                               const std::string& vtCode, const std::string& stamp, const std::string& voucherXml,
                               const std::string& voucher_no) {
  if (stamp.empty() || voucherXml.empty()) return {};
  const std::string address = calls.stamp_service_address();
  const common::DescriptorPieces descriptor = common::split_descriptor(stamp, "stamp");
  // stamp_zk is used whatever provider the service would name.
  const std::string seal = calls.stamp_zk(voucherXml, descriptor.identifier, address);
  const std::string single = common::getVoucherXml(voucherXml, admDivCode, stYear, vtCode, voucher_no);
  return result_document(single, descriptor, seal);
}

}  // namespace vellum::stamping
