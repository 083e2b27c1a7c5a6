#pragma once
// The e-voucher service simulator: the WSDL and all operations of OCXWebServiceHandler, SOAP
// 1.1 RPC/encoded over HTTP on 127.0.0.1, backed by an EvoucherData set.
//
// Addresses: GET base_url() + "services/OCXService?wsdl" serves the WSDL (its soap:address is
// endpoint_url()); POST endpoint_url() takes operation calls; base_url() + "design/..." are the
// template designer's model page and save address (template_store.h). Other paths answer 404.
//
// Operations backed by the data set: getVoucherAndSign (voucher number base64-encoded GBK; the
// voucher-and-signatures document in GBK, empty when not held), getVoucherModel (the template
// document; a fault when there is none), verfiyVoucherOriginal (a fault unless the text is the
// held voucher text), lookVoucherByNo (base64 text of the voucher data document, GBK),
// addPrintTimes / queryVoucherPrintCount (print counts; numbers base64-encoded, comma-separated),
// getESignProviderInfo, getSureConfFile (base64 of the GBK configuration text),
// getEStampProvider, getEStampServerUrl, getDate, getTime, getErrModeFlag, saveStampVoucher (a
// voucher-result document of a held voucher with its exact text and a non-empty "SignStamp":
// the seal joins the voucher's seals, answer {result: "0"}; anything else is a fault). Every other
// operation answers its type's empty value unless an answer is scripted.
//
// Scripting (thread-safe, effective for the next request): set_answer overrides an operation's
// answer; set_fault makes every call of an operation (or of all, with "*") answer a SOAP fault;
// set_down answers every request, the WSDL included, with HTTP 503 and an HTML page;
// set_wsdl_override serves another text as the WSDL; stop() closes the port.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "control/service/soap_types.h"
#include "testkit/core/http_test_server.h"
#include "testkit/evoucher/evoucher_data.h"
#include "testkit/evoucher/template_store.h"

namespace testkit::evoucher {

struct SimulatedCall {
  std::string operation;
  std::vector<vellum::service::SoapValue> arguments;
};

class EvoucherSimulator {
 public:
  // Serves `data` on 127.0.0.1:`port` (0: an ephemeral port).
  explicit EvoucherSimulator(EvoucherData data, int port = 0);
  EvoucherSimulator();  // the default data set, ephemeral port
  ~EvoucherSimulator();

  std::string base_url() const;      // "http://127.0.0.1:<port>/KRYN/"
  std::string wsdl_url() const;      // base_url() + "services/OCXService?wsdl"
  std::string endpoint_url() const;  // base_url() + "services/OCXService"
  int port() const;
  // The designer's addresses: the model page of a template, and the save address the control
  // adds "?vmId=...&pageNo=..." to.
  std::string template_url(const std::string& vm_id, const std::string& page_no) const;
  std::string template_save_url() const;  // base_url() + "design/save"
  TemplateStore& templates() { return templates_; }

  void set_answer(const std::string& operation, vellum::service::SoapValue answer);
  void set_fault(const std::string& operation, const std::string& fault_string,
                 const std::string& fault_code = "soapenv:Server");
  void clear_scripts();  // answers and faults
  void set_down(bool down);
  void set_wsdl_override(std::optional<std::string> text);
  void update_data(const std::function<void(EvoucherData&)>& change);
  void stop();

  std::vector<SimulatedCall> calls() const;  // operation calls decoded, in arrival order
  int wsdl_fetches() const;
  int print_count(const std::string& adm_div_code, int32_t st_year, const std::string& vt_code,
                  const std::string& voucher_no) const;

 private:
  Reply handle(const RecordedRequest& request);
  Reply handle_call(const std::string& body);
  vellum::service::SoapValue answer(const std::string& operation,
                                    const std::vector<vellum::service::SoapValue>& args);

  mutable std::mutex mutex_;
  EvoucherData data_;
  std::map<std::string, vellum::service::SoapValue> answers_;
  std::map<std::string, std::pair<std::string, std::string>> faults_;  // operation -> (code, string)
  std::map<std::string, int> print_counts_;
  std::vector<SimulatedCall> calls_;
  std::optional<std::string> wsdl_override_;
  int wsdl_fetches_ = 0;
  bool down_ = false;
  TemplateStore templates_;
  std::unique_ptr<HttpTestServer> server_;
};

}  // namespace testkit::evoucher
