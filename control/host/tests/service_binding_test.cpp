// Binding the control to an e-voucher service address, driven through the dispatch table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/host/common_names.h"
#include "control/host/tests/control_fixture.h"
#include "control/service/ocx_web_service_handler.h"
#include "testkit/core/scoped_env.h"
#include "testkit/evoucher/evoucher_simulator.h"

namespace vellum::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Tests of SetEvoucherServiceUrl and setVellumEvoucherServiceUrl. recording_control swaps the
// control's binder for one that records each WSDL address it is asked for, so the tests can check
// address derivation without a live service.
class ServiceBindingTest : public ControlFixture {
 protected:
  // A control whose bindings are recorded and answered by `answer` (null: no binding made).
  std::unique_ptr<VellumDispatch> recording_control(bool make_binding) {
    ControlSettings settings;
    // The address is recorded before the binder decides, so an attempt shows in bound_addresses_
    // even when make_binding is false and null is returned.
    settings.bind_service = [this, make_binding](const std::string& wsdl) {
      bound_addresses_.push_back(wsdl);
      // With make_binding, the handler comes from GetOCXWebServiceHandler for that WSDL address
      // and is wrapped in a shared_ptr, which takes ownership of it.
      return make_binding ? std::shared_ptr<service::OCXWebServiceHandler>(service::GetOCXWebServiceHandler(true, wsdl))
                          : nullptr;
    };
    return create_vellum(std::move(settings));
  }

  // The default dataset with its e-signature provider set to "NONE". These tests set up no signing
  // server, so the served data names none.
  static testkit::evoucher::EvoucherData data_without_signing_server() {
    testkit::evoucher::EvoucherData data = testkit::evoucher::load_default_dataset();
    data.esign_provider = "NONE";
    return data;
  }

  // Every address given to the recording binder, in order. Tests clear it before each case because
  // one control may bind many times.
  std::vector<std::string> bound_addresses_;
};

TEST_F(ServiceBindingTest, AddressIsCutAtTheFirstServicesAndTheWsdlAddressDerivedFromIt) {
  struct Case {
    const char* url;
    int32_t code;             // with a binder that obtains no binding
    const char* wsdl;         // "" = nothing bound
    const char* base;         // VellumVoucherUrl afterwards
  };
  const Case cases[] = {
      {"http://10.0.0.5:7001/KRYN/services/OCXService", 102, "http://10.0.0.5:7001/KRYN/services/OCXService?wsdl",
       "http://10.0.0.5:7001/KRYN/"},
      {"http://h/a/services/x/services/y", 102, "http://h/a/services/OCXService?wsdl", "http://h/a/"},
      {"http://h/services", 102, "http://h/services/OCXService?wsdl", "http://h/"},
      {"http://h/KRYN/Services/OCXService", 101, "", ""},  // case-sensitive
      {"http://h/KRYN/", 101, "", ""},
      {"", 101, "", ""},
  };
  // One control serves every case, so the rows also show that each call replaces VellumVoucherUrl:
  // after earlier rows set it, an unmatched address leaves it empty.
  auto control = recording_control(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    bound_addresses_.clear();
    EXPECT_EQ(invoke(*control, "SetEvoucherServiceUrl", {c.url}), Variant::of_int(c.code));
    EXPECT_EQ(bound_addresses_, std::string(c.wsdl).empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.wsdl});
    EXPECT_EQ(control->object().VellumVoucherUrl, c.base);
    // GetLastErr returns error_message of the code the last call answered, so the code and the
    // text stay in step.
    EXPECT_EQ(invoke(*control, "GetLastErr"), Variant(error_message(c.code)));
  }
  // Neither a null binding nor an unmatched address shows a message box or writes a log line.
  EXPECT_THAT(messages(), IsEmpty());
  EXPECT_EQ(log_text(), "");
}

// create_vellum with default settings binds for real. That takes one WSDL fetch and exactly one
// operation, getESignProviderInfo. The control's base then equals the simulator's base_url.
TEST_F(ServiceBindingTest, BindingToARunningServiceAnswersZeroAndAskedForTheSigningProvider) {
  testkit::evoucher::EvoucherSimulator simulator(data_without_signing_server());
  auto control = create_vellum();
  EXPECT_EQ(invoke(*control, "SetEvoucherServiceUrl", {simulator.endpoint_url()}), Variant::of_int(0));
  EXPECT_EQ(invoke(*control, "GetLastErr"), Variant(""));
  EXPECT_EQ(control->object().VellumVoucherUrl, simulator.base_url());
  ASSERT_EQ(simulator.calls().size(), 1u);
  EXPECT_EQ(simulator.calls()[0].operation, "getESignProviderInfo");
  EXPECT_EQ(simulator.wsdl_fetches(), 1);

  // An address without "/services" keeps the earlier binding but answers 101.
  service::OCXWebServiceHandler* earlier = control->object().context().VellumOcxWebServiceObj.get();
  EXPECT_EQ(invoke(*control, "SetEvoucherServiceUrl", {"http://127.0.0.1/nothing"}), Variant::of_int(101));
  // Comparing the handler pointers shows that the 101 answer left the existing binding in place
  // rather than clearing or replacing it.
  EXPECT_EQ(control->object().context().VellumOcxWebServiceObj.get(), earlier);
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(ServiceBindingTest, UnreachableServiceAnswers110AndWritesFourLogLines) {
  testkit::evoucher::EvoucherSimulator simulator(data_without_signing_server());
  const std::string url = simulator.endpoint_url();
  struct Case {
    const char* what;
    std::function<void()> break_service;
  };
  const Case cases[] = {
      {"service answers 503", [&] { simulator.set_down(true); }},
      {"port closed", [&] { simulator.stop(); }},
  };
  // Two ways the service can be unreachable: a 503 reply and a stopped listener. Both must answer
  // 110 with the same message and four log lines: method name, input, error message and a
  // separator.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log directory is removed before each case, so log_text holds only the lines from this
    // case's call.
    std::filesystem::remove_all(temp_ / "documents" / "Vellum_Client_log");
    c.break_service();
    // The control is created after the service is broken, so binding is the control's first
    // contact with it.
    auto control = create_vellum();
    EXPECT_EQ(invoke(*control, "SetEvoucherServiceUrl", {url}), Variant::of_int(110));
    EXPECT_EQ(invoke(*control, "GetLastErr"), Variant("服务端webservice接口未连通"));
    EXPECT_EQ(log_text(), "2026-12-12 09:30:00 方法名:SetEvoucherServiceUrl\r\n"
                          "2026-12-12 09:30:00 输入参数:url:" + url + "\r\n"
                          "2026-12-12 09:30:00 错误信息:服务端webservice接口未连通\r\n"
                          "2026-12-12 09:30:00 *:********************************************************\r\n");
    EXPECT_THAT(messages(), IsEmpty());
  }
}

// A SOAP fault from getESignProviderInfo differs from the unreachable case. Its text is shown in a
// message box, and the log has three lines with no error line. The call answers 101.
TEST_F(ServiceBindingTest, OtherFailureShowsItsMessageLogsThreeLinesAndAnswers101) {
  testkit::evoucher::EvoucherSimulator simulator(data_without_signing_server());
  simulator.set_fault("getESignProviderInfo", "签名配置不可用");
  auto control = create_vellum();
  std::string url = simulator.endpoint_url();
  EXPECT_EQ(invoke(*control, "SetEvoucherServiceUrl", {url}), Variant::of_int(101));
  EXPECT_THAT(messages(), ElementsAre("签名配置不可用"));
  EXPECT_EQ(log_text(), "2026-12-12 09:30:00 方法名:SetEvoucherServiceUrl\r\n"
                        "2026-12-12 09:30:00 输入参数:url:" + url + "\r\n"
                        "2026-12-12 09:30:00 *:********************************************************\r\n");
  // The message stays until a method resets the code; reading properties does not.
  control->get("Caption");
  // After control->get, GetLastErr still returns the fixed text for the 101 answer, not the
  // fault's own message shown in the box.
  EXPECT_EQ(invoke(*control, "GetLastErr"), Variant("webservice地址参数为空"));
}

TEST_F(ServiceBindingTest, VellumAddressesBindTheCentralDeploymentWithoutCallingIt) {
  testkit::ScopedEnv env("VELLUM_SERVICE_CENTRAL_HOST", "10.9.8.7");
  struct Case {
    const char* url;
    bool make_binding;
    int32_t code;
    const char* wsdl;
  };
  const Case cases[] = {
      {"http://anyhost:1234/Vellum/whatever", true, 0, "http://10.9.8.7:8000/KRYN/services/VELLUMOCXService?wsdl"},
      {"https://x/y/Vellum/services/OCXService", false, 102,
       "http://10.9.8.7:8000/KRYN/services/VELLUMOCXService?wsdl"},
      {"http://h:9/KRYN/services/OCXService", true, 0, "http://h:9/KRYN/services/OCXService?wsdl"},
      {"http://h:9/KRYN/services/OCXService", false, 102, "http://h:9/KRYN/services/OCXService?wsdl"},
      {"http://h:9/vellum/x", true, 101, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    bound_addresses_.clear();
    auto control = recording_control(c.make_binding);
    EXPECT_EQ(invoke(*control, "setVellumEvoucherServiceUrl", {c.url}), Variant::of_int(c.code));
    EXPECT_EQ(bound_addresses_, std::string(c.wsdl).empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.wsdl});
    // The handler is set exactly when the call answered 0, so a 102 leaves no handler behind.
    EXPECT_EQ(control->object().context().VellumOcxWebServiceObj != nullptr, c.code == 0);
  }
  EXPECT_THAT(messages(), IsEmpty());
  EXPECT_EQ(log_text(), "");
}

// Even with the service down, setVellumEvoucherServiceUrl answers 0. It fetches no WSDL, calls no
// operation and writes no log, unlike SetEvoucherServiceUrl.
TEST_F(ServiceBindingTest, SetVellumAddressCallsNoOperation) {
  testkit::evoucher::EvoucherSimulator simulator(data_without_signing_server());
  simulator.set_down(true);
  auto control = create_vellum();
  EXPECT_EQ(invoke(*control, "setVellumEvoucherServiceUrl", {simulator.endpoint_url()}), Variant::of_int(0));
  EXPECT_EQ(simulator.wsdl_fetches(), 0);
  EXPECT_TRUE(simulator.calls().empty());
  EXPECT_EQ(log_text(), "");
}

// Before any binding, connectSignServer does not answer a code. The dispatch call itself fails
// with E_UNEXPECTED and a description, and the control stays usable, as the GetLastErr call shows.
TEST_F(ServiceBindingTest, MethodsNeedingTheServiceFailAsSafeCallsBeforeAnyBinding) {
  auto control = create_vellum();
  InvokeResult r = control->call("connectSignServer");
  EXPECT_EQ(r.hr, E_UNEXPECTED);
  EXPECT_THAT(r.error.description, HasSubstr("no e-voucher service is bound"));
  EXPECT_TRUE(control->call("GetLastErr").ok());
}

}  // namespace
}  // namespace vellum::host
