// The service client against the simulator on loopback: every operation with its types,
// binding through the WSDL, faults and transport errors.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control/service/ocx_web_service_handler.h"
#include "control/service/operations.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace vellum::service {
namespace {

using testkit::evoucher::EvoucherSimulator;
using H = OCXWebServiceHandler;
using Args = std::vector<SoapValue>;

const std::string& S(const Args& a, size_t i) { return std::get<std::string>(a.at(i)); }
int32_t I(const Args& a, size_t i) { return std::get<int32_t>(a.at(i)); }
const ArrayOf_soapenc_string& A(const Args& a, size_t i) { return std::get<ArrayOf_soapenc_string>(a.at(i)); }

// A value of `type` that differs from every other position's, so swapped arguments show.
SoapValue sample(SoapType type, size_t position) {
  // The position is mixed into every value, so two parameters of the same type never carry equal
  // values and a swap shows in the recorded call.
  const std::string tag = std::to_string(position);
  switch (type) {
    case SoapType::String:
      // Each string carries non-ASCII text, the XML special characters <, & and >, and a CR LF
      // pair, all of which must reach the simulator unchanged.
      return "参数" + tag + " <&> \r\n end";
    case SoapType::Int:
      // Odd positions give -1000 × (position + 1) and even ones 2026 + position: position 1 gives
      // -2000 and position 2 gives 2028. The product is computed in size_t and wraps; the
      // conversion to int32_t brings it back to the negative value.
      return static_cast<int32_t>(position % 2 ? -1000 * (position + 1) : 2026 + position);
    case SoapType::Bytes: {
      std::string bytes;
      // All 256 byte values, shifted by the position, so every value from 0x00 to 0xFF is sent and
      // each parameter's sequence starts at a different byte.
      for (int i = 0; i < 256; ++i) bytes += static_cast<char>((i + position) & 0xFF);
      return bytes;
    }
    case SoapType::StringArray:
      // The empty item in the middle checks that empty strings keep their place in an array.
      return ArrayOf_soapenc_string{"V" + tag, "", "凭证" + tag};
    case SoapType::AnyTypeArray:
      // One item of each any-type alternative: a string, an int32, a 64-bit value (2^40) too large
      // for int32, a double, a bool, bytes holding a NUL and 0xFF, and a null.
      return ArrayOf_xsd_anyType{"t" + tag, static_cast<int32_t>(position),     int64_t{1} << 40, 0.5,
                                 true,      AnyBytes{std::string("\0\xFF", 2)}, std::monostate{}};
    case SoapType::Map:
      return Map{{"k" + tag, static_cast<int32_t>(position)}};
    case SoapType::None:
      break;
  }
  // SoapType::None, and any value the switch does not return for, yields an empty SoapValue.
  return std::monostate{};
}

// The canned answer depends on the result type and on the operation's name or number, so each
// operation's answer differs. For example, getErrModeFlag, number 67 with an Int result, answers
// 67 × -7 = -469. The simulator is loaded with this value and the test expects the same value back
// from the typed call.
SoapValue answer_for(const Operation& op) {
  switch (op.result) {
    case SoapType::String:
      return "答复:" + std::string(op.name);
    case SoapType::Int:
      return static_cast<int32_t>(op.number * -7);
    case SoapType::Bytes:
      // The leading NUL and 0xFF bytes check that a bytes result is not cut at a NUL or decoded as
      // text.
      return std::string("\x00\xFF", 2) + op.name;
    case SoapType::AnyTypeArray:
      return ArrayOf_xsd_anyType{std::string(op.name), static_cast<int32_t>(op.number), false};
    case SoapType::Map:
      // The map mixes a string key with an int key and a null value, so key types and nil values
      // both cross the wire.
      return Map{{std::string("operation"), std::string(op.name)}, {int32_t{op.number}, std::monostate{}}};
    default:
      // Operations with a None result answer empty, which is also what their rows return after
      // calling the void method.
      return std::monostate{};
  }
}

struct Row {
  const char* name;
  std::function<SoapValue(H&, const Args&)> call;
};

// Rows must be in the order of operations(), because the round-trip test pairs them by index and
// checks that the names agree. The static vector is built once, on the first call, and reused.
const std::vector<Row>& typed_calls() {
  static const std::vector<Row> rows = {
      {"getDate", [](H& h, const Args& a) -> SoapValue { return h.getDate(); }},
      {"getTime", [](H& h, const Args& a) -> SoapValue { return h.getTime(); }},
      {"getModelStamp", [](H& h, const Args& a) -> SoapValue { return h.getModelStamp(S(a, 0), S(a, 1)); }},
      {"query2DCODE",
       [](H& h, const Args& a) -> SoapValue { return h.query2DCODE(S(a, 0), S(a, 1), I(a, 2), S(a, 3)); }},
      {"getVoucherType", [](H& h, const Args& a) -> SoapValue { return h.getVoucherType(S(a, 0)); }},
      {"getVmIdByVoucherNo",
       [](H& h, const Args& a) -> SoapValue {
         // The int parameter's position differs between operations (index 1 here, index 2 in
         // most), so each lambda follows its own operation's declared order.
         return h.getVmIdByVoucherNo(S(a, 0), I(a, 1), S(a, 2), S(a, 3));
       }},
      {"verfiySignWithoutPosition",
       [](H& h, const Args& a) -> SoapValue {
         return h.verfiySignWithoutPosition(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"getStampInfo",
       [](H& h, const Args& a) -> SoapValue { return h.getStampInfo(S(a, 0), S(a, 1), I(a, 2), S(a, 3)); }},
      {"getModelSign", [](H& h, const Args& a) -> SoapValue { return h.getModelSign(S(a, 0), S(a, 1)); }},
      {"getPrintInfo",
       [](H& h, const Args& a) -> SoapValue {
         return h.getPrintInfo(S(a, 0), S(a, 1), S(a, 2), I(a, 3), S(a, 4));
       }},
      {"getSignStamp",
       [](H& h, const Args& a) -> SoapValue { return h.getSignStamp(S(a, 0), I(a, 1), S(a, 2), S(a, 3)); }},
      {"getSignStampInfo",
       [](H& h, const Args& a) -> SoapValue {
         return h.getSignStampInfo(S(a, 0), I(a, 1), S(a, 2), S(a, 3));
       }},
      {"getSignVoucherList",
       [](H& h, const Args& a) -> SoapValue {
         return h.getSignVoucherList(S(a, 0), I(a, 1), S(a, 2), S(a, 3));
       }},
      {"getVoucherAndSign",
       [](H& h, const Args& a) -> SoapValue {
         return h.getVoucherAndSign(S(a, 0), I(a, 1), S(a, 2), S(a, 3));
       }},
      {"getBillAndSign",
       [](H& h, const Args& a) -> SoapValue { return h.getBillAndSign(S(a, 0), I(a, 1), S(a, 2), S(a, 3)); }},
      {"getVoucherModel",
       [](H& h, const Args& a) -> SoapValue { return h.getVoucherModel(S(a, 0), S(a, 1)); }},
      {"getBillModel", [](H& h, const Args& a) -> SoapValue { return h.getBillModel(S(a, 0), S(a, 1)); }},
      {"writeLog",
       [](H& h, const Args& a) -> SoapValue {
         // writeLog returns nothing; the lambda answers an empty SoapValue so the comparison with
         // answer_for's None answer still holds.
         h.writeLog(S(a, 0), S(a, 1), S(a, 2), I(a, 3), S(a, 4), S(a, 5), S(a, 6), S(a, 7));
         return std::monostate{};
       }},
      {"getTestToolsParameters", [](H& h, const Args& a) -> SoapValue { return h.getTestToolsParameters(); }},
      {"getEStampProvider", [](H& h, const Args& a) -> SoapValue { return h.getEStampProvider(); }},
      {"getESignProviderInfo", [](H& h, const Args& a) -> SoapValue { return h.getESignProviderInfo(); }},
      {"getSureConfFile", [](H& h, const Args& a) -> SoapValue { return h.getSureConfFile(); }},
      {"getAdmDivCodes", [](H& h, const Args& a) -> SoapValue { return h.getAdmDivCodes(); }},
      {"getDecOrgList", [](H& h, const Args& a) -> SoapValue { return h.getDecOrgList(S(a, 0)); }},
      {"getEStampServerUrl", [](H& h, const Args& a) -> SoapValue { return h.getEStampServerUrl(); }},
      {"getSrcOrg", [](H& h, const Args& a) -> SoapValue { return h.getSrcOrg(S(a, 0)); }},
      {"addPrintTimes",
       [](H& h, const Args& a) -> SoapValue {
         h.addPrintTimes(S(a, 0), I(a, 1), S(a, 2), S(a, 3));
         return std::monostate{};
       }},
      {"getVoucherModelByVmId",
       [](H& h, const Args& a) -> SoapValue { return h.getVoucherModelByVmId(S(a, 0)); }},
      {"getCurServerVersion", [](H& h, const Args& a) -> SoapValue { return h.getCurServerVersion(); }},
      {"verfiyVoucherOriginal",
       [](H& h, const Args& a) -> SoapValue {
         h.verfiyVoucherOriginal(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
         return std::monostate{};
       }},
      {"verfiyBillOriginal",
       [](H& h, const Args& a) -> SoapValue {
         h.verfiyBillOriginal(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
         return std::monostate{};
       }},
      {"saveStampVoucher",
       [](H& h, const Args& a) -> SoapValue {
         return h.saveStampVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"saveStampBill",
       [](H& h, const Args& a) -> SoapValue {
         return h.saveStampBill(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"saveSignVoucher",
       [](H& h, const Args& a) -> SoapValue {
         return h.saveSignVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"saveSignBill",
       [](H& h, const Args& a) -> SoapValue {
         return h.saveSignBill(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"writeVoucher",
       [](H& h, const Args& a) -> SoapValue {
         return h.writeVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6));
       }},
      {"sendVoucher",
       [](H& h, const Args& a) -> SoapValue {
         // Here the int is at index 4 and the string array last, at index 6; sendVoucherFullSigns
         // below has the same layout.
         h.sendVoucher(S(a, 0), S(a, 1), S(a, 2), S(a, 3), I(a, 4), S(a, 5), A(a, 6));
         return std::monostate{};
       }},
      {"saveAndSendVoucher",
       [](H& h, const Args& a) -> SoapValue {
         return h.saveAndSendVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6));
       }},
      {"signStampByNos",
       [](H& h, const Args& a) -> SoapValue {
         return h.signStampByNos(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4), S(a, 5));
       }},
      {"signStampByNosAndSend",
       [](H& h, const Args& a) -> SoapValue {
         return h.signStampByNosAndSend(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6),
                                        S(a, 7));
       }},
      {"readVoucher",
       [](H& h, const Args& a) -> SoapValue {
         return h.readVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), I(a, 4));
       }},
      {"readVoucherAgain",
       [](H& h, const Args& a) -> SoapValue {
         return h.readVoucherAgain(S(a, 0), S(a, 1), I(a, 2), S(a, 3), I(a, 4));
       }},
      {"readBillAgain",
       [](H& h, const Args& a) -> SoapValue {
         return h.readBillAgain(S(a, 0), S(a, 1), I(a, 2), S(a, 3), I(a, 4));
       }},
      {"readVoucherByNo",
       [](H& h, const Args& a) -> SoapValue {
         return h.readVoucherByNo(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
       }},
      {"lookVoucherByNo",
       [](H& h, const Args& a) -> SoapValue {
         return h.lookVoucherByNo(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
       }},
      {"lookBillByNo",
       [](H& h, const Args& a) -> SoapValue {
         return h.lookBillByNo(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
       }},
      {"querySentVoucherStatus",
       [](H& h, const Args& a) -> SoapValue {
         return h.querySentVoucherStatus(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"queryVoucherPrintCount",
       [](H& h, const Args& a) -> SoapValue {
         return h.queryVoucherPrintCount(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"queryVoucherType",
       [](H& h, const Args& a) -> SoapValue { return h.queryVoucherType(S(a, 0), S(a, 1), I(a, 2)); }},
      {"queryStampPosition",
       [](H& h, const Args& a) -> SoapValue {
         return h.queryStampPosition(S(a, 0), S(a, 1), I(a, 2), S(a, 3));
       }},
      {"queryStampPositionWithName",
       [](H& h, const Args& a) -> SoapValue {
         return h.queryStampPositionWithName(S(a, 0), S(a, 1), I(a, 2), S(a, 3));
       }},
      {"confirmVoucher",
       [](H& h, const Args& a) -> SoapValue {
         h.confirmVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
         return std::monostate{};
       }},
      {"confirmVoucherFail",
       [](H& h, const Args& a) -> SoapValue {
         // Two string-array parameters in a row; returnVoucher below has the same shape.
         h.confirmVoucherFail(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4), A(a, 5));
         return std::monostate{};
       }},
      {"returnVoucher",
       [](H& h, const Args& a) -> SoapValue {
         h.returnVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4), A(a, 5));
         return std::monostate{};
       }},
      {"discardVoucher",
       [](H& h, const Args& a) -> SoapValue {
         h.discardVoucher(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
         return std::monostate{};
       }},
      {"sendVoucherFullSigns",
       [](H& h, const Args& a) -> SoapValue {
         h.sendVoucherFullSigns(S(a, 0), S(a, 1), S(a, 2), S(a, 3), I(a, 4), S(a, 5), A(a, 6));
         return std::monostate{};
       }},
      {"cancelStamp",
       [](H& h, const Args& a) -> SoapValue {
         h.cancelStamp(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
         return std::monostate{};
       }},
      {"signByNos",
       [](H& h, const Args& a) -> SoapValue {
         return h.signByNos(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4), S(a, 5));
       }},
      {"signByNosAndSend",
       [](H& h, const Args& a) -> SoapValue {
         return h.signByNosAndSend(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6), S(a, 7));
       }},
      {"getVoucherStatement",
       [](H& h, const Args& a) -> SoapValue {
         return h.getVoucherStatement(S(a, 0), I(a, 1), S(a, 2), S(a, 3), S(a, 4));
       }},
      {"batchQuerySentVoucherStatus",
       [](H& h, const Args& a) -> SoapValue {
         return h.batchQuerySentVoucherStatus(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
       }},
      {"batchQueryAllBillStatus",
       [](H& h, const Args& a) -> SoapValue {
         return h.batchQueryAllBillStatus(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
       }},
      {"queryVoucherLogs",
       [](H& h, const Args& a) -> SoapValue {
         return h.queryVoucherLogs(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
       }},
      {"signWithoutPosition",
       [](H& h, const Args& a) -> SoapValue {
         return h.signWithoutPosition(S(a, 0), S(a, 1), I(a, 2), S(a, 3), S(a, 4));
       }},
      {"cancelSignWithoutPosition",
       [](H& h, const Args& a) -> SoapValue {
         h.cancelSignWithoutPosition(S(a, 0), S(a, 1), I(a, 2), S(a, 3), A(a, 4));
         return std::monostate{};
       }},
      {"parseVoucherXml", [](H& h, const Args& a) -> SoapValue { return h.parseVoucherXml(S(a, 0)); }},
      {"getErrModeFlag", [](H& h, const Args& a) -> SoapValue { return h.getErrModeFlag(); }},
  };
  // The rows end with getErrModeFlag, matching the table's last entry.
  return rows;
}

TEST(ServiceRoundTrip, EveryOperationCarriesItsArgumentsAndResultWithTheirTypes) {
  EvoucherSimulator simulator;
  for (const Operation& op : operations()) {
    simulator.set_answer(op.name, answer_for(op));  // no data-backed checks in the way
  }
  // Passing true binds through a WSDL address; the endpoint is read from the WSDL on the first
  // call, as the next test shows.
  auto handler = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  // Equal sizes make the index pairing below cover each operation exactly once.
  ASSERT_EQ(typed_calls().size(), operations().size());
  for (size_t i = 0; i < typed_calls().size(); ++i) {
    const Row& row = typed_calls()[i];
    const Operation& op = operations()[i];
    SCOPED_TRACE(op.name);
    ASSERT_STREQ(row.name, op.name);
    Args arguments;
    // Arguments come from the declared parameter types, so a row whose accessors disagree with the
    // table throws before any request is sent.
    for (size_t p = 0; p < op.parameters.size(); ++p) arguments.push_back(sample(op.parameters[p].type, p));

    const SoapValue result = row.call(*handler, arguments);

    // Equality also compares the variant alternative, so an Int answer read back as another type
    // fails.
    EXPECT_EQ(result, answer_for(op));
    const auto calls = simulator.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().operation, op.name);
    // The simulator records the arguments it decoded; equality with those sent proves their order,
    // types and every byte survived the request.
    EXPECT_EQ(calls.back().arguments, arguments);
  }
  // The total shows each typed call reached the simulator exactly once.
  EXPECT_EQ(simulator.calls().size(), operations().size());
}

TEST(ServiceRoundTrip, TheWsdlIsFetchedOncePerBinding) {
  EvoucherSimulator simulator;
  auto handler = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  // Creating the handler does not fetch the WSDL; the fetch happens on the first call.
  EXPECT_EQ(simulator.wsdl_fetches(), 0);  // binding alone fetches nothing
  for (int i = 0; i < 5; ++i) EXPECT_EQ(handler->getESignProviderInfo(), "SURE");
  // Five calls share a single fetch: the binding keeps the description it read.
  EXPECT_EQ(simulator.wsdl_fetches(), 1);
  // The endpoint is the address the WSDL names, not the WSDL URL the handler was given.
  EXPECT_EQ(handler->endpoint(), simulator.endpoint_url());

  // A new handler is a separate binding with its own fetch; its two calls add exactly one, giving
  // two in all.
  auto rebound = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  rebound->getErrModeFlag();
  rebound->getErrModeFlag();
  EXPECT_EQ(simulator.wsdl_fetches(), 2);
}

TEST(ServiceRoundTrip, AnUnobtainableWsdlRaisesAWsdlMessageAndTheNextCallRetries) {
  EvoucherSimulator simulator;
  struct Case {
    const char* label;
    std::function<void()> break_it;
  };
  // Each case breaks the simulator in a different way before a fresh handler is bound.
  const Case cases[] = {
      {"service down", [&] { simulator.set_down(true); }},
      {"not a service description", [&] { simulator.set_wsdl_override("<html>maintenance</html>"); }},
      {"description of another service",
       [&] { simulator.set_wsdl_override("<definitions xmlns='http://schemas.xmlsoap.org/wsdl/'/>"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.break_it();
    auto handler = GetOCXWebServiceHandler(true, simulator.wsdl_url());
    try {
      // The first call triggers the WSDL fetch, which fails and must raise WsdlError with "WSDL"
      // in its message.
      handler->getESignProviderInfo();
      ADD_FAILURE() << "no error";
    } catch (const WsdlError& error) {
      EXPECT_NE(std::string(error.what()).find("WSDL"), std::string::npos) << error.what();
    }
    // Both the down flag and the override are reset after every case, so no case leaks into the
    // next.
    simulator.set_down(false);
    simulator.set_wsdl_override(std::nullopt);
    // The same handler succeeds now, so a failed fetch is not remembered and the next call fetches
    // again.
    EXPECT_EQ(handler->getESignProviderInfo(), "SURE");
  }

  // Nobody listening at all.
  const std::string wsdl_url = simulator.wsdl_url();
  simulator.stop();
  auto handler = GetOCXWebServiceHandler(true, wsdl_url);
  try {
    // load_wsdl forces the fetch directly; with nothing listening, the connection failure is still
    // reported as WsdlError.
    handler->load_wsdl();
    ADD_FAILURE() << "no error";
  } catch (const WsdlError& error) {
    EXPECT_NE(std::string(error.what()).find("WSDL"), std::string::npos) << error.what();
  }
}

TEST(ServiceRoundTrip, FaultsSurfaceWithTheirFaultStringAndLeaveTheBindingUsable) {
  EvoucherSimulator simulator;
  auto handler = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"getVoucherAndSign", [&] { handler->getVoucherAndSign("110000", 2026, "5201", "MjAyNjAwMDAwMQ=="); }},
      {"addPrintTimes", [&] { handler->addPrintTimes("110000", 2026, "5201", "MjAyNjAwMDAwMQ=="); }},
      {"queryVoucherType", [&] { handler->queryVoucherType("c", "110000", 2026); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // set_fault scripts a fault with this string and fault code for the named operation only; the
    // string contains non-ASCII text and XML special characters.
    simulator.set_fault(name, "凭证服务异常: " + std::string(name) + " <失败>",
                        "soapenv:Server.userException");
    try {
      call();
      ADD_FAILURE() << "no fault";
    } catch (const SoapFault& fault) {
      // what() must equal the fault string exactly, so escaping in the fault text must be undone.
      EXPECT_EQ(std::string(fault.what()), "凭证服务异常: " + std::string(name) + " <失败>");
      EXPECT_EQ(fault.fault_code(), "soapenv:Server.userException");
    }
    // clear_scripts removes the fault; the same handler must then complete the call, so a fault
    // leaves the binding usable.
    simulator.clear_scripts();
    EXPECT_NO_THROW(call());
  }
  // A fault from the service's own checks reads the same way.
  try {
    // No fault is scripted here; the simulator raises it itself when the arguments match no
    // template.
    handler->getVoucherModel("999999", "0000");
    ADD_FAILURE() << "no fault";
  } catch (const SoapFault& fault) {
    EXPECT_EQ(std::string(fault.what()), "未找到凭证模板: 999999/0000");
  }
}

TEST(ServiceRoundTrip, TransportErrorsAfterBindingAreRaisedWithTheirMessage) {
  EvoucherSimulator simulator;
  auto handler = GetOCXWebServiceHandler(true, simulator.wsdl_url());
  // The WSDL is read up front, so the failures below arise on the operation call and not while
  // binding.
  handler->load_wsdl();

  simulator.set_down(true);  // 503 with an HTML page, no fault
  try {
    handler->getDate();
    ADD_FAILURE() << "no error";
  } catch (const SoapFault&) {
    ADD_FAILURE() << "an HTTP error is not a fault";
  } catch (const platform::Error& error) {
    // The message must carry the HTTP status 503.
    EXPECT_NE(std::string(error.what()).find("503"), std::string::npos) << error.what();
  }
  simulator.set_down(false);
  // Once the service is back, the same handler answers normally.
  EXPECT_EQ(handler->getDate(), "2026-12-12");

  // With the server gone after binding, the connection failure must surface as
  // platform::HttpError; a WsdlError would mean the handler tried to read the WSDL again.
  simulator.stop();
  try {
    handler->getDate();
    ADD_FAILURE() << "no error";
  } catch (const WsdlError&) {
    ADD_FAILURE() << "the WSDL was read already";
  } catch (const platform::HttpError& error) {
    EXPECT_FALSE(std::string(error.what()).empty());
  }
}

TEST(ServiceRoundTrip, ABareEndpointBindingNeedsNoWsdl) {
  EvoucherSimulator simulator;
  // Passing false binds straight to the endpoint URL, so the call runs without any WSDL fetch.
  auto handler = GetOCXWebServiceHandler(false, simulator.endpoint_url());
  EXPECT_EQ(handler->getEStampProvider(), "ZK");
  EXPECT_EQ(simulator.wsdl_fetches(), 0);
}

}  // namespace
}  // namespace vellum::service
