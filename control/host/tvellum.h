#pragma once
// TVellum: the voucher control's object. It holds the form (panels, report-engine objects,
// viewer), the state every method works on, and the methods pages call through IVellum.
//
// Fields keep their interface names and are public: the methods of the control live in several
// folders (host, service binding, documents, signing, ...) and all work on this one object. Pages
// never see them; they reach the control only through VellumDispatch.
//
// Text: UTF-8 std::string unless a field is marked ANSI (GBK bytes).
// Lists: a null list does not exist yet (before the first initialisation), as the methods that
// depend on that distinction expect.
//
// Not thread-safe: a control is used by one thread at a time (the host's user-interface thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/host/form.h"
#include "control/host/ivellum_events.h"
#include "control/host/report_engine.h"
#include "control/certificates/certificate_cache.h"
#include "control/stamping/zk_provider.h"

namespace vellum::service {
class OCXWebServiceHandler;
}

namespace vellum::host {

using StringList = std::vector<std::string>;

// Forms of other parts of the control, owned by TVellum once they exist.
class TPdfView;

// Makes a service binding for a WSDL address; may answer null when no binding can be made.
using ServiceBinder = std::function<std::shared_ptr<service::OCXWebServiceHandler>(const std::string& wsdl_url)>;

// What a host configures when it creates a control.
struct ControlSettings {
  // The report engine; null until an engine is installed (report operations then raise).
  std::shared_ptr<ReportEngineFactory> report_engine;
  // Makes service bindings; empty = the e-voucher SOAP client.
  ServiceBinder bind_service;
};

class TVellum {
 public:
  explicit TVellum(ControlSettings settings = {});  // creates the form, runs ActiveFormCreate
  ~TVellum();                                       // runs formDestroy
  TVellum(const TVellum&) = delete;
  TVellum& operator=(const TVellum&) = delete;

  // ---- form ----
  FormProperties properties;
  FormLayout layout;
  Panel pnl1{"pnl1", "pnl1"};
  Panel pnl2{"pnl2", "pnl2"};
  ScrollBox ScrollBox1{"ScrollBox1", Align::Client};
  Panel pnl3{"pnl3", ""};

  // The display report, the print report and the viewer, made on first use.
  Report& grdprprt1();
  Report& GridppReport2();
  ReportViewer& GRPrintViewer1();
  // The display report as the viewer shares it.
  std::shared_ptr<Report> display_report() {
    grdprprt1();
    return display_report_;
  }

  void ActiveFormCreate();
  void formDestroy();
  void EventSinkChanged(std::shared_ptr<IVellumEvents> sink);

  // ---- fields ----
  std::shared_ptr<IVellumEvents> FEvents;
  std::string certIds;      // ANSI
  std::string FCurOpenURL;  // ANSI
  std::string FCurSaveURL;  // ANSI
  std::string rgCode;
  std::string rgCodes;
  int32_t stYears = 0;
  std::string vtCodes;
  std::string thisVmId;
  std::string thisPageNo;
  int32_t countPage = 0;
  int32_t voucherPageCount = 0;
  std::string VellumVoucherUrl;
  std::vector<std::string> voucherNos;
  std::shared_ptr<service::OCXWebServiceHandler> VellumOcxWebServiceObj;
  std::unique_ptr<StringList> parseStringList;
  std::string voucherModleStr;
  std::string voucherAndSignXml;
  void* pContext = nullptr;
  std::string EstampUrls;
  std::string voucherStr;
  std::string voucherData;
  certificates::CertificateCache certificates;  // inputPin, curCertSN, curCertCN
  std::unique_ptr<StringList> voucherNoList;
  std::unique_ptr<StringList> xmlBodyList;
  std::unique_ptr<StringList> stampNoList;
  std::unique_ptr<StringList> gifList;
  std::unique_ptr<StringList> voucherDataList;
  std::shared_ptr<ReportBinaryObject> binaryData;
  std::shared_ptr<ReportBinaryObject> binaryData1;
  std::shared_ptr<ReportControl> control;
  int32_t erroCode = 0;
  stamping::ZkProvider zk;  // zk_form and its EStamp component
  uintptr_t PdfViewLibHandle = 0;
  uintptr_t winPdf = 0;
  std::shared_ptr<TPdfView> PdfView;

  // ---- methods: last error ----
  // The message of erroCode (empty for a code outside the table); erroCode is not changed.
  std::string GetLastErr() const;

  // ---- methods: e-voucher service binding ----
  int32_t SetEvoucherServiceUrl(const std::string& url);
  int32_t setVellumEvoucherServiceUrl(const std::string& voucherUrl);
  // The bound service; raises when no service is bound.
  service::OCXWebServiceHandler& service();

  // ---- methods: signing server ----
  int32_t connectSignServer();
  int32_t connectSURESignServer(const std::string& cfpFile);
  int32_t interruptSURESignServer();
  std::string PKCS7SignData(int32_t detached, const std::string& certID, int32_t signAlg,
                            const std::string& inData, int32_t inLen);
  int32_t PKCS7VerifyData(const std::string& signData);
  std::string getVoucherSignXml(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                const std::string& vtCode, const std::string& certInfo,
                                const std::string& voucherXml);
  std::string GetVoucherSign(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                             const std::string& vtCode, const std::string& certInfo,
                             const std::string& voucherXml);

  // Closes an open sign-server connection (when the control goes away).
  void close_sign_server_connection() noexcept;

  // ---- methods: voucher list and navigation ----
  int32_t Initialize(const std::string& certID, const std::string& rgCode, int32_t setYear,
                     const std::string& voucherType, const std::string& payFlowNo, int32_t operateType,
                     int32_t displayMode, int32_t defaultPage);
  int32_t initializeVellumOcx(const std::string& certID, const std::string& admDivCode, int32_t setYear,
                              const std::string& voucherType, const std::string& reserver1, int32_t displayModel,
                              int32_t paramValue, int32_t dafaultPage);
  int32_t addVoucher(const std::string& voucherNo, const std::string& xmlBody);
  int32_t AddVoucherfromServer(const std::string& voucherNo);
  int32_t addVouchersfromVellum(const std::string& voucherNo);
  int32_t SetCurrentVoucher(const std::string& voucherNo);
  int32_t pageUp();
  int32_t pageDown();
  int32_t GetPageCount() const { return voucherPageCount; }
  int32_t Refresh(const std::string& voucherNo);
  void ResetContent() {}

  // ---- methods: voucher documents and templates ----
  // The held-voucher document of a voucher-and-signatures document (byte text), verifying
  // each seal through the provider the service names and each signature; sets voucherStr.
  std::string readVoucherAndSignXml(const std::string& voucher);
  // The held-voucher document of a page-supplied voucher text.
  std::string readVoucherFromClient(const std::string& voucher);
  // Fetches the template document of (rgCode, voucherType), keeps its text in voucherModleStr
  // and answers its ply list.
  std::vector<std::string> fetch_ply_list(const std::string& rgCode, const std::string& voucherType);
  // The template text of ply `defaultPage`, fetched afresh.
  std::string getModleDecode(const std::string& rgcode, const std::string& vtcode, int32_t defaultPage);

  // ---- voucher rendering steps (report object R, display report grdprprt1) ----
  void new_data_object();  // binaryData := a new data object of the display report
  // Seal picture `gif` (base64) into the display report's picture box named `stamp_no`, when
  // the display report has such a control.
  void place_seal_image(const std::string& stamp_no, const std::string& gif);
  // Every seal of stampNoList/gifList whose control the display report has, into `target`'s
  // control of that name, through the data object `data` (already made).
  void place_all_seal_images(Report& target, ReportBinaryObject& data);
  // Toolbar hidden, the display report set, the viewer started.
  void present_display_report();

  // ---- methods: seal verification ----
  std::string connectStampServer();
  std::string verifyStampMV(const std::string& pucData, const std::string& pucSign);
  int32_t setEstampServiceUrl(const std::string& asspEstampUrl);
  std::string getEStampServiceURL();

  // ---- methods: stamping (control/stamping) ----
  std::string stampMV(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify,
                      const std::string& pcCertVerify);
  std::string GetVoucherStamp(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                              const std::string& vtCode, const std::string& stamp, const std::string& voucherXml);
  std::string getVoucherStampXml(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const std::string& stamp, const std::string& voucherXml);
  // The "stamp number,base64 picture" entries of a held voucher (for printing); replaces
  // stampNoList, gifList and voucherDataList with empty lists.
  std::vector<std::string> getImageAndStampNo(const std::string& voucherNo);
  std::string stampZK(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify,
                      const std::string& pcCertVerify);
  std::string verifyStampZK(const std::string& pucData, const std::string& pucSign);

  // ---- methods: certificates and PIN (control/certificates) ----
  int32_t verifyPinMa();
  std::string DlgSelectCertId();
  std::string getCurCertSN() const { return certificates.curCertSN; }
  std::string getCurCertCN() const { return certificates.curCertCN; }
  int32_t ClearPinCache();

  const ControlSettings& settings() const { return settings_; }

 private:
  std::shared_ptr<service::OCXWebServiceHandler> bind_service(const std::string& wsdl_url);
  ReportEngineFactory& report_engine();

  ControlSettings settings_;
  std::shared_ptr<Report> display_report_;
  std::shared_ptr<Report> print_report_;
  std::shared_ptr<ReportViewer> viewer_;
  bool destroyed_ = false;
};

}  // namespace vellum::host
