/*
 * Tests the SOAP codec. build_request and read_request handle the RPC/encoded request envelope;
 * build_response, read_response and build_fault handle answers. Requests are inspected with
 * libxml2 XPath queries and then read back for an exact round trip. Answers are fed as
 * hand-written Axis-style XML, as malformed or truncated text, and as build_response output.
 * Failures are told apart by ErrorKind::Argument for values a request cannot carry,
 * ErrorKind::Format for malformed input on either side, and SoapFault for faults.
 */
#include "control/service/soap_codec.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>

#include "control/service/service_errors.h"

namespace vellum::service {
namespace {

using platform::Error;
using platform::ErrorKind;

// Evaluates an XPath string expression on a document, with the prefixes used below.
std::string xpath(const std::string& document, const char* expression) {
  // Each libxml object is held in a unique_ptr with its own free function, so the document,
  // context and result are released on every return, early ones included.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, 0), xmlFreeDoc);
  // A parse failure returns a marker string instead of throwing, so the calling EXPECT_EQ fails
  // and shows the marker.
  if (!doc) return "<not xml>";
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext*)> context(xmlXPathNewContext(doc.get()),
                                                                       xmlXPathFreeContext);
  // The prefixes e, s, i and c are bound here for the envelope, service, XSI and SOAP-encoding
  // namespaces. The expressions below must use these prefixes, whatever prefixes the document
  // itself uses.
  xmlXPathRegisterNs(context.get(), BAD_CAST "e", BAD_CAST kSoapEnvelopeNamespace);
  xmlXPathRegisterNs(context.get(), BAD_CAST "s", BAD_CAST kServiceNamespace);
  xmlXPathRegisterNs(context.get(), BAD_CAST "i", BAD_CAST kXsiNamespace);
  xmlXPathRegisterNs(context.get(), BAD_CAST "c", BAD_CAST kSoapEncodingNamespace);
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject*)> result(
      xmlXPathEvalExpression(BAD_CAST expression, context.get()), xmlXPathFreeObject);
  if (!result) return "<bad xpath>";
  // xmlXPathCastToString turns any result (node set, number, string) into a string the caller must
  // free, so it is copied before xmlFree.
  xmlChar* text = xmlXPathCastToString(result.get());
  std::string value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return value;
}

// Every byte value from 0 to 255 once, in order, including NUL and bytes that are not valid UTF-8
// on their own.
std::string all_bytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST(ServiceSoapRequest, IsRpcEncodedWithTypedParametersInDeclarationOrder) {
  const Operation& op = *find_operation("confirmVoucherFail");
  const std::vector<SoapValue> arguments = {std::string("cert-1"),
                                            std::string("110000"),
                                            int32_t{2026},
                                            std::string("5201"),
                                            ArrayOf_soapenc_string{"V1", "V2"},
                                            ArrayOf_soapenc_string{"坏&<>"}};
  const std::string request = build_request(op, arguments);

  EXPECT_EQ(xpath(request, "local-name(/e:Envelope/e:Body/*)"), "confirmVoucherFail");
  EXPECT_EQ(xpath(request, "namespace-uri(/e:Envelope/e:Body/*)"), kServiceNamespace);
  EXPECT_EQ(xpath(request, "string(/e:Envelope/e:Body/@e:encodingStyle)"), kSoapEncodingNamespace);
  // Six children: one accessor per declared parameter, with none added or dropped.
  EXPECT_EQ(xpath(request, "count(/e:Envelope/e:Body/s:confirmVoucherFail/*)"), "6");
  const char* names[] = {"certID", "admDivCode", "stYear", "vtCode", "voucherNo", "errMsg"};
  const char* types[] = {"xsd:string",
                         "xsd:string",
                         "xsd:int",
                         "xsd:string",
                         "ns1:ArrayOf_soapenc_string",
                         "ns1:ArrayOf_soapenc_string"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string at = "/e:Envelope/e:Body/s:confirmVoucherFail/*[" + std::to_string(i + 1) + "]";
    EXPECT_EQ(xpath(request, ("local-name(" + at + ")").c_str()), names[i]);
    // Each accessor carries an xsi:type; string arrays are typed ns1:ArrayOf_soapenc_string.
    EXPECT_EQ(xpath(request, ("string(" + at + "/@i:type)").c_str()), types[i]);
    // Parameters are unqualified, as RPC/encoded accessors are.
    EXPECT_EQ(xpath(request, ("namespace-uri(" + at + ")").c_str()), "");
  }
  // arrayType gives the item type and the count: two items give [2].
  EXPECT_EQ(xpath(request, "string(//voucherNo/@c:arrayType)"), "soapenc:string[2]");
  EXPECT_EQ(xpath(request, "string(//voucherNo/item[2])"), "V2");
  // The XPath string value equals the raw text, so the XML special characters were escaped in the
  // request and restored by parsing.
  EXPECT_EQ(xpath(request, "string(//errMsg/item)"), "坏&<>");
  EXPECT_EQ(xpath(request, "string(//stYear)"), "2026");

  // read_request must resolve the operation to the table entry itself (compared by address) and
  // return arguments equal to those built.
  const SoapRequest read = read_request(request);
  EXPECT_EQ(read.operation, &op);
  EXPECT_EQ(read.arguments, arguments);
}

TEST(ServiceSoapRequest, BytesAndTextSurviveTheWireExactly) {
  // Carriage returns would be normalised away by any XML parser unless escaped; base64 voucher
  // numbers carry CR LF every 76 characters.
  const std::string text_with_line_ends = std::string(76, 'A') + "\r\n" + "QUJD\r\n" + "tab\tlf\n中文";
  const Operation& op = *find_operation("query2DCODE");
  // The minimum int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // int.
  const std::vector<SoapValue> arguments = {text_with_line_ends, std::string(), int32_t{-2147483647 - 1},
                                            all_bytes()};
  const std::string request = build_request(op, arguments);
  // The fourth parameter, xml, is a Bytes parameter sent as base64Binary, so all 256 byte values
  // survive.
  EXPECT_EQ(xpath(request, "string(//xml/@i:type)"), "xsd:base64Binary");
  EXPECT_EQ(read_request(request).arguments, arguments);
}

TEST(ServiceSoapRequest, RejectsWhatTheMessageCannotCarry) {
  const Operation& op = *find_operation("getVoucherType");
  struct Case {
    const char* label;
    std::vector<SoapValue> arguments;
    ErrorKind kind;
  };
  // Every case must fail with ErrorKind::Argument: text that is not valid UTF-8, characters XML
  // 1.0 cannot hold, a value of the wrong variant alternative, and too few or too many arguments.
  const Case cases[] = {
      {"invalid UTF-8 (GBK bytes)", {std::string("\xD6\xD0")}, ErrorKind::Argument},
      {"truncated sequence", {std::string("ab\xE4\xB8")}, ErrorKind::Argument},
      {"surrogate", {std::string("\xED\xA0\x80")}, ErrorKind::Argument},
      {"U+FFFF, no XML character", {std::string("\xEF\xBF\xBF")}, ErrorKind::Argument},
      {"control character", {std::string("a\x01")}, ErrorKind::Argument},
      {"wrong type", {int32_t{5}}, ErrorKind::Argument},
      {"too few", {}, ErrorKind::Argument},
      {"too many", {std::string("a"), std::string("b")}, ErrorKind::Argument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      // build_request must throw rather than produce a request for any of these inputs.
      build_request(op, c.arguments);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
    }
  }
}

TEST(ServiceSoapRequest, ServerRejectsMalformedCalls) {
  const std::string prefix = "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body>";
  const std::string ns = std::string(" xmlns:n='") + kServiceNamespace + "'";
  // The cases check that parameter names match case-sensitively, that an element in another
  // namespace is not taken for the operation, and that 2147483648, one past the int32 maximum, is
  // refused rather than wrapped.
  const std::pair<const char*, std::string> cases[] = {
      {"not xml", "<e:Envelope"},
      {"not an envelope", "<Envelope/>"},
      {"unknown operation", prefix + "<n:noSuchThing" + ns + "/></e:Body></e:Envelope>"},
      {"wrong namespace",
       prefix + "<getVoucherType "
                "xmlns='urn:other'><admDivCode>1</admDivCode></getVoucherType></e:Body></e:Envelope>"},
      {"misnamed parameter", prefix + "<n:getVoucherType" + ns +
                                 "><admdivcode>1</admdivcode></n:getVoucherType></e:Body></e:Envelope>"},
      {"missing parameter", prefix + "<n:getVoucherType" + ns + "/></e:Body></e:Envelope>"},
      {"extra parameter", prefix + "<n:getVoucherType" + ns +
                              "><admDivCode>1</admDivCode><x/></n:getVoucherType></e:Body></e:Envelope>"},
      {"int out of range", prefix + "<n:getVmIdByVoucherNo" + ns +
                               "><admDivCode/><stYear>2147483648</stYear><vtCode/><voucherNo/></"
                               "n:getVmIdByVoucherNo></e:Body></e:Envelope>"},
  };
  for (const auto& [label, body] : cases) {
    SCOPED_TRACE(label);
    try {
      read_request(body);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      // Malformed requests fail with ErrorKind::Format, unlike bad arguments on the building side,
      // which fail with ErrorKind::Argument.
      EXPECT_EQ(error.kind(), ErrorKind::Format) << error.what();
    }
  }
}

// Answers written the way an Axis service writes them: other prefixes, multi-reference values,
// typed items, nil values.
TEST(ServiceSoapResponse, ReadsAnswersAsAxisWritesThem) {
  // head declares the prefixes Axis uses (soapenv, xsd, xsi, soapenc); each case body is placed
  // between head and tail.
  const std::string head =
      "<?xml version='1.0' encoding='UTF-8'?><soapenv:Envelope "
      "xmlns:soapenv='http://schemas.xmlsoap.org/soap/envelope/'"
      " xmlns:xsd='http://www.w3.org/2001/XMLSchema' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
      " xmlns:soapenc='http://schemas.xmlsoap.org/soap/encoding/'><soapenv:Body>";
  const std::string tail = "</soapenv:Body></soapenv:Envelope>";
  struct Case {
    const char* operation;
    std::string body;
    SoapValue expected;
  };
  // The cases cover several reading rules. Base64 with line breaks and a space inside still
  // decodes; &#13; yields a CR; xsi:nil gives an empty string; an int padded with spaces is
  // trimmed, and a result element named just "return" is accepted. A Map arrives through multiRef
  // href links, with a long value, an int key and a nil value. anyType items follow their
  // xsi:type, an untyped item reads as a string, and a short becomes int32. An empty response
  // element gives monostate.
  const Case cases[] = {
      {"getDate",
       "<ns1:getDateResponse xmlns:ns1='urn:x'><getDateReturn xsi:type='xsd:base64Binary'>MjAy\nNi0x\r\nMi0x "
       "Mg==</getDateReturn></ns1:getDateResponse>",
       std::string("2026-12-12")},
      {"getSureConfFile",
       "<ns1:getSureConfFileResponse xmlns:ns1='urn:x'><getSureConfFileReturn "
       "xsi:type='xsd:string'>a&#13;\nb</getSureConfFileReturn></ns1:getSureConfFileResponse>",
       std::string("a\r\nb")},
      {"getEStampProvider",
       "<ns1:getEStampProviderResponse xmlns:ns1='urn:x'><getEStampProviderReturn "
       "xsi:nil='true'/></ns1:getEStampProviderResponse>",
       std::string()},
      {"getErrModeFlag",
       "<ns1:getErrModeFlagResponse xmlns:ns1='urn:x'><return xsi:type='xsd:int'> -7 "
       "</return></ns1:getErrModeFlagResponse>",
       int32_t{-7}},
      {"queryVoucherType",
       "<ns1:queryVoucherTypeResponse xmlns:ns1='urn:x'><queryVoucherTypeReturn "
       "href='#id0'/></ns1:queryVoucherTypeResponse>"
       "<multiRef id='id0' xmlns:ns2='http://xml.apache.org/xml-soap' xsi:type='ns2:Map'>"
       "<item><key xsi:type='soapenc:string'>5201</key><value href='#id1'/></item>"
       "<item><key xsi:type='xsd:int'>3</key><value xsi:nil='true'/></item></multiRef>"
       "<multiRef id='id1' xsi:type='xsd:long'>9000000000</multiRef>",
       Map{{std::string("5201"), int64_t{9000000000}}, {int32_t{3}, std::monostate{}}}},
      {"queryStampPosition",
       "<ns1:queryStampPositionResponse xmlns:ns1='urn:x'><queryStampPositionReturn "
       "soapenc:arrayType='xsd:anyType[6]'>"
       "<item xsi:type='xsd:string'>章</item><item xsi:type='xsd:boolean'>true</item><item "
       "xsi:type='xsd:double'>2.5</item>"
       "<item xsi:type='xsd:base64Binary'>AAE=</item><item>untyped</item><item xsi:type='xsd:short'>-3</item>"
       "</queryStampPositionReturn></ns1:queryStampPositionResponse>",
       ArrayOf_xsd_anyType{std::string("章"), true, 2.5, AnyBytes{std::string("\0\1", 2)},
                           std::string("untyped"), int32_t{-3}}},
      {"writeLog", "<ns1:writeLogResponse xmlns:ns1='urn:x'/>", std::monostate{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(read_response(*find_operation(c.operation), head + c.body + tail), c.expected);
  }
}

TEST(ServiceSoapResponse, HonoursTheEncodingTheAnswerDeclares) {
  // "中文" in GBK is D6 D0 CE C4; the reader hands UTF-8 to the caller.
  const std::string gbk_answer =
      "<?xml version='1.0' encoding='GBK'?><e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'>"
      "<e:Body><r:getEStampProviderResponse xmlns:r='urn:x'><getEStampProviderReturn>\xD6\xD0\xCE\xC4"
      "</getEStampProviderReturn></r:getEStampProviderResponse></e:Body></e:Envelope>";
  // The reader decodes using the encoding named in the XML declaration, so the caller gets UTF-8
  // text.
  EXPECT_EQ(read_response(*find_operation("getEStampProvider"), gbk_answer), SoapValue(std::string("中文")));
}

TEST(ServiceSoapResponse, FaultIsRaisedWithItsFaultString) {
  const Operation& op = *find_operation("getVoucherAndSign");
  try {
    // build_fault writes a fault envelope; read_response must raise it as SoapFault with both the
    // fault string and the fault code.
    read_response(op, build_fault("soapenv:Server", "凭证不存在: 110000/2026"));
    FAIL() << "no fault raised";
  } catch (const SoapFault& fault) {
    EXPECT_STREQ(fault.what(), "凭证不存在: 110000/2026");
    EXPECT_EQ(fault.fault_code(), "soapenv:Server");
  }
}

TEST(ServiceSoapResponse, MalformedAnswersRaiseFormatErrors) {
  const Operation& op = *find_operation("getErrModeFlag");
  // good is a valid answer; the loop below cuts it at every length.
  const std::string good = build_response(op, int32_t{1});
  // Each case must raise a Format error and never a SoapFault. The cases are an empty text, an
  // HTML page, the response of another operation, a missing result, an href to an id that does not
  // exist, a document type declaration, and an int that is not a number.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"html error page", "<html><body>Bad gateway</body></html>"},
      {"response of another operation", build_response(*find_operation("getDate"), std::string("x"))},
      {"no result",
       "<e:Envelope "
       "xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><getErrModeFlagResponse/></e:Body></"
       "e:Envelope>"},
      {"dangling reference",
       "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><getErrModeFlagResponse><r "
       "href='#nowhere'/></getErrModeFlagResponse></e:Body></e:Envelope>"},
      {"document type declaration (entities could expand without bound)",
       "<!DOCTYPE e:Envelope [<!ENTITY n \"7\">]>"
       "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><getErrModeFlagResponse>"
       "<r>&n;</r></getErrModeFlagResponse></e:Body></e:Envelope>"},
      {"not a number",
       "<e:Envelope "
       "xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><getErrModeFlagResponse><r>12a</r></"
       "getErrModeFlagResponse></e:Body></e:Envelope>"},
  };
  for (const auto& [label, body] : cases) {
    SCOPED_TRACE(label);
    try {
      read_response(op, body);
      ADD_FAILURE() << "no error";
    } catch (const SoapFault&) {
      ADD_FAILURE() << "raised as a fault";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Format) << error.what();
    }
  }
  // Every strict prefix of a valid answer fails cleanly.
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_THROW(read_response(op, good.substr(0, length)), Error) << "prefix " << length;
  }
}

TEST(ServiceSoapResponse, ResultsOfEveryTypeRoundTrip) {
  // The values are chosen for edge cases. They include bytes of every value and empty bytes, text
  // with XML specials and CR LF, the largest int32, and an empty array. One array holds a null, a
  // negative int64, a double that needs full precision, and raw bytes. The maps are an empty one
  // and one mixing string and int values.
  const std::pair<const char*, SoapValue> cases[] = {
      {"getTime", all_bytes()},
      {"getTime", std::string()},
      {"getESignProviderInfo", std::string("SURE 签名服务 <&>\r\n")},
      {"querySentVoucherStatus", int32_t{2147483647}},
      {"getStampInfo", ArrayOf_xsd_anyType{}},
      {"getStampInfo",
       ArrayOf_xsd_anyType{std::monostate{}, int64_t{-1}, 1e-300, false, AnyBytes{all_bytes()}}},
      {"saveSignVoucher", Map{}},
      {"saveSignVoucher",
       Map{{std::string("result"), std::string("成功")}, {std::string("code"), int32_t{0}}}},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    const Operation& op = *find_operation(name);
    // Equality compares the variant alternative too, so int64_t{-1} coming back as an int32 would
    // fail.
    EXPECT_EQ(read_response(op, build_response(op, value)), value);
  }
}

}  // namespace
}  // namespace vellum::service
