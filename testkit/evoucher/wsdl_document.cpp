/*
 * Builds the WSDL as one string: a fixed header with its namespace prefixes, two schemas for the
 * Map and array types, then one pass per section over vellum::service::operations(), and finally
 * the service and port pointing at `endpoint`. The three passes write messages, portType
 * operations and binding operations. All three take their names from the same table, so an
 * operation added there shows up in every section. The message names written in the first pass
 * ("<name>Request" and response_element()) are the ones the portType's "impl:" references must
 * resolve to.
 */
#include "testkit/evoucher/wsdl_document.h"

#include "control/service/operations.h"

namespace testkit::evoucher {
namespace {

using vellum::service::Operation;
using vellum::service::SoapType;

// Gives the qualified wire type for a parameter or result type. The "impl:" and "apachesoap:"
// names point into the two schemas written in wsdl:types. None yields "", and results of type None
// get no part at all (see the message loop).
const char* wire_type(SoapType type) {
  switch (type) {
    case SoapType::String:
      return "xsd:string";
    case SoapType::Int:
      return "xsd:int";
    case SoapType::Bytes:
      return "xsd:base64Binary";
    case SoapType::StringArray:
      return "impl:ArrayOf_soapenc_string";
    case SoapType::AnyTypeArray:
      return "impl:ArrayOf_xsd_anyType";
    case SoapType::Map:
      return "apachesoap:Map";
    case SoapType::None:
      break;
  }
  return "";
}

// Writes, for example, <wsdl:input><wsdlsoap:body use="encoded" encodingStyle="…"
// namespace="<service namespace>"/></wsdl:input>. The binding loop calls it once for "input" and
// once for "output" of each operation.
void append_body(std::string& out, const char* element) {
  out += "<wsdl:";
  out += element;
  out +=
      "><wsdlsoap:body use=\"encoded\" encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "namespace=\"";
  out += vellum::service::kServiceNamespace;
  out += "\"/></wsdl:";
  out += element;
  out += ">";
}

}  // namespace

std::string build_wsdl(std::string_view endpoint) {
  const std::string ns = vellum::service::kServiceNamespace;
  std::string out;
  // Only a capacity hint to limit regrowth while appending; the document may grow past it.
  out.reserve(64 * 1024);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wsdl:definitions targetNamespace=\"" + ns + "\"";
  out += " xmlns:apachesoap=\"http://xml.apache.org/xml-soap\" xmlns:impl=\"" + ns + "\"";
  out +=
      " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"";
  out +=
      " xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";

  // The xml-soap schema defines Map as a sequence of key/value items. The second schema, in the
  // service namespace, defines the two soapenc arrays that StringArray and AnyTypeArray map to.
  out +=
      "<wsdl:types>"
      "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"http://xml.apache.org/xml-soap\">"
      "<import namespace=\"http://schemas.xmlsoap.org/soap/encoding/\"/>"
      "<complexType name=\"mapItem\"><sequence><element name=\"key\" nillable=\"true\" type=\"xsd:anyType\"/>"
      "<element name=\"value\" nillable=\"true\" type=\"xsd:anyType\"/></sequence></complexType>"
      "<complexType name=\"Map\"><sequence><element maxOccurs=\"unbounded\" minOccurs=\"0\" name=\"item\" "
      "type=\"apachesoap:mapItem\"/></sequence></complexType></schema>"
      "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"" +
      ns +
      "\">"
      "<import namespace=\"http://schemas.xmlsoap.org/soap/encoding/\"/>"
      "<complexType name=\"ArrayOf_soapenc_string\"><complexContent><restriction base=\"soapenc:Array\">"
      "<attribute ref=\"soapenc:arrayType\" "
      "wsdl:arrayType=\"soapenc:string[]\"/></restriction></complexContent></complexType>"
      "<complexType name=\"ArrayOf_xsd_anyType\"><complexContent><restriction base=\"soapenc:Array\">"
      "<attribute ref=\"soapenc:arrayType\" "
      "wsdl:arrayType=\"xsd:anyType[]\"/></restriction></complexContent></complexType>"
      "</schema></wsdl:types>\n";

  for (const Operation& op : vellum::service::operations()) {
    out += "<wsdl:message name=\"" + std::string(op.name) + "Request\">";
    for (const auto& parameter : op.parameters) {
      out += "<wsdl:part name=\"" + std::string(parameter.name) + "\" type=\"" + wire_type(parameter.type) +
             "\"/>";
    }
    // The response message is still written when the result is None, empty, so the portType's
    // output reference always resolves.
    out += "</wsdl:message>\n<wsdl:message name=\"" + op.response_element() + "\">";
    if (op.result != SoapType::None) {
      out += "<wsdl:part name=\"" + op.return_element() + "\" type=\"" + wire_type(op.result) + "\"/>";
    }
    out += "</wsdl:message>\n";
  }

  out += "<wsdl:portType name=\"OCXWebServiceHandler\">";
  for (const Operation& op : vellum::service::operations()) {
    out += "<wsdl:operation name=\"" + std::string(op.name) + "\"><wsdl:input message=\"impl:" + op.name +
           "Request\" name=\"" + op.name + "Request\"/><wsdl:output message=\"impl:" + op.response_element() +
           "\" name=\"" + op.response_element() + "\"/></wsdl:operation>";
  }
  out += "</wsdl:portType>\n";

  out +=
      "<wsdl:binding name=\"OCXServiceSoapBinding\" type=\"impl:OCXWebServiceHandler\">"
      "<wsdlsoap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>";
  for (const Operation& op : vellum::service::operations()) {
    // Every operation gets an empty soapAction, so calls are told apart by their RPC body element,
    // not by the SOAPAction header.
    out += "<wsdl:operation name=\"" + std::string(op.name) + "\"><wsdlsoap:operation soapAction=\"\"/>";
    append_body(out, "input");
    append_body(out, "output");
    out += "</wsdl:operation>";
  }
  out += "</wsdl:binding>\n";

  out += "<wsdl:service name=\"";
  out += vellum::service::kServiceName;
  out += "\"><wsdl:port binding=\"impl:OCXServiceSoapBinding\" name=\"";
  out += vellum::service::kPortName;
  out += "\"><wsdlsoap:address location=\"";
  // Written as given; this is the address clients post their SOAP calls to.
  out += endpoint;
  out += "\"/></wsdl:port></wsdl:service>\n</wsdl:definitions>\n";
  return out;
}

}  // namespace testkit::evoucher
