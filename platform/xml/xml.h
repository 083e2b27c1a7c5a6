#pragma once
// XML documents on libxml2: parsing that honours the document's own encoding declaration,
// GBK output with the declaration <?xml version="1.0" encoding="GBK"?>, and the small DOM
// helpers the voucher documents need. Nodes are libxml2's xmlNodePtr; they belong to their
// XmlDocument and live as long as it does. All text in and out of the helpers is UTF-8.
//
// Parsing never prints: libxml2's error output is captured per call and turned into an
// XmlParseError. Entities other than the predefined ones are not expanded, no DTD is loaded
// and no network access happens. Whitespace-only text between elements is dropped (as in a
// DOM that does not preserve white space), so a pretty-printed document has the same element
// children as a compact one; whitespace that is the only content of an element is kept.
//
// Names are compared exactly and case-sensitively against the name as written in the
// document, prefix included ("soapenv:Body").

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace platform {

// A document that is not well-formed. Error::kind() is ErrorKind::Format; kind() here tells a
// mismatched end tag (the start tag "a" closed by "</b>") apart from every other fault, because
// callers report the two differently.
class XmlParseError : public Error {
 public:
  enum class Kind { MismatchedTag, Other };

  XmlParseError(Kind kind, int line, int libxml_code, const std::string& detail);

  Kind kind() const noexcept { return kind_; }
  int line() const noexcept { return line_; }          // 1-based, 0 when unknown
  int libxml_code() const noexcept { return code_; }   // libxml2's xmlParserErrors value
  const std::string& detail() const noexcept { return detail_; }  // libxml2's message

 private:
  Kind kind_;
  int line_;
  int code_;
  std::string detail_;
};

class XmlDocument {
 public:
  // Parses bytes whose encoding is taken from the document's own declaration (UTF-8 when it
  // declares none). "GBK" and the other encodings iconv knows are supported.
  static XmlDocument parse_bytes(std::string_view bytes);
  // Parses UTF-8 text; an encoding named in its declaration is ignored, since the text has
  // already been decoded.
  static XmlDocument parse_text(std::string_view utf8);
  // A new document with version "1.0" and one empty root element.
  static XmlDocument create(std::string_view root_name);

  XmlDocument(XmlDocument&& other) noexcept;
  XmlDocument& operator=(XmlDocument&& other) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  ~XmlDocument();

  // The root element, or nullptr when the document has none.
  xmlNodePtr root() const;
  // The underlying document, for direct libxml2 calls; still owned by this object.
  xmlDocPtr get() const { return doc_; }

  // The document declared <?xml version="1.0" encoding="GBK"?> and encoded in GBK. Characters
  // GBK cannot hold are written as character references (&#...;), so nothing is lost. Throws
  // Error(Library) rather than return a document cut short by a conversion failure.
  std::string to_gbk_bytes() const;
  // The document as UTF-8 text, declared <?xml version="1.0" encoding="UTF-8"?>.
  std::string to_utf8() const;

 private:
  explicit XmlDocument(xmlDocPtr doc) : doc_(doc) {}
  std::string serialise(const char* encoding) const;
  xmlDocPtr doc_ = nullptr;
};

// The first element child of parent whose name is exactly name, or nullptr.
xmlNodePtr first_child(xmlNodePtr parent, std::string_view name);
// Every element child of parent, in order (text, comments and the like left out).
std::vector<xmlNodePtr> element_children(xmlNodePtr parent);
// The element's name as written (with its prefix, if any).
std::string name_of(xmlNodePtr node);

// The text of an element: the content of its one text or CDATA child. An element without
// children has no text: nullopt is returned and the element is given an empty text node (so a
// later read of the same element returns ""). Any other content (child elements, several
// nodes, a comment) throws Error(Format, "Element \"<name>\" does not contain a single text
// node").
std::optional<std::string> text_of(xmlNodePtr element);
// Replaces all children of the element with one text node holding text (no entity parsing:
// "&" stays "&"). Text (here, in add_child and in set_attribute) must be valid UTF-8 without
// NUL characters, else Error(Argument) is thrown and the element is left as it was.
void set_text(xmlNodePtr element, std::string_view text);
// Appends a new element (optionally holding one text node) to parent and returns it. Throws
// Error(Argument) when name is not a valid XML name, so no malformed document can be built.
xmlNodePtr add_child(xmlNodePtr parent, std::string_view name,
                     std::optional<std::string_view> text = {});
// The value of the attribute with exactly this name (prefix included), or nullopt.
std::optional<std::string> attribute(xmlNodePtr element, std::string_view name);
// Sets (or replaces) an attribute. Throws Error(Argument) for a name that is not a valid XML
// name.
void set_attribute(xmlNodePtr element, std::string_view name, std::string_view value);

}  // namespace platform
