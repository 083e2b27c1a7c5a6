#pragma once
// The seal entries of a held voucher (what printing puts on it and the page asks for): "seal number,base64 picture" for every
// "Stamp" of the held-voucher document, paired with the latest "StampNo" before it in the same
// voucher body (an empty number before the first).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellum::common {

struct VoucherListState;

// The diagnostic copy of the document read, replaced on every read.
inline constexpr const char* kSealInfoCopy = "d:/stampInfoMesg.txt";

// Appends the entries of `held_document` (text of a GBK-declared held-voucher document) to
// `entries`, in document order; a root other than "MOF" gives none. Before reading, the
// document is written to kSealInfoCopy: on a machine without drive D: no copy is kept; when the
// drive cannot take the file, `copy_failed` is told why and the entries are still read (a
// diagnostic copy never costs a printed voucher its seals). Throws platform::Error (or
// XmlParseError) when the document cannot be parsed; entries appended before stay.
void read_seal_entries(std::string_view held_document, std::vector<std::string>& entries,
                       const std::function<void(const std::string& why)>& copy_failed);

// An entry split at its first comma: the seal number before it, the picture after it. The
// picture keeps its line breaks (base64 text the control writes breaks its lines every 76
// characters; the decoder skips them), so splitting it at line breaks, as the list rule for
// voucher numbers does, would cut every real seal picture to its first line.
struct SealEntry {
  std::string number;
  std::string picture;
};
// Throws platform::Error(Argument) "List index out of bounds (1)" for an entry without a comma.
SealEntry split_seal_entry(std::string_view entry);

// The seal entries of held voucher `voucherNo` (numbers compared without regard to case), as
// printing and the page's getImageAndStampNo read them: stampNoList, gifList and voucherDataList
// are replaced by empty lists first; a voucher not held, an unreadable document or a diagnostic
// copy that cannot be written is shown as a message (the first two answer no entries).
std::vector<std::string> held_voucher_seal_entries(VoucherListState& vouchers, const std::string& voucherNo);

}  // namespace vellum::common
