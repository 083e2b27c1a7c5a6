#pragma once
// Builders of the documents that carry a new signature or seal back to the page, and the reader
// of the stamp (or certificate) descriptor.
//
// Single-voucher MOF document:
//   <MOF><VoucherCount>1</VoucherCount><VoucherBody VoucherNo="..."><Voucher>text</Voucher>
//   </VoucherBody></MOF>
// Voucher-result document: the same, whose VoucherBody has after "Voucher" an empty
// "SignatureList" and an empty "SignStampList"; the list named <kind>List holds one element
// <kind No="..." SN="...">value</kind> (kind "Signature" or "SignStamp").
// Stamp descriptor: <Root><Stamp No="...">identifier</Stamp></Root>.
//
// Byte text is a UTF-8 string whose characters each stand for one byte (platform/text).

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::common {

// The single-voucher MOF document for `voucherXml` (the voucher text) and `VoucherNo`,
// serialised in GBK (declared "GBK"), returned as byte text of those bytes. AdmDivCode, StYear
// and VtCode are accepted and not used.
std::string getVoucherXml(std::string_view voucherXml, std::string_view AdmDivCode, int32_t StYear,
                          std::string_view VtCode, std::string_view VoucherNo);

// The voucher-result document made from a single-voucher MOF document given as byte text,
// as text (its GBK serialisation read in the ANSI code page). Empty when the root is not "MOF",
// there is no "VoucherBody", `signType` is empty or names no list of the body. Before returning
// it writes the document to the diagnostic copy "d:\voucher_stamp.txt" (replaced every call);
// a machine without drive D: keeps no copy. Raises platform::Error when the document cannot be
// parsed or drive D: is present and the copy cannot be written there.
std::string getVoucherResultXml(std::string_view voucherXml, std::string_view signType, std::string_view No,
                                std::string_view SN, std::string_view Stamp);

// The descriptor's "Stamp" attribute "No", a comma and the element's text; empty when the root
// is not "Root" or its first child is not "Stamp". The descriptor is byte text. Raises when it
// cannot be parsed.
std::string readStampXml(std::string_view stampXml);

// A stamp or certificate descriptor read with readStampXml and split at commas, CR and LF,
// empty pieces dropped: element 0 is the number, element 1 the seal or certificate identifier.
// Raises platform::Error(Format) when there are fewer than two pieces (`kind` names the
// descriptor in the message: "stamp", "certificate"), and as readStampXml.
struct DescriptorPieces {
  std::string number;
  std::string identifier;
};
DescriptorPieces split_descriptor(std::string_view descriptor, std::string_view kind);

// The integer of a MOF batch's "VoucherCount" text (blanks around it allowed); raises
// platform::Error(Format) "'<text>' is not a valid integer value" for anything else.
int32_t parse_voucher_count(const std::string& text);

// Where getVoucherResultXml leaves its diagnostic copy (a path on drive D:).
inline constexpr const char* kVoucherResultCopy = "d:\\voucher_stamp.txt";

}  // namespace vellum::common
