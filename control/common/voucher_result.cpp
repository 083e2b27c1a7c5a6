/*
 * Builds the single-voucher MOF document the page signs, adds a new signature or seal to such a
 * document, and reads stamp descriptors and voucher counts. getVoucherResultXml reparses a
 * document shaped like getVoucherXml's output and gives it two empty lists. The list named by
 * signType then receives the new item, and the result is written to the diagnostic copy before it
 * is returned. split_descriptor builds on readStampXml, splitting its "No,text" line into number
 * and identifier.
 */
#include "control/common/voucher_result.h"

#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::common {

namespace {

// Reads the libxml2 node name directly; node must not be null.
std::string element_name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

// A machine without drive D: keeps no diagnostic copy: the copy only helps whoever looks at the
// machine later, and failing the signing or stamping the page asked for would lose its result.
// A drive that is present but cannot take the file is still an error.
void write_diagnostic_copy(const std::string& bytes) {
  if (!platform::machine().drives.contains('d')) return;
  try {
    platform::write_file_atomically(platform::resolve_windows_path(kVoucherResultCopy), bytes);
  } catch (const platform::Error& e) {
    throw platform::Error(platform::ErrorKind::System,
                          std::string("cannot write ") + kVoucherResultCopy + " (" + e.what() + ")");
  }
}

}  // namespace

std::string getVoucherXml(std::string_view voucherXml, std::string_view, int32_t, std::string_view,
                          std::string_view VoucherNo) {
  platform::XmlDocument doc = platform::XmlDocument::create("MOF");
  platform::add_child(doc.root(), "VoucherCount", std::string_view("1"));
  xmlNodePtr body = platform::add_child(doc.root(), "VoucherBody");
  platform::set_attribute(body, "VoucherNo", VoucherNo);
  platform::add_child(body, "Voucher", voucherXml);
  // Returned as byte text of the GBK bytes, whereas getVoucherResultXml converts its bytes to
  // UTF-8 text.
  return platform::stream_to_string(doc.to_gbk_bytes());
}

std::string getVoucherResultXml(std::string_view voucherXml, std::string_view signType, std::string_view No,
                                std::string_view SN, std::string_view Stamp) {
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::string_to_stream(voucherXml));
  xmlNodePtr root = doc.root();
  if (!root || element_name(root) != "MOF") return {};
  xmlNodePtr body = platform::first_child(root, "VoucherBody");
  if (!body) return {};
  // Both lists are added on every call, before signType is checked; an early return discards the
  // document anyway.
  platform::add_child(body, "SignatureList");
  platform::add_child(body, "SignStampList");
  if (signType.empty()) return {};
  // For example, signType "SignStamp" finds "SignStampList" and gets <SignStamp No
  // SN>Stamp</SignStamp>, while "Sign" finds no "SignList" and returns empty.
  xmlNodePtr list = platform::first_child(body, std::string(signType) + "List");
  if (!list) return {};
  xmlNodePtr item = platform::add_child(list, signType, Stamp);
  platform::set_attribute(item, "No", No);
  platform::set_attribute(item, "SN", SN);

  std::string gbk = doc.to_gbk_bytes();
  // The copy is written before returning, so a failing write raises and the caller never receives
  // the built result.
  write_diagnostic_copy(gbk);
  return platform::gbk_to_utf8(gbk);
}

std::string readStampXml(std::string_view stampXml) {
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::string_to_stream(stampXml));
  xmlNodePtr root = doc.root();
  if (!root || element_name(root) != "Root") return {};
  std::vector<xmlNodePtr> children = platform::element_children(root);
  if (children.empty() || element_name(children.front()) != "Stamp") return {};
  xmlNodePtr stamp = children.front();
  // A missing No attribute still yields a leading comma, as in ",identifier".
  return platform::attribute(stamp, "No").value_or("") + "," + platform::text_of(stamp).value_or("");
}

DescriptorPieces split_descriptor(std::string_view descriptor, std::string_view kind) {
  const std::string text = readStampXml(descriptor);
  std::vector<std::string> pieces;
  std::string piece;
  // The appended comma flushes the last piece. "001,ABC" gives ["001","ABC"]; ",ABC" gives only
  // ["ABC"] and raises below; pieces past the second are ignored.
  for (char c : text + ",") {
    if (c == ',' || c == '\r' || c == '\n') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (pieces.size() < 2) {
    throw platform::Error(platform::ErrorKind::Format,
                          "the " + std::string(kind) + " descriptor names no number and " + std::string(kind) +
                              " identifier");
  }
  return {pieces[0], pieces[1]};
}

int32_t parse_voucher_count(const std::string& text) {
  std::string trimmed = text;
  // For an all-blank text, find_first_not_of gives npos, so erase clears the whole string and the
  // empty check below raises.
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
  size_t used = 0;
  long long value = 0;
  try {
    // stoll throws on text with no digits or beyond long long. Setting used to 0 turns that into
    // the format error below.
    value = std::stoll(trimmed, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  // A trailing non-digit fails the length test. For example, " 12x " trims to "12x", stoll uses 2
  // of 3 characters, and the call raises.
  if (trimmed.empty() || used != trimmed.size() || value < INT32_MIN || value > INT32_MAX) {
    throw platform::Error(platform::ErrorKind::Format, "'" + text + "' is not a valid integer value");
  }
  return static_cast<int32_t>(value);
}

}  // namespace vellum::common
