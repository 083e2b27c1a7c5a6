// Writing SOAP envelopes: requests, responses and faults.

#include <charconv>
#include <cmath>
#include <string>

#include "control/service/soap_codec.h"
#include "platform/base/error.h"
#include "platform/codepage/utf8.h"
#include "platform/text/base64_text.h"

namespace vellum::service {
namespace {

using platform::Error;
using platform::ErrorKind;

// Prefixes used in everything we write; readers never rely on them.
constexpr const char* kDeclarations =
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"";

// Appends UTF-8 text as element content, rejecting what XML 1.0 cannot carry.
void append_text(std::string& out, std::string_view text) {
  // Works byte by byte: markup characters become references, ASCII passes through, and each
  // multi-byte UTF-8 sequence is checked and copied whole.
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '\r':
        // A parser turns a literal CR or CRLF into LF; the character reference comes back as CR.
        out += "&#13;";
        continue;
      case '\t':
      // Tab and newline are the only other control characters XML 1.0 allows, so they stay
      // literal.
      case '\n':
        out += static_cast<char>(c);
        continue;
      default:
        break;
    }
    // The remaining C0 control characters, NUL included, raise an Argument error.
    if (c < 0x20) {
      throw Error(ErrorKind::Argument, "text holds control character " + std::to_string(c) +
                                           ", which a SOAP message cannot carry");
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const size_t length = platform::utf8_sequence_length(text.substr(i));
    // A length of zero marks an invalid sequence at this position.
    if (length == 0) throw Error(ErrorKind::Argument, "text is not valid UTF-8");
    // XML 1.0 has no U+FFFE and U+FFFF.
    const char32_t code = platform::utf8_code_point(text.substr(i, length));
    if (code == 0xFFFE || code == 0xFFFF) throw Error(ErrorKind::Argument, "text is not valid UTF-8");
    out.append(text.substr(i, length));
    // Skips the continuation bytes; the loop's ++i then moves past the last one.
    i += length - 1;
  }
}

// `content_xml` must already be escaped or built from elements, and `extra_attributes` must begin
// with a space.
void append_element(std::string& out, std::string_view name, std::string_view xsi_type,
                    std::string_view content_xml, std::string_view extra_attributes = {}) {
  out += '<';
  out += name;
  out += " xsi:type=\"";
  out += xsi_type;
  out += '"';
  out += extra_attributes;
  out += '>';
  out += content_xml;
  out += "</";
  out += name;
  out += '>';
}

// Raises like append_text on text XML cannot carry.
std::string text_content(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  append_text(escaped, text);
  return escaped;
}

// to_chars gives the shortest text that reads back to the same double, e.g. 0.1 as "0.1"; its
// "inf", "-inf" and "nan" spellings become the XSD forms "INF", "-INF" and "NaN".
std::string format_double(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text == "inf") return "INF";
  if (text == "-inf") return "-INF";
  if (text == "nan" || text == "-nan") return "NaN";
  return text;
}

// Each alternative gets its own xsi:type, so read_any at the other end gets the same alternative
// back: int64_t 5 becomes <item xsi:type="xsd:long">5</item>.
void append_any(std::string& out, std::string_view name, const AnyValue& value) {
  struct Writer {
    std::string& out;
    std::string_view name;
    void operator()(std::monostate) const {
      // Nil is an empty element with xsi:nil and no xsi:type.
      out += '<';
      out += name;
      out += " xsi:nil=\"true\"/>";
    }
    void operator()(const std::string& text) const {
      append_element(out, name, "xsd:string", text_content(text));
    }
    void operator()(int32_t number) const { append_element(out, name, "xsd:int", std::to_string(number)); }
    void operator()(int64_t number) const { append_element(out, name, "xsd:long", std::to_string(number)); }
    void operator()(double number) const { append_element(out, name, "xsd:double", format_double(number)); }
    void operator()(bool flag) const { append_element(out, name, "xsd:boolean", flag ? "true" : "false"); }
    void operator()(const AnyBytes& bytes) const {
      append_element(out, name, "xsd:base64Binary", platform::encode_base64(bytes.bytes));
    }
  };
  std::visit(Writer{out, name}, value);
}

// `service_prefix` and `map_prefix` are declared on the operation element.
void append_value(std::string& out, std::string_view name, SoapType type, const SoapValue& value) {
  // std::get on the wrong alternative throws std::bad_variant_access, so callers check
  // value_matches first.
  switch (type) {
    case SoapType::None:
      return;
    case SoapType::String:
      append_element(out, name, "xsd:string", text_content(std::get<std::string>(value)));
      return;
    case SoapType::Int:
      append_element(out, name, "xsd:int", std::to_string(std::get<int32_t>(value)));
      return;
    case SoapType::Bytes:
      append_element(out, name, "xsd:base64Binary", platform::encode_base64(std::get<std::string>(value)));
      return;
    case SoapType::StringArray: {
      const auto& items = std::get<ArrayOf_soapenc_string>(value);
      std::string content;
      for (const std::string& item : items)
        append_element(content, "item", "soapenc:string", text_content(item));
      // arrayType carries the item count: three items give "soapenc:string[3]".
      append_element(out, name, "ns1:ArrayOf_soapenc_string", content,
                     " soapenc:arrayType=\"soapenc:string[" + std::to_string(items.size()) + "]\"");
      return;
    }
    case SoapType::AnyTypeArray: {
      const auto& items = std::get<ArrayOf_xsd_anyType>(value);
      std::string content;
      for (const AnyValue& item : items) append_any(content, "item", item);
      append_element(out, name, "ns1:ArrayOf_xsd_anyType", content,
                     " soapenc:arrayType=\"xsd:anyType[" + std::to_string(items.size()) + "]\"");
      return;
    }
    case SoapType::Map: {
      std::string content;
      for (const MapItem& item : std::get<Map>(value)) {
        // Map items carry no xsi:type; only their key and value are typed anyType values.
        content += "<item>";
        append_any(content, "key", item.key);
        append_any(content, "value", item.value);
        content += "</item>";
      }
      // The apachesoap and ns1 prefixes used here are declared on the operation element that
      // envelope writes around this content.
      append_element(out, name, "apachesoap:Map", content);
      return;
    }
  }
}

// The Body carries the SOAP encoding style, and its single child is the operation element, bound
// to prefix ns1 in the service namespace.
std::string envelope(std::string_view operation_element, std::string_view body_content) {
  std::string out;
  // Reserves room for the fixed envelope text next to the content so appending reallocates less.
  out.reserve(body_content.size() + 600);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soapenv:Envelope xmlns:soapenv=\"";
  out += kSoapEnvelopeNamespace;
  out += '"';
  out += kDeclarations;
  out += "><soapenv:Body soapenv:encodingStyle=\"";
  out += kSoapEncodingNamespace;
  out += "\"><ns1:";
  out += operation_element;
  out += " xmlns:ns1=\"";
  out += kServiceNamespace;
  out += "\" xmlns:apachesoap=\"";
  out += kApacheSoapNamespace;
  out += "\">";
  out += body_content;
  out += "</ns1:";
  out += operation_element;
  out += "></soapenv:Body></soapenv:Envelope>";
  return out;
}

}  // namespace

// String and Bytes both accept std::string, so this cannot tell text from bytes; the SoapType
// decides how the value is written.
bool value_matches(SoapType type, const SoapValue& value) noexcept {
  switch (type) {
    case SoapType::None:
      return std::holds_alternative<std::monostate>(value);
    case SoapType::String:
    case SoapType::Bytes:
      return std::holds_alternative<std::string>(value);
    case SoapType::Int:
      return std::holds_alternative<int32_t>(value);
    case SoapType::StringArray:
      return std::holds_alternative<ArrayOf_soapenc_string>(value);
    case SoapType::AnyTypeArray:
      return std::holds_alternative<ArrayOf_xsd_anyType>(value);
    case SoapType::Map:
      return std::holds_alternative<Map>(value);
  }
  // Reached only for a SoapType outside the enumerators.
  return false;
}

std::string build_request(const Operation& op, std::span<const SoapValue> arguments) {
  // The count is checked first, then each argument's type in order; the first mismatch raises
  // before any envelope is built.
  if (arguments.size() != op.parameters.size()) {
    throw Error(ErrorKind::Argument, std::string(op.name) + " takes " + std::to_string(op.parameters.size()) +
                                         " arguments, " + std::to_string(arguments.size()) + " given");
  }
  std::string parameters;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Parameter& parameter = op.parameters[i];
    if (!value_matches(parameter.type, arguments[i])) {
      throw Error(ErrorKind::Argument, std::string(op.name) + ": argument " + parameter.name + " must be " +
                                           soap_type_name(parameter.type));
    }
    append_value(parameters, parameter.name, parameter.type, arguments[i]);
  }
  return envelope(op.name, parameters);
}

std::string build_response(const Operation& op, const SoapValue& result) {
  // A None result must be monostate and writes an empty response element.
  if (!value_matches(op.result, result)) {
    throw Error(ErrorKind::Argument, std::string(op.name) + ": result must be " + soap_type_name(op.result));
  }
  std::string content;
  // "<name>Return" inside "<name>Response" are the names read_response looks for.
  append_value(content, op.return_element(), op.result, result);
  return envelope(op.response_element(), content);
}

// faultcode and faultstring are unqualified, since read_response finds them by local name; both
// are escaped, so control characters in them raise an Argument error.
std::string build_fault(std::string_view fault_code, std::string_view fault_string) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soapenv:Envelope xmlns:soapenv=\"";
  out += kSoapEnvelopeNamespace;
  out += "\"><soapenv:Body><soapenv:Fault><faultcode>";
  append_text(out, fault_code);
  out += "</faultcode><faultstring>";
  append_text(out, fault_string);
  out += "</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
  return out;
}

}  // namespace vellum::service
