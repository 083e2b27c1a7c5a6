// Reading SOAP envelopes: responses (faults raised as SoapFault) and requests.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "control/service/service_errors.h"
#include "control/service/soap_codec.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"

namespace vellum::service {
namespace {

using platform::Error;
using platform::ErrorKind;

// Lets DocPtr free the parsed document with xmlFreeDoc on every way out, including the exceptions
// thrown while reading it.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Owns one string returned by libxml2 and frees it with xmlFree when the scope ends; copying is
// deleted so no string is freed twice.
struct XmlString {
  xmlChar* text;
  explicit XmlString(xmlChar* t) : text(t) {}
  ~XmlString() { xmlFree(text); }
  XmlString(const XmlString&) = delete;
  XmlString& operator=(const XmlString&) = delete;
};

// Parses a whole message into an owned document; `what` names the message in each error text, and
// libxml2's last error message is added to the Format error it raises.
DocPtr parse(std::string_view body, const char* what) {
  // xmlReadMemory takes the length as an int, so larger bodies are refused with a Limit error
  // before the cast.
  if (body.size() > static_cast<size_t>(INT32_MAX))
    throw Error(ErrorKind::Limit, std::string(what) + " too large");
  // Network access while parsing is disabled, and libxml2's own error and warning output is
  // suppressed.
  xmlDoc* doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    const xmlError* error = xmlGetLastError();
    std::string message = std::string(what) + " is not well-formed XML";
    if (error != nullptr && error->message != nullptr) {
      message += ": ";
      message += error->message;
      while (!message.empty() && message.back() == '\n') message.pop_back();
    }
    throw Error(ErrorKind::Format, message);
  }
  // The document is owned before the type declaration check, so the throw below still frees it.
  DocPtr owned(doc);
  // SOAP messages carry no document type declaration; refusing one also keeps entity
  // definitions (and their expansion) out of everything read below.
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    throw Error(ErrorKind::Format, std::string(what) + " carries a document type declaration");
  }
  return owned;
}

// A null `ns` accepts any namespace or none; a given one must equal the element's namespace URI,
// whatever prefix the message uses.
bool is_named(xmlNodePtr node, const char* local, const char* ns) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  if (std::strcmp(reinterpret_cast<const char*>(node->name), local) != 0) return false;
  if (ns == nullptr) return true;
  return node->ns != nullptr && std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

std::string local_name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

// Skips text, comment and other non-element children; gives null for a null parent or one without
// element children.
xmlNodePtr first_element(xmlNodePtr parent) {
  for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

// Like first_element but over the following siblings; `node` must not be null.
xmlNodePtr next_element(xmlNodePtr node) {
  for (xmlNodePtr n = node->next; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) return n;
  }
  return nullptr;
}

// Matches by local name only, so a child in any namespace or none is found; the first match wins.
xmlNodePtr child_named(xmlNodePtr parent, const char* local) {
  for (xmlNodePtr child = first_element(parent); child; child = next_element(child)) {
    if (is_named(child, local, nullptr)) return child;
  }
  return nullptr;
}

// With `ns` the attribute must be in that namespace, without it it must have none; nullopt when
// absent.
std::optional<std::string> attribute(xmlNodePtr node, const char* name, const char* ns) {
  xmlChar* value = ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(node, BAD_CAST name);
  if (value == nullptr) return std::nullopt;
  // The returned std::string is built from `value` before `owned` frees it on leaving the scope.
  XmlString owned(value);
  return std::string(reinterpret_cast<const char*>(value));
}

std::string content(xmlNodePtr node) {
  // Text of the node and all its descendants joined together; a null result becomes an empty
  // string.
  XmlString text(xmlNodeGetContent(node));
  return text.text ? std::string(reinterpret_cast<const char*>(text.text)) : std::string();
}

// The body and the multi-reference targets an href may point at.
struct Context {
  // Multi-reference targets are searched only among this element's direct element children.
  xmlNodePtr body;
};

// Follows href="#id" to the element of the body carrying id="id" (Axis multiRef encoding).
xmlNodePtr resolve(const Context& context, xmlNodePtr node, int depth = 0) {
  // A node without href is its own target.
  const auto href = attribute(node, "href", nullptr);
  if (!href) return node;
  // Only same-document references "#id" with a non-empty id are accepted; "#" alone or an external
  // URI raises.
  if (href->size() < 2 || (*href)[0] != '#')
    throw Error(ErrorKind::Format, "reference \"" + *href + "\" is not local");
  // A target may carry an href of its own, so resolution recurses; calls at depth 0 to 8 each
  // follow one hop, so a chain of nine references resolves and a tenth raises, which also stops a
  // cycle such as an element pointing at its own id.
  if (depth > 8) throw Error(ErrorKind::Format, "reference chain too long");
  const std::string id = href->substr(1);
  // The first body child whose id matches is taken.
  for (xmlNodePtr candidate = first_element(context.body); candidate; candidate = next_element(candidate)) {
    const auto candidate_id = attribute(candidate, "id", nullptr);
    if (candidate_id && *candidate_id == id) return resolve(context, candidate, depth + 1);
  }
  throw Error(ErrorKind::Format, "reference \"" + *href + "\" has no target");
}

// Only the literal values "true" and "1" mean nil.
bool is_nil(xmlNodePtr node) {
  const auto nil = attribute(node, "nil", kXsiNamespace);
  return nil && (*nil == "true" || *nil == "1");
}

// Trims spaces, tabs and line ends and allows one leading "+": " +42\n" gives 42. With int32
// bounds, "3000000000", an empty text or "12a" raise a Format error naming `type`.
int64_t parse_integer(const std::string& text, int64_t low, int64_t high, const char* type) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  size_t end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) throw Error(ErrorKind::Format, std::string("empty ") + type + " value");
  // from_chars accepts "-" but not "+", so the plus sign is skipped here.
  if (text[begin] == '+') ++begin;
  int64_t value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  const auto result = std::from_chars(first, last, value);
  // result.ptr must reach `last`, so a value that parses only in part is refused instead of cut
  // short.
  if (result.ec != std::errc() || result.ptr != last || value < low || value > high) {
    throw Error(ErrorKind::Format, std::string(type) + " value \"" + text + "\" out of range or malformed");
  }
  return value;
}

int32_t read_int(xmlNodePtr node) {
  // A nil integer reads as 0.
  if (is_nil(node)) return 0;
  return static_cast<int32_t>(parse_integer(content(node), INT32_MIN, INT32_MAX, "xsd:int"));
}

// Local name and namespace of the node's xsi:type, when it has one.
std::optional<std::pair<std::string, std::string>> xsi_type(xmlNodePtr node) {
  const auto type = attribute(node, "type", kXsiNamespace);
  if (!type) return std::nullopt;
  // The value is split at its first colon; without a colon there is no prefix, and xmlSearchNs
  // with a null prefix finds the default namespace in scope.
  const size_t colon = type->find(':');
  const std::string prefix = colon == std::string::npos ? std::string() : type->substr(0, colon);
  const std::string local = colon == std::string::npos ? *type : type->substr(colon + 1);
  xmlNsPtr ns = xmlSearchNs(node->doc, node, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
  // An undeclared prefix gives an empty namespace, which read_any treats as a type it does not
  // know.
  return std::make_pair(local, ns ? std::string(reinterpret_cast<const char*>(ns->href)) : std::string());
}

// Chooses the AnyValue alternative from the resolved node's xsi:type; an untyped value or one
// whose type is outside the XML Schema and SOAP encoding namespaces comes back as its text.
AnyValue read_any(const Context& context, xmlNodePtr raw) {
  xmlNodePtr node = resolve(context, raw);
  if (is_nil(node)) return std::monostate{};
  const auto type = xsi_type(node);
  const std::string text = content(node);
  if (!type || (type->second != kXsdNamespace && type->second != kSoapEncodingNamespace)) return text;
  const std::string& name = type->first;
  // Types that fit 32 bits read as int32_t: xsi:type "xsd:short" with "7" gives int32_t 7.
  if (name == "int" || name == "short" || name == "byte" || name == "unsignedShort" ||
      name == "unsignedByte") {
    return static_cast<int32_t>(parse_integer(text, INT32_MIN, INT32_MAX, "xsd:int"));
  }
  // These read as int64_t, so an xsd:integer beyond the int64 range raises a Format error.
  if (name == "long" || name == "integer" || name == "unsignedInt") {
    return parse_integer(text, INT64_MIN, INT64_MAX, "xsd:long");
  }
  if (name == "boolean") {
    // Only these four forms are accepted, with no trimming of whitespace.
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw Error(ErrorKind::Format, "xsd:boolean value \"" + text + "\" malformed");
  }
  if (name == "double" || name == "float" || name == "decimal") {
    // "INF" and "-INF" are mapped to HUGE_VAL before strtod sees the text.
    if (text == "INF") return HUGE_VAL;
    if (text == "-INF") return -HUGE_VAL;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used, so an empty value or "1.5x" raises; decimal and float are read
    // into a double as well.
    if (text.empty() || end != text.c_str() + text.size()) {
      throw Error(ErrorKind::Format, "xsd:double value \"" + text + "\" malformed");
    }
    return value;
  }
  // Decoding skips whitespace, so line-wrapped base64 from a peer is accepted; AnyBytes keeps the
  // result apart from text.
  if (name == "base64Binary" || name == "base64") return AnyBytes{platform::decode_base64(text, platform::Base64Policy::SkipWhitespace)};
  return text;
}

// Reads by the type the operation table expects instead of the node's xsi:type, after resolving
// any href; nil gives the type's empty value.
SoapValue read_value(const Context& context, xmlNodePtr raw, SoapType type) {
  xmlNodePtr node = resolve(context, raw);
  const bool nil = is_nil(node);
  switch (type) {
    case SoapType::None:
      return std::monostate{};
    case SoapType::String:
      return nil ? std::string() : content(node);
    case SoapType::Int:
      return read_int(node);
    case SoapType::Bytes:
      return nil ? std::string() : platform::decode_base64(content(node), platform::Base64Policy::SkipWhitespace);
    case SoapType::StringArray: {
      ArrayOf_soapenc_string items;
      if (nil) return items;
      // Item element names are not checked; every element child counts, and each is resolved on
      // its own since items may be references.
      for (xmlNodePtr item = first_element(node); item; item = next_element(item)) {
        xmlNodePtr target = resolve(context, item);
        items.push_back(is_nil(target) ? std::string() : content(target));
      }
      return items;
    }
    case SoapType::AnyTypeArray: {
      ArrayOf_xsd_anyType items;
      if (nil) return items;
      for (xmlNodePtr item = first_element(node); item; item = next_element(item)) {
        items.push_back(read_any(context, item));
      }
      return items;
    }
    case SoapType::Map: {
      Map map;
      if (nil) return map;
      for (xmlNodePtr raw_item = first_element(node); raw_item; raw_item = next_element(raw_item)) {
        // The item, its key and its value may each be references; a missing key or value reads as
        // an empty AnyValue.
        xmlNodePtr item = resolve(context, raw_item);
        xmlNodePtr key = child_named(item, "key");
        xmlNodePtr value = child_named(item, "value");
        map.push_back(MapItem{key ? read_any(context, key) : AnyValue{},
                              value ? read_any(context, value) : AnyValue{}});
      }
      return map;
    }
  }
  return std::monostate{};
}

// The Body element of an envelope.
xmlNodePtr envelope_body(xmlDoc* doc) {
  // Envelope and Body must be in the SOAP 1.1 envelope namespace; the first Body child is taken,
  // so a Header before it is skipped.
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!is_named(root, "Envelope", kSoapEnvelopeNamespace)) {
    throw Error(ErrorKind::Format, "message is not a SOAP 1.1 envelope");
  }
  for (xmlNodePtr child = first_element(root); child; child = next_element(child)) {
    if (is_named(child, "Body", kSoapEnvelopeNamespace)) return child;
  }
  throw Error(ErrorKind::Format, "SOAP envelope has no Body");
}

}  // namespace

// Only the first element of the Body is read: a Fault is raised as SoapFault, anything else must
// be named "<operation>Response".
SoapValue read_response(const Operation& op, std::string_view body) {
  DocPtr doc = parse(body, "SOAP response");
  const Context context{envelope_body(doc.get())};
  xmlNodePtr answer = first_element(context.body);
  if (answer == nullptr) throw Error(ErrorKind::Format, "SOAP response body is empty");
  if (is_named(answer, "Fault", kSoapEnvelopeNamespace)) {
    xmlNodePtr code = child_named(answer, "faultcode");
    xmlNodePtr text = child_named(answer, "faultstring");
    // A missing faultcode or faultstring becomes an empty string instead of a Format error.
    throw SoapFault(code ? content(code) : std::string(), text ? content(text) : std::string());
  }
  if (local_name(answer) != op.response_element()) {
    throw Error(ErrorKind::Format, "SOAP response holds \"" + local_name(answer) + "\" instead of \"" +
                                       op.response_element() + "\"");
  }
  // Operations without result return monostate without looking inside the response element.
  if (op.result == SoapType::None) return std::monostate{};
  // The response element may itself be a reference, so it is resolved before its children are
  // searched.
  answer = resolve(context, answer);
  xmlNodePtr result = child_named(answer, op.return_element().c_str());
  // For an operation named "X" a child "XReturn" is looked for first; otherwise the first element
  // child is taken by position.
  if (result == nullptr) result = first_element(answer);
  if (result == nullptr)
    throw Error(ErrorKind::Format, std::string("SOAP response of ") + op.name + " has no result");
  return read_value(context, result, op.result);
}

// The Body's first element names the operation, and its element children are the arguments, read
// as build_request writes them.
SoapRequest read_request(std::string_view body) {
  DocPtr doc = parse(body, "SOAP request");
  const Context context{envelope_body(doc.get())};
  xmlNodePtr call = first_element(context.body);
  if (call == nullptr) throw Error(ErrorKind::Format, "SOAP request body is empty");
  SoapRequest request;
  // Looked up by local name before the namespace check, so an unknown name and a wrong namespace
  // raise different messages.
  request.operation = find_operation(local_name(call));
  if (request.operation == nullptr)
    throw Error(ErrorKind::Format, "no operation \"" + local_name(call) + "\"");
  if (!is_named(call, request.operation->name, kServiceNamespace)) {
    throw Error(ErrorKind::Format, "operation \"" + local_name(call) + "\" is not in the service namespace");
  }
  xmlNodePtr argument = first_element(call);
  // Arguments must be element children named exactly as the table's parameters, in the same order,
  // each read with its parameter's type.
  for (const Parameter& parameter : request.operation->parameters) {
    if (argument == nullptr || local_name(argument) != parameter.name) {
      throw Error(ErrorKind::Format, std::string(request.operation->name) + ": parameter \"" +
                                         parameter.name + "\" missing or out of order");
    }
    request.arguments.push_back(read_value(context, argument, parameter.type));
    argument = next_element(argument);
  }
  // Children left after the last parameter are refused.
  if (argument != nullptr) {
    throw Error(ErrorKind::Format, std::string(request.operation->name) + ": unexpected parameter \"" +
                                       local_name(argument) + "\"");
  }
  return request;
}

}  // namespace vellum::service
