/*
 * Tests read_wsdl_endpoint against hand-built WSDL 1.1 documents. The first test finds the right
 * address among decoy services and ports. The second runs a table of unreadable documents, each of
 * which must raise WsdlError. Every document except two is built by description, so the cases
 * differ only in their service markup.
 */
#include "control/service/wsdl.h"

#include <gtest/gtest.h>

#include "control/service/service_errors.h"

namespace vellum::service {
namespace {

// Wraps the given service markup in a wsdl:definitions root that declares the WSDL and WSDL SOAP
// namespaces under the prefixes the cases use; an empty argument gives a description with no
// service at all.
std::string description(const std::string& services) {
  return "<?xml version='1.0'?><wsdl:definitions xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/'"
         " xmlns:wsdlsoap='http://schemas.xmlsoap.org/wsdl/soap/' targetNamespace='urn:x'>" +
         services + "</wsdl:definitions>";
}

TEST(ServiceWsdl, EndpointComesFromTheNamedPortOfTheNamedService) {
  // The decoys prove that both names are matched. Service Other has a port with the right name,
  // and the right service has an earlier port named Second, each with a wrong address.
  const std::string wsdl = description(
      "<wsdl:service name='Other'><wsdl:port name='OCXService'><wsdlsoap:address "
      "location='http://wrong/1'/></wsdl:port></wsdl:service>"
      "<wsdl:service name='OCXWebServiceHandlerService'>"
      "<wsdl:port name='Second'><wsdlsoap:address location='http://wrong/2'/></wsdl:port>"
      "<wsdl:port name='OCXService'><wsdlsoap:address "
      "location='http://127.0.0.1:1234/KRYN/services/OCXService'/></wsdl:port>"
      "</wsdl:service>");
  EXPECT_EQ(read_wsdl_endpoint(wsdl, "OCXWebServiceHandlerService", "OCXService"),
            "http://127.0.0.1:1234/KRYN/services/OCXService");
}

TEST(ServiceWsdl, EveryUnreadableDescriptionRaisesAWsdlMessage) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"html", "<html><body>503 Service Unavailable</body></html>"},
      {"truncated", description("<wsdl:service name='OCXWebServiceHandlerService'>").substr(0, 120)},
      {"no service", description("")},
      {"document type declaration", "<!DOCTYPE x [<!ENTITY e 'x'>]>" + description("")},
      {"no port", description("<wsdl:service name='OCXWebServiceHandlerService'/>")},
      {"port without address",
       description(
           "<wsdl:service name='OCXWebServiceHandlerService'><wsdl:port name='OCXService'/></wsdl:service>")},
      {"empty address",
       description("<wsdl:service name='OCXWebServiceHandlerService'><wsdl:port name='OCXService'>"
                   "<wsdlsoap:address location=''/></wsdl:port></wsdl:service>")},
      {"soap 1.2 address only",
       description("<wsdl:service name='OCXWebServiceHandlerService'><wsdl:port name='OCXService'>"
                   "<a:address xmlns:a='http://schemas.xmlsoap.org/wsdl/soap12/' "
                   "location='http://x/'/></wsdl:port></wsdl:service>")},
  };
  // A case passes only by throwing WsdlError with "WSDL" in its message. Returning normally
  // records a failure, and any other exception escapes the loop and fails the test.
  for (const auto& [label, wsdl] : cases) {
    SCOPED_TRACE(label);
    try {
      read_wsdl_endpoint(wsdl, "OCXWebServiceHandlerService", "OCXService");
      ADD_FAILURE() << "no error";
    } catch (const WsdlError& error) {
      EXPECT_NE(std::string(error.what()).find("WSDL"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace vellum::service
