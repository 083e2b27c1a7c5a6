/*
 * Implements the XML layer on libxml2. parse() reads bytes through a fresh parser context while an
 * ErrorCapture holds the thread's structured error handler, then returns the document or throws an
 * XmlParseError built from the first captured error. XmlDocument owns the xmlDocPtr and writes it
 * through serialise(), which also runs under an ErrorCapture so a failed conversion is refused
 * instead of returned. The free helpers walk or change nodes of that document; the build helpers
 * check names and text before touching the tree, so an invalid argument is refused before anything
 * changes.
 */
#include "platform/xml/xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

const xmlChar* as_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
// A null pointer from libxml2 becomes an empty string.
std::string from_xml(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// call_once runs the library initialisation and the alias registration once, even when first calls
// arrive on several threads.
void init_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Documents declared "GB2312" are written by Windows code page 936, which is GBK: read them
    // as GBK so characters outside GB2312 proper do not fail the parse.
    xmlAddEncodingAlias("GBK", "GB2312");
  });
}

// Catches every message libxml2 raises on this thread while it lives (libxml2 keeps its
// error handlers per thread), keeping the first error instead of printing it.
class ErrorCapture {
 public:
  // Saves the current handler and context before installing on_error with this object as context,
  // so the destructor can restore them.
  ErrorCapture() : saved_handler_(xmlStructuredError), saved_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, &ErrorCapture::on_error);
  }
  ~ErrorCapture() { xmlSetStructuredErrorFunc(saved_context_, saved_handler_); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  bool has_error() const { return has_error_; }
  int code() const { return code_; }
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  // Keeps only the first message at error level or above; warnings and later errors are dropped.
  // Trailing newlines and spaces are trimmed from libxml2's message so it can sit inside what().
  static void on_error(void* self, xmlErrorPtr error) {
    auto* capture = static_cast<ErrorCapture*>(self);
    if (capture->has_error_ || error == nullptr || error->level < XML_ERR_ERROR) return;
    capture->has_error_ = true;
    capture->code_ = error->code;
    capture->line_ = error->line;
    capture->message_ = error->message ? error->message : "unknown XML error";
    while (!capture->message_.empty() &&
           (capture->message_.back() == '\n' || capture->message_.back() == ' ')) {
      capture->message_.pop_back();
    }
  }

  xmlStructuredErrorFunc saved_handler_;
  void* saved_context_;
  bool has_error_ = false;
  int code_ = 0;
  int line_ = 0;
  std::string message_;
};

// Deleter so the buffer from xmlDocDumpFormatMemoryEnc is released with xmlFree even when
// serialise throws.
struct XmlFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};

std::string parse_error_message(int line, const std::string& detail) {
  return "XML parse error at line " + std::to_string(line) + ": " + detail;
}

xmlDocPtr parse(std::string_view input, const char* encoding, int extra_options) {
  init_library();
  // xmlCtxtReadMemory takes an int length, so larger input is refused before the cast below.
  if (input.size() > static_cast<size_t>(INT_MAX)) {
    throw Error(ErrorKind::Limit, "XML document larger than 2 GiB");
  }
  ErrorCapture capture;
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                      &xmlFreeParserCtxt);
  if (!ctxt) throw Error(ErrorKind::Library, "cannot create an XML parser context");
  // Forbids network access, drops blank text between elements and silences libxml2's own
  // reporting; parse_text adds XML_PARSE_IGNORE_ENC through extra_options.
  const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                      XML_PARSE_NOWARNING | extra_options;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), input.data(), static_cast<int>(input.size()),
                                    nullptr, encoding, options);
  // A document is returned only when it exists, the context reports it well-formed and nothing was
  // captured; a document built despite errors is freed.
  if (doc != nullptr && ctxt->wellFormed && !capture.has_error()) return doc;
  if (doc != nullptr) xmlFreeDoc(doc);

  int code = capture.code();
  int line = capture.line();
  std::string detail = capture.message();
  // When the handler saw nothing, the context's last error is used; without one the line is 0 and
  // a generic detail is given.
  if (!capture.has_error()) {
    const xmlError* last = xmlCtxtGetLastError(ctxt.get());
    code = last ? last->code : 0;
    line = last ? last->line : 0;
    detail = (last && last->message) ? last->message : "the document is not well-formed";
  }
  // Only XML_ERR_TAG_NAME_MISMATCH, as raised by "<A>1</B>", becomes MismatchedTag.
  const auto kind = code == XML_ERR_TAG_NAME_MISMATCH ? XmlParseError::Kind::MismatchedTag
                                                      : XmlParseError::Kind::Other;
  throw XmlParseError(kind, line, code, detail);
}

// Copies the view to get a NUL-terminated string; the explicit NUL search is needed because
// libxml2 would only see the part before it. xmlValidateQName returns 0 for a valid qualified
// name, so "soapenv:Body" passes while "a b" and "1abc" fail.
bool is_valid_name(std::string_view name) {
  const std::string copy(name);
  return !name.empty() && copy.find('\0') == std::string::npos &&
         xmlCheckUTF8(as_xml(copy.c_str())) != 0 && xmlValidateQName(as_xml(copy.c_str()), 0) == 0;
}

// Text going into a document must be UTF-8 without NUL: libxml2 would cut it at a NUL, and
// bytes that are not UTF-8 would end the GBK output early.
std::string checked_text(std::string_view text, const char* what) {
  std::string copy(text);
  if (copy.find('\0') != std::string::npos) {
    throw Error(ErrorKind::Argument, std::string(what) + " holds a NUL character, which XML cannot carry");
  }
  if (xmlCheckUTF8(as_xml(copy.c_str())) == 0) {
    throw Error(ErrorKind::Argument, std::string(what) + " is not valid UTF-8");
  }
  return copy;
}

// Builds "prefix:local", or just local without a prefix: the form every name comparison uses.
std::string qualified_name(const xmlChar* prefix_or_null, const xmlChar* local) {
  if (prefix_or_null == nullptr) return from_xml(local);
  return from_xml(prefix_or_null) + ":" + from_xml(local);
}

}  // namespace

// what() gets the line and detail joined by parse_error_message; the detail is also kept on its
// own.
XmlParseError::XmlParseError(Kind kind, int line, int libxml_code, const std::string& detail)
    : Error(ErrorKind::Format, parse_error_message(line, detail)),
      kind_(kind),
      line_(line),
      code_(libxml_code),
      detail_(detail) {}

XmlDocument XmlDocument::parse_bytes(std::string_view bytes) {
  // A null encoding lets the document's declaration decide, UTF-8 when it has none.
  return XmlDocument(parse(bytes, nullptr, 0));
}

XmlDocument XmlDocument::parse_text(std::string_view utf8) {
  // Forcing UTF-8 with IGNORE_ENC keeps a declaration that names another encoding from decoding
  // the text again.
  return XmlDocument(parse(utf8, "UTF-8", XML_PARSE_IGNORE_ENC));
}

XmlDocument XmlDocument::create(std::string_view root_name) {
  init_library();
  if (!is_valid_name(root_name)) {
    throw Error(ErrorKind::Argument, "\"" + std::string(root_name) + "\" is not a valid XML name");
  }
  xmlDocPtr doc = xmlNewDoc(as_xml("1.0"));
  if (doc == nullptr) throw Error(ErrorKind::Library, "cannot create an XML document");
  // The document is wrapped before the root is made, so it is freed if creating the root throws.
  XmlDocument result(doc);
  const std::string name(root_name);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, as_xml(name.c_str()), nullptr);
  if (root == nullptr) throw Error(ErrorKind::Library, "cannot create an XML element");
  xmlDocSetRootElement(doc, root);
  return result;
}

// other is left with a null document, so its destructor frees nothing and writing from it throws.
XmlDocument::XmlDocument(XmlDocument&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}

// The self-move check keeps the document from being freed and then taken back.
XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
  if (this != &other) {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = std::exchange(other.doc_, nullptr);
  }
  return *this;
}

XmlDocument::~XmlDocument() {
  if (doc_) xmlFreeDoc(doc_);
}

xmlNodePtr XmlDocument::root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

std::string XmlDocument::serialise(const char* encoding) const {
  if (doc_ == nullptr) throw Error(ErrorKind::Argument, "no XML document to write");
  ErrorCapture capture;
  // The declaration always reads version "1.0", whatever the document was parsed from.
  const xmlChar* saved_version = doc_->version;
  doc_->version = as_xml("1.0");
  xmlChar* out = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc_, &out, &size, encoding, 0);
  // Restored right after the dump and before any throw, so the document keeps the version it was
  // parsed with.
  doc_->version = saved_version;
  // Taken into owned before the check so the buffer is freed when the function throws.
  std::unique_ptr<xmlChar, XmlFree> owned(out);
  // A conversion error leaves a cut-off document behind: never hand that out.
  if (out == nullptr || capture.has_error()) {
    throw Error(ErrorKind::Library, std::string("cannot write the XML document as ") + encoding +
                                        (capture.has_error() ? ": " + capture.message() : ""));
  }
  return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
}

std::string XmlDocument::to_gbk_bytes() const { return serialise("GBK"); }

std::string XmlDocument::to_utf8() const { return serialise("UTF-8"); }

xmlNodePtr first_child(xmlNodePtr parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    // Only element nodes are compared, and the name compared includes the prefix.
    if (child->type == XML_ELEMENT_NODE && name_of(child) == name) return child;
  }
  return nullptr;
}

std::vector<xmlNodePtr> element_children(xmlNodePtr parent) {
  std::vector<xmlNodePtr> result;
  if (parent == nullptr) return result;
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) result.push_back(child);
  }
  return result;
}

std::string name_of(xmlNodePtr node) {
  if (node == nullptr) return {};
  // The prefix comes from the node's namespace; with no namespace or a default one there is no
  // prefix and only the local name counts.
  return qualified_name(node->ns ? node->ns->prefix : nullptr, node->name);
}

std::optional<std::string> text_of(xmlNodePtr element) {
  if (element == nullptr) throw Error(ErrorKind::Argument, "no XML element to read text from");
  xmlNodePtr only = element->children;
  if (only == nullptr) {
    // After this call the element has one empty text node, so the next call takes the branch below
    // and returns "".
    xmlAddChild(element, xmlNewDocText(element->doc, as_xml("")));
    return std::nullopt;
  }
  // A CDATA child counts as text. A text node beside a CDATA section has a sibling, and an entity
  // reference is neither type, so both fall through to the throw.
  if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
    return from_xml(only->content);
  }
  throw Error(ErrorKind::Format,
              "Element \"" + name_of(element) + "\" does not contain a single text node");
}

void set_text(xmlNodePtr element, std::string_view text) {
  if (element == nullptr) throw Error(ErrorKind::Argument, "no XML element to set text on");
  // Checked before the old children are freed, so a refused string leaves the element as it was.
  const std::string copy = checked_text(text, "element text");
  xmlNodeSetContent(element, nullptr);  // frees the existing children
  // Made with an explicit length from the checked copy; the bytes are stored as they are and only
  // escaped on output.
  xmlNodePtr node = xmlNewDocTextLen(element->doc, as_xml(copy.c_str()), static_cast<int>(copy.size()));
  if (node == nullptr) throw Error(ErrorKind::Library, "cannot create an XML text node");
  xmlAddChild(element, node);
}

xmlNodePtr add_child(xmlNodePtr parent, std::string_view name, std::optional<std::string_view> text) {
  if (parent == nullptr) throw Error(ErrorKind::Argument, "no XML element to add a child to");
  if (!is_valid_name(name)) {
    throw Error(ErrorKind::Argument, "\"" + std::string(name) + "\" is not a valid XML name");
  }
  // Checked here as well as in set_text so an invalid text is refused before the child is created
  // and added.
  if (text) checked_text(*text, "element text");  // before anything is added
  const std::string copy(name);
  xmlNodePtr child = xmlNewDocNode(parent->doc, nullptr, as_xml(copy.c_str()), nullptr);
  if (child == nullptr) throw Error(ErrorKind::Library, "cannot create an XML element");
  xmlAddChild(parent, child);
  if (text) set_text(child, *text);
  return child;
}

std::optional<std::string> attribute(xmlNodePtr element, std::string_view name) {
  if (element == nullptr || element->type != XML_ELEMENT_NODE) return std::nullopt;
  for (xmlAttrPtr attr = element->properties; attr != nullptr; attr = attr->next) {
    if (qualified_name(attr->ns ? attr->ns->prefix : nullptr, attr->name) != name) continue;
    // The value is the attribute's child nodes joined with entity references substituted (flag 1);
    // the buffer from libxml2 is freed right after copying.
    xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
    std::string result = from_xml(value);
    xmlFree(value);
    return result;
  }
  return std::nullopt;
}

void set_attribute(xmlNodePtr element, std::string_view name, std::string_view value) {
  if (element == nullptr) throw Error(ErrorKind::Argument, "no XML element to set an attribute on");
  if (!is_valid_name(name)) {
    throw Error(ErrorKind::Argument, "\"" + std::string(name) + "\" is not a valid XML name");
  }
  const std::string n(name);
  // The value is checked before xmlSetProp, so a refused value leaves any existing attribute
  // unchanged.
  const std::string v = checked_text(value, "attribute value");
  if (xmlSetProp(element, as_xml(n.c_str()), as_xml(v.c_str())) == nullptr) {
    throw Error(ErrorKind::Library, "cannot set the XML attribute " + n);
  }
}

}  // namespace platform
