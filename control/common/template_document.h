#pragma once
// The template document the e-voucher service answers for a voucher type, and its plies.
//
// Template document: XML whose root's direct children carry text values: first a value that
// is not a ply, then one value per ply, each the base64 of one report template (GBK text).
// Ply list: the values gathered by ReadXml and split by split_ply_text. Entry 0 is the first
// value; entries 1..m are the plies; ply p (from 0) is entry p + 1.
//
// Splitting rule (separator ';'): CR, LF and the end of the text also separate; a single or
// double quote opens a stretch up to the same quote character in which separators do not
// split (the quotes stay in the item); empty items are dropped. So a value holding ';' or a
// line break takes several entries and shifts the plies after it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml.h"

namespace vellum::common {

// The text of each direct child element whose only content is text (or CDATA), each followed
// by ";"; children holding elements contribute nothing. Empty when `Node` has no children.
// `showmess` is accepted and not used.
std::string ReadXml(xmlNodePtr Node, std::string_view showmess = {});

// The items of `gathered` by the splitting rule above.
std::vector<std::string> split_ply_text(std::string_view gathered);
// The same rule with another separator (printing splits voucher numbers and seal entries at ',').
std::vector<std::string> split_list(std::string_view text, char separator);

// The answer of getVoucherModel (bytes) as the control keeps it in voucherModleStr: byte text,
// with the first "UTF-8" (exact case) replaced by "gbk".
std::string template_document_text(std::string_view answer_bytes);

// The ply list of a template document text (as template_document_text makes it): the bytes of
// the text are parsed with their declared encoding and the root's values gathered and split.
// Raises platform::XmlParseError when the text is not well-formed.
std::vector<std::string> ply_list(std::string_view template_document_text);

// The template text of ply `ply`: entry ply + 1 decoded from base64 (characters outside the
// alphabet skipped) and read as GBK. Raises platform::Error(Argument) "List index out of
// bounds (<ply + 1>)" when the list has no such entry.
std::string decode_ply(const std::vector<std::string>& list, int32_t ply);

}  // namespace vellum::common
