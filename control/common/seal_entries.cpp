/*
 * Extracts seal entries from a held voucher's document. held_voucher_seal_entries resets the seal
 * lists, finds the voucher's body by its number and passes it to read_seal_entries. That function
 * reparses the body as GBK, writes a diagnostic copy and pairs each Stamp with its body's latest
 * StampNo. Errors reach the user as message boxes.
 */
#include "control/common/seal_entries.h"

#include "control/common/control_context.h"
#include "control/common/list_index.h"
#include "control/common/messages.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/xml/xml.h"

namespace vellum::common {

namespace {

// Writes the diagnostic copy; the reason it could not, or empty.
std::string write_copy(const std::string& bytes) {
  // Without drive D: there is no copy and no reason, so copy_failed is not called.
  if (!platform::machine().drives.contains('d')) return {};
  std::filesystem::path path;
  try {
    path = platform::resolve_windows_path(kSealInfoCopy);
  } catch (const std::exception& e) {
    return e.what();
  }
  try {
    platform::write_file_atomically(path, bytes);
  } catch (const platform::Error& e) {
    return std::string("cannot write ") + kSealInfoCopy + " (" + e.what() + ")";
  }
  return {};
}

}  // namespace

void read_seal_entries(std::string_view held_document, std::vector<std::string>& entries,
                       const std::function<void(const std::string& why)>& copy_failed) {
  // Held documents are GBK-declared text; their GBK bytes keep every character.
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::utf8_to_gbk(std::string(held_document)));
  // The copy is the reparsed document's GBK bytes, not the caller's UTF-8 text.
  if (std::string why = write_copy(doc.to_gbk_bytes()); !why.empty() && copy_failed) copy_failed(why);
  xmlNodePtr root = doc.root();
  if (!root || platform::name_of(root) != "MOF") return;
  for (xmlNodePtr body : platform::element_children(root)) {
    // A body without a StampNo child is skipped whole, even if it holds Stamp elements.
    if (!platform::first_child(body, "StampNo")) continue;
    // The number starts empty for each body, so a Stamp before the body's first StampNo gives
    // ",<picture>".
    std::string number;
    for (xmlNodePtr child : platform::element_children(body)) {
      const std::string name = platform::name_of(child);
      if (name == "StampNo") number = platform::text_of(child).value_or("");
      else if (name == "Stamp") entries.push_back(number + "," + platform::text_of(child).value_or(""));
    }
  }
}

SealEntry split_seal_entry(std::string_view entry) {
  const size_t comma = entry.find(',');
  if (comma == std::string_view::npos) throw platform::Error(platform::ErrorKind::Argument, list_index_message(1));
  return SealEntry{std::string(entry.substr(0, comma)), std::string(entry.substr(comma + 1))};
}

std::vector<std::string> held_voucher_seal_entries(VoucherListState& v, const std::string& voucherNo) {
  // The lists are replaced before the lookup, so even when it fails callers never see the previous
  // voucher's lists.
  v.stampNoList = std::make_unique<StringList>();
  v.gifList = std::make_unique<StringList>();
  v.voucherDataList = std::make_unique<StringList>();
  std::vector<std::string> entries;
  try {
    const StringList none;
    // A missing list reads as empty, so the index is -1 and list_at raises, which the catch shows
    // as a message.
    const std::string& held =
        list_at(v.xmlBodyList ? *v.xmlBodyList : none, held_voucher_index(v.voucherNoList ? *v.voucherNoList : none, voucherNo));
    read_seal_entries(held, entries, [](const std::string& why) { show_message(why); });
  } catch (const std::exception& e) {
    show_message(e.what());
  }
  return entries;
}

}  // namespace vellum::common
