#pragma once
// TVellum: the voucher control's object, the one pages drive through IVellum. It holds the form,
// the context the feature folders share (control/common) and each folder's own state, and
// forwards every member to the folder that does the work. Only control/host knows all folders;
// calls between folders go through the context's feature calls, which TVellum wires.
//
// Text: UTF-8 std::string unless a field is marked ANSI (GBK bytes).
// Not thread-safe: a control is used by one thread at a time (the host's user-interface thread).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "control/certificates/certificate_selection.h"
#include "control/common/control_context.h"
#include "control/design/template_design.h"
#include "control/documents/voucher_list.h"
#include "control/host/common_names.h"
#include "control/host/form.h"
#include "control/printing/bank_reports.h"
#include "control/printing/voucher_printing.h"
#include "control/signing/sign_server_connection.h"
#include "control/stamping/seal_verification.h"
#include "control/stamping/voucher_stamping.h"
#include "control/viewing/document_viewing.h"

namespace vellum::service {
class OCXWebServiceHandler;
}

namespace vellum::host {

using common::StringList;

// Forms of other parts of the control, owned by TVellum once they exist.

// Makes a service binding for a WSDL address; may answer null when no binding can be made.
using ServiceBinder = std::function<std::shared_ptr<service::OCXWebServiceHandler>(const std::string& wsdl_url)>;

// What a host configures when it creates a control; what it leaves empty gets the default.
struct ControlSettings {
  // The report engine; empty = our engine printing through default_print_service()
  // (default_components.h).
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

  void ActiveFormCreate();
  void formDestroy();
  void EventSinkChanged(std::shared_ptr<IVellumEvents> sink);

  // ---- what the folders share, and each folder's own state ----
  common::ControlContext& context() { return context_; }
  documents::VoucherList& documents() { return documents_; }
  signing::SignServerConnection& signing() { return signing_; }
  stamping::SealVerification& stamping() { return stamping_; }
  viewing::DocumentViewing& viewing() { return viewing_; }
  stamping::VoucherStamping& voucher_stamping() { return voucher_stamping_; }
  certificates::CertificateSelection& certificates() { return certificates_; }
  printing::VoucherPrinting& printing() { return printing_; }
  printing::BankReports& bank_reports() { return bank_reports_; }

  design::TemplateDesign& design() { return design_; }

  // ---- fields of members still to be built ----
  std::string rgCode;

  // ---- last error ----
  // The message of erroCode (empty for a code outside the table); erroCode is not changed.
  std::string GetLastErr() const;

  // ---- e-voucher service binding (host) ----
  int32_t SetEvoucherServiceUrl(const std::string& url);
  int32_t setVellumEvoucherServiceUrl(const std::string& voucherUrl);
  // The base address of the bound service.
  std::string VellumVoucherUrl;

  // ---- signing server (control/signing) ----
  int32_t connectSignServer() { return signing_.connectSignServer(); }
  int32_t connectSURESignServer(const std::string& cfpFile) { return signing_.connectSURESignServer(cfpFile); }
  int32_t interruptSURESignServer() { return signing_.interruptSURESignServer(); }
  std::string PKCS7SignData(int32_t detached, const std::string& certID, int32_t signAlg, const std::string& inData,
                            int32_t inLen) {
    return signing_.PKCS7SignData(detached, certID, signAlg, inData, inLen);
  }
  int32_t PKCS7VerifyData(const std::string& signData) { return signing_.PKCS7VerifyData(signData); }
  std::string getVoucherSignXml(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                const std::string& vtCode, const std::string& certInfo,
                                const std::string& voucherXml) {
    return signing_.getVoucherSignXml(certID, admDivCode, stYear, vtCode, certInfo, voucherXml);
  }
  std::string GetVoucherSign(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                             const std::string& vtCode, const std::string& certInfo, const std::string& voucherXml) {
    return signing_.GetVoucherSign(certID, admDivCode, stYear, vtCode, certInfo, voucherXml);
  }

  // ---- voucher list and navigation (control/documents) ----
  int32_t Initialize(const std::string& certID, const std::string& rgCode, int32_t setYear,
                     const std::string& voucherType, const std::string& payFlowNo, int32_t operateType,
                     int32_t displayMode, int32_t defaultPage) {
    return documents_.Initialize(certID, rgCode, setYear, voucherType, payFlowNo, operateType, displayMode,
                                 defaultPage);
  }
  int32_t initializeVellumOcx(const std::string& certID, const std::string& admDivCode, int32_t setYear,
                              const std::string& voucherType, const std::string& reserver1, int32_t displayModel,
                              int32_t paramValue, int32_t dafaultPage) {
    return documents_.initializeVellumOcx(certID, admDivCode, setYear, voucherType, reserver1, displayModel,
                                          paramValue, dafaultPage);
  }
  int32_t addVoucher(const std::string& voucherNo, const std::string& xmlBody) {
    return documents_.addVoucher(voucherNo, xmlBody);
  }
  int32_t AddVoucherfromServer(const std::string& voucherNo) { return documents_.AddVoucherfromServer(voucherNo); }
  int32_t addVouchersfromVellum(const std::string& voucherNo) { return documents_.addVouchersfromVellum(voucherNo); }
  int32_t SetCurrentVoucher(const std::string& voucherNo) { return documents_.SetCurrentVoucher(voucherNo); }
  int32_t pageUp() { return documents_.pageUp(); }
  int32_t pageDown() { return documents_.pageDown(); }
  int32_t GetPageCount() const { return documents_.GetPageCount(); }
  int32_t Refresh(const std::string& voucherNo) { return documents_.Refresh(voucherNo); }
  void ResetContent() {}

  // ---- seal verification (control/stamping) ----
  std::string verifyStampMV(const std::string& pucData, const std::string& pucSign) {
    return stamping_.verifyStampMV(pucData, pucSign);
  }
  int32_t setEstampServiceUrl(const std::string& asspEstampUrl) { return stamping_.setEstampServiceUrl(asspEstampUrl); }
  std::string getEStampServiceURL() { return stamping_.getEStampServiceURL(); }

  // ---- stamping (control/stamping) ----
  std::string stampMV(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify,
                      const std::string& pcCertVerify) {
    return voucher_stamping_.stampMV(pucData, pcStampID, pcStampVerify, pcCertVerify);
  }
  std::string GetVoucherStamp(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                              const std::string& vtCode, const std::string& stamp, const std::string& voucherXml) {
    return voucher_stamping_.GetVoucherStamp(certID, admDivCode, stYear, vtCode, stamp, voucherXml);
  }
  std::string getVoucherStampXml(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const std::string& stamp, const std::string& voucherXml) {
    return voucher_stamping_.getVoucherStampXml(certID, admDivCode, stYear, vtCode, stamp, voucherXml);
  }
  std::vector<std::string> getImageAndStampNo(const std::string& voucherNo) {
    return voucher_stamping_.getImageAndStampNo(voucherNo);
  }

  // ---- certificates and PIN (control/certificates) ----
  int32_t verifyPinMa() { return certificates_.verifyPinMa(); }
  std::string DlgSelectCertId() { return certificates_.DlgSelectCertId(); }
  std::string getCurCertSN() const { return certificates_.getCurCertSN(); }
  std::string getCurCertCN() const { return certificates_.getCurCertCN(); }
  int32_t ClearPinCache() { return certificates_.ClearPinCache(); }
  // ---- voucher printing (control/printing) ----
  int32_t printVoucher(const std::string& certID, const std::string& admivCode, int32_t year, const std::string& vtCode,
                       int32_t defaultPage, const std::string& voucherNo) {
    return printing_.printVoucher(certID, admivCode, year, vtCode, defaultPage, voucherNo);
  }
  int32_t PrintAllVoucher(const std::string& certID, const std::string& rgCode, int32_t setYear,
                          const std::string& voucherType, int32_t defaultPage, const std::string& voucherNo) {
    return printing_.PrintAllVoucher(certID, rgCode, setYear, voucherType, defaultPage, voucherNo);
  }
  int32_t PrintPreview(const std::string& certID, const std::string& rgCode, int32_t setYear,
                       const std::string& voucherType, int32_t pageNo, const std::string& voucherNo) {
    return printing_.PrintPreview(certID, rgCode, setYear, voucherType, pageNo, voucherNo);
  }
  int32_t PrintVoucherByIndex(int32_t voucherIndex, int32_t pageNo) {
    return printing_.PrintVoucherByIndex(voucherIndex, pageNo);
  }
  int32_t PrintVoucherByIndexRange(int32_t beginIndex, int32_t endIndex, int32_t pageNo) {
    return printing_.PrintVoucherByIndexRange(beginIndex, endIndex, pageNo);
  }

  // ---- bank reports and export (control/printing) ----
  int32_t showReportFEbank(const std::string& modelPage, const std::string& voucherData) {
    return bank_reports_.showReportFEbank(modelPage, voucherData);
  }
  int32_t printReportFEbank(const std::string& modelPage, const std::string& voucherData) {
    return bank_reports_.printReportFEbank(modelPage, voucherData);
  }
  int32_t showVoucherFEBank(const std::string& mouldStr, const std::string& voucherData) {
    return bank_reports_.showVoucherFEBank(mouldStr, voucherData);
  }
  int32_t printVoucherFEBank(const std::string& mouldStr, const std::string& voucherData) {
    return bank_reports_.printVoucherFEBank(mouldStr, voucherData);
  }
  int32_t printAllVoucherFEBank(const std::string& mouldStr, const std::string& voucherData,
                                const std::string& ShowPrintDialog) {
    return bank_reports_.printAllVoucherFEBank(mouldStr, voucherData, ShowPrintDialog);
  }
  int32_t exportExcel() { return bank_reports_.exportExcel(); }
  int32_t exportPDF() { return bank_reports_.exportPDF(); }
  int32_t pageNext() { return bank_reports_.pageNext(); }
  int32_t pagePre() { return bank_reports_.pagePre(); }

  // ---- documents shown in the control's area (control/viewing) ----
  int32_t previewPdfFile(const std::string& fileName) {
    show_only(pnl2, {&pnl1, &pnl3});
    return viewing_.previewPdfFile(fileName);
  }
  int32_t showPDFFile(const std::string& fileName) {
    show_only(pnl2, {&pnl1});
    return viewing_.showPDFFile(fileName);
  }
  int32_t showFile(const std::string& fileName) {
    show_only(pnl3, {&pnl1, &pnl2});
    return viewing_.showFile(fileName);
  }

  // ---- template design (control/design) ----
  void showModle(const std::string& aUrl, const std::string& aSaveURL) {
    show_only(pnl1, {&pnl2, &pnl3});
    design_.showModle(aUrl, aSaveURL);
  }
  void LoadModelByURL(const std::string& strUrl, const std::string& strStampPos,
                      const std::string& strSaveUrl, const std::string& strVm_Id,
                      const std::string& strPageNo) {
    design_.LoadModelByURL(strUrl, strStampPos, strSaveUrl, strVm_Id, strPageNo);
  }
  void addField(const std::string& fieldName, const std::string& field) {
    design_.addField(fieldName, field);
  }
  void loadModel() {
    show_only(pnl1, {&pnl2, &pnl3});
    design_.loadModel();
  }
  int32_t showMould(const std::string& mouldStr) {
    show_only(pnl1, {&pnl2, &pnl3});
    return design_.showMould(mouldStr);
  }
  std::string designMould() {
    show_only(pnl1, {&pnl2, &pnl3});
    return design_.designMould();
  }
  void saveGrfFile(const std::string& grfStr) { design_.saveGrfFile(grfStr); }

  const ControlSettings& settings() const { return settings_; }

 private:
  std::shared_ptr<service::OCXWebServiceHandler> bind_service(const std::string& wsdl_url);
  void wire_feature_calls();
  // Aligns `shown` to the client area and shows it; hides `hidden`.
  static void show_only(Panel& shown, std::initializer_list<Panel*> hidden);

  ControlSettings settings_;
  common::ControlContext context_;
  documents::VoucherList documents_{context_};
  stamping::SealVerification stamping_{context_};
  stamping::VoucherStamping voucher_stamping_{context_, stamping_};
  certificates::CertificateSelection certificates_{context_};
  signing::SignServerConnection signing_{context_};
  printing::VoucherPrinting printing_{context_};
  printing::BankReports bank_reports_{context_};
  viewing::DocumentViewing viewing_{context_};
  design::TemplateDesign design_{context_};
  bool destroyed_ = false;
};

}  // namespace vellum::host
