/*
 * Turns the service's voucher-and-signatures answer into the held-voucher document, wraps a
 * page-supplied voucher text in that same held form, and flattens a voucher document into the
 * report's data records. The reader walks each body in order. It hands the voucher text, each seal
 * and each signature to the caller's VoucherReaderCalls, and copies what comes back into a new MOF
 * document. Each function builds a fresh document and returns it through as_text.
 */
#include "control/common/voucher_documents.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::common {

namespace {

// Documents built by the control are written in GBK; the text form is those bytes read as GBK.
std::string as_text(const platform::XmlDocument& doc) { return platform::gbk_to_utf8(doc.to_gbk_bytes()); }

}  // namespace

std::string read_voucher_and_sign(std::string_view voucher_byte_text, const VoucherReaderCalls& calls) {
  platform::XmlDocument source = platform::XmlDocument::parse_bytes(platform::string_to_stream(voucher_byte_text));
  platform::XmlDocument held = platform::XmlDocument::create("MOF");
  xmlNodePtr root = source.root();
  // Any rejection returns an empty string even when earlier bodies were already copied into held,
  // because held is only serialised at the very end.
  if (!root || platform::name_of(root) != "MOF") return {};
  xmlNodePtr cancel = platform::first_child(root, "Is_Cancel");
  if (!cancel) return {};
  // Only the presence of text is tested; the message is shown and reading carries on.
  if (platform::text_of(cancel)) calls.show_message(kCancelledVoucherMessage);

  const std::vector<xmlNodePtr> children = platform::element_children(root);
  std::string picture;  // kept from seal to seal when a provider gives none
  // Starts at 1, so the first element child is skipped whatever it is, and every later child is
  // read as a body regardless of its name.
  for (size_t i = 1; i < children.size(); ++i) {
    // The output body is added before the input body is checked, so a body lacking Voucher still
    // leaves an empty VoucherBody behind the early return.
    xmlNodePtr out = platform::add_child(held.root(), "VoucherBody");
    xmlNodePtr body = children[i];
    xmlNodePtr voucher = platform::first_child(body, "Voucher");
    if (!voucher) return {};
    const std::string voucher_text = platform::text_of(voucher).value_or("");
    // The control is told the text before any of its seals are verified, so it knows which voucher
    // the seals belong to.
    calls.voucher_text(voucher_text);
    platform::add_child(out, "signNO", std::string_view(platform::attribute(voucher, "signNO").value_or("")));
    platform::add_child(out, "Voucher", std::string_view(voucher_text));

    xmlNodePtr seals = platform::first_child(body, "SignStampList");
    if (!seals) return {};
    for (xmlNodePtr seal : platform::element_children(seals)) {
      platform::add_child(out, "StampNo", std::string_view(platform::attribute(seal, "No").value_or("")));
      const std::string provider = calls.stamp_provider();
      // The picture is not reset per seal. For example, a ZK seal giving picture A followed by a
      // seal whose provider answers anything else also gets A as its Stamp. An empty answer from a
      // verifier clears it, so such a following seal shows the message instead.
      if (provider == "ZK") {
        picture = calls.verify_zk(voucher_text, platform::text_of(seal).value_or(""));
      } else if (provider == "QM") {
        picture = calls.verify_mv(voucher_text, platform::text_of(seal).value_or(""));
      }
      if (!picture.empty()) {
        platform::add_child(out, "Stamp", std::string_view(picture));
      } else {
        calls.show_message(kNoSealPictureMessage);
      }
    }

    xmlNodePtr signatures = platform::first_child(body, "SignatureList");
    if (!signatures) return {};
    for (xmlNodePtr signature : platform::element_children(signatures)) {
      const std::string text = platform::text_of(signature).value_or("");
      // The verifier's outcome does not affect the copy; every signature is added as read.
      calls.verify_signature(text);
      platform::add_child(out, "Sign", std::string_view(text));
    }
  }
  return as_text(held);
}

std::string held_voucher_from_text(std::string_view voucher_text) {
  platform::XmlDocument held = platform::XmlDocument::create("MOF");
  xmlNodePtr body = platform::add_child(held.root(), "VoucherBody");
  platform::add_child(body, "signNO", std::string_view("1"));
  platform::add_child(body, "Voucher", voucher_text);
  return as_text(held);
}

// The input is parsed as text, unlike the reader's byte text.
std::string getVoucher3Data(std::string_view voucherDataXml) {
  platform::XmlDocument voucher = platform::XmlDocument::parse_text(voucherDataXml);
  platform::XmlDocument data = platform::XmlDocument::create("Root");
  xmlNodePtr root = voucher.root();
  if (!root || platform::name_of(root) != "Voucher") return {};
  const std::vector<xmlNodePtr> fields = platform::element_children(root);
  xmlNodePtr details = platform::first_child(root, "DetailList");

  if (!details) {
    xmlNodePtr body = platform::add_child(data.root(), "Body");
    // value_or("") here gives an element with no text an empty value, where the detail path below
    // uses "无".
    for (xmlNodePtr field : fields) {
      platform::add_child(body, "m_" + platform::name_of(field),
                          platform::text_of(field).value_or(""));
    }
    return as_text(data);
  }

  // Header values are read once: reading an empty element gives it an empty text node, and
  // every record must show the same "无" for it, not only the first.
  std::vector<std::pair<std::string, std::string>> header;
  const std::vector<xmlNodePtr> records = platform::element_children(details);
  // With no records, no header is built and the result is an empty Root.
  if (!records.empty()) {
    // The last root child is left out as the DetailList. With fields [A, B, DetailList], each
    // record gets m_A and m_B.
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
      header.emplace_back("m_" + platform::name_of(fields[i]), platform::text_of(fields[i]).value_or("无"));
    }
  }
  for (xmlNodePtr record : records) {
    xmlNodePtr body = platform::add_child(data.root(), "Body");
    for (const auto& [name, value] : header) platform::add_child(body, name, std::string_view(value));
    for (xmlNodePtr item : platform::element_children(record)) {
      // Detail fields keep their own names, without the "m_" prefix.
      platform::add_child(body, platform::name_of(item), platform::text_of(item).value_or("无"));
    }
  }
  return as_text(data);
}

}  // namespace vellum::common
