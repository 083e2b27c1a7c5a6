/*
 * Finds a SOAP endpoint in WSDL 1.1 text. The text is parsed with libxml2 into a document that
 * DocFree releases, checked for a wsdl:definitions root and for the absence of a document type
 * declaration, then walked from service to port to address. is_named matches elements by local
 * name and namespace URI, and has_name matches services and ports by their unqualified name
 * attribute. Every failure becomes a Format WsdlError whose message starts with "WSDL".
 */
#include "control/service/wsdl.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "control/service/service_errors.h"

namespace vellum::service {
namespace {

constexpr const char* kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Prefixes play no part: a node matches only by element type, local name and namespace URI, so an
// element without a namespace never matches.
bool is_named(xmlNodePtr node, const char* local, const char* ns) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0 && node->ns != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

bool has_name(xmlNodePtr node, std::string_view name) {
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST "name");
  const bool same = value != nullptr && name == reinterpret_cast<const char*>(value);
  xmlFree(value);
  return same;
}

WsdlError wsdl_error(const std::string& message) {
  return WsdlError(platform::ErrorKind::Format, "WSDL " + message);
}

}  // namespace

std::string read_wsdl_endpoint(std::string_view wsdl, std::string_view service, std::string_view port) {
  // xmlReadMemory takes its length as an int, so larger input is refused before the cast could
  // wrap.
  if (wsdl.size() > static_cast<size_t>(INT32_MAX)) throw wsdl_error("document too large");
  // XML_PARSE_NONET keeps the parser off the network; the error and warning flags silence
  // libxml2's own reporting, and the last error is read back below instead.
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(wsdl.data(), static_cast<int>(wsdl.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* error = xmlGetLastError();
    // Trailing newlines are trimmed so the detail can be appended after a colon.
    std::string detail = error && error->message ? error->message : "";
    while (!detail.empty() && detail.back() == '\n') detail.pop_back();
    throw wsdl_error("document is not well-formed XML" + (detail.empty() ? "" : ": " + detail));
  }
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    throw wsdl_error("document carries a document type declaration");
  }
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !is_named(root, "definitions", kWsdlNamespace)) {
    throw wsdl_error("document is not a service description (no wsdl:definitions root)");
  }
  // Only the first service with the wanted name is searched; if it lacks the port, the error is
  // raised without looking at later services of that name. The first matching port is treated the
  // same way.
  for (xmlNodePtr s = root->children; s; s = s->next) {
    if (!is_named(s, "service", kWsdlNamespace) || !has_name(s, service)) continue;
    for (xmlNodePtr p = s->children; p; p = p->next) {
      if (!is_named(p, "port", kWsdlNamespace) || !has_name(p, port)) continue;
      for (xmlNodePtr a = p->children; a; a = a->next) {
        // Only the WSDL SOAP 1.1 binding namespace counts. An address in another namespace, such
        // as SOAP 1.2, is skipped and ends in the no-address error.
        if (!is_named(a, "address", kWsdlSoapNamespace)) continue;
        xmlChar* location = xmlGetNoNsProp(a, BAD_CAST "location");
        std::string endpoint = location ? reinterpret_cast<const char*>(location) : "";
        xmlFree(location);
        if (endpoint.empty())
          throw wsdl_error("port \"" + std::string(port) + "\" has an empty soap:address");
        return endpoint;
      }
      throw wsdl_error("port \"" + std::string(port) + "\" has no soap:address");
    }
    throw wsdl_error("service \"" + std::string(service) + "\" has no port \"" + std::string(port) + "\"");
  }
  throw wsdl_error("document has no service \"" + std::string(service) + "\"");
}

}  // namespace vellum::service
