#pragma once
// ControlContext: what the feature folders of the control share. TVellum owns one context and
// passes it to every feature function, so a folder reaches the report engine, the bound
// e-voucher service, the events sink, the last-error code, the voucher list and the other
// folders' operations through it, never through control/host or another feature folder.
//
// Fields keep the control's interface names. Not thread-safe: a control is used by one thread
// at a time (the host's user-interface thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/common/ivellum_events.h"
#include "control/common/report_engine.h"
#include "platform/base/secret_text.h"

namespace vellum::service {
class OCXWebServiceHandler;
}

namespace vellum::common {

using StringList = std::vector<std::string>;

// The voucher list and the current voucher. control/documents writes it (initialisation,
// adding vouchers, SetCurrentVoucher, paging); the other folders read it. A null list does not
// exist yet (before the first initialisation), as the methods that depend on that distinction
// expect. Text is UTF-8 unless marked ANSI (GBK bytes).
struct VoucherListState {
  std::string certIds;  // ANSI
  std::string rgCodes;
  int32_t stYears = 0;
  std::string vtCodes;
  int32_t countPage = 0;         // the ply shown
  int32_t voucherPageCount = 0;  // plies of the template - 1
  std::string voucherModleStr;   // the template document text
  std::unique_ptr<StringList> parseStringList;
  std::string voucherAndSignXml;
  std::string voucherStr;
  std::string voucherData;
  std::unique_ptr<StringList> voucherNoList;
  std::unique_ptr<StringList> xmlBodyList;
  std::unique_ptr<StringList> stampNoList;
  std::unique_ptr<StringList> gifList;
  std::unique_ptr<StringList> voucherDataList;
};

// The certificate cache: the PIN the user entered and the certificate chosen. Only
// control/certificates writes it (verifyPinMa, ClearPinCache); control/stamping reads the PIN
// to answer the seal library's PIN question without asking again.
struct CertificateCache {
  platform::SecretText inputPin;  // ANSI; wiped when replaced or cleared
  std::string curCertSN;
  std::string curCertCN;

  void clear() {
    inputPin.clear();
    curCertSN.clear();
    curCertCN.clear();
  }
};

// Operations one feature folder offers the others. TVellum wires every member when it is made
// (a folder's tests set the ones they use); a folder calls another only through these.
struct FeatureCalls {
  // signing: checks a PKCS#7 signature (base64) at the signing server; the client's code.
  std::function<int32_t(const std::string& signData)> PKCS7VerifyData;
  // stamping: the provider code the service names for seals ("ZK", "QM", ...).
  std::function<std::string()> connectStampServer;
  // stamping: verifies a signed seal (base64) over the voucher text; base64 of its picture.
  std::function<std::string(const std::string& pucData, const std::string& pucSign)> verifyStampMV;
  // stamping: the same through the EStamp provider.
  std::function<std::string(const std::string& pucData, const std::string& pucSign)> verifyStampZK;
  // documents: the template text of ply `defaultPage` of (rgcode, vtcode), fetched afresh.
  std::function<std::string(const std::string& rgcode, const std::string& vtcode, int32_t defaultPage)>
      getModleDecode;
};

class ControlContext {
 public:
  // `report_engine` may be null: report operations then raise.
  explicit ControlContext(std::shared_ptr<ReportEngineFactory> report_engine);
  ControlContext(const ControlContext&) = delete;
  ControlContext& operator=(const ControlContext&) = delete;

  // ---- report engine: the display report, the print report and the viewer, made on first use
  Report& grdprprt1();
  Report& GridppReport2();
  ReportViewer& GRPrintViewer1();
  // The display report as the viewer shares it.
  std::shared_ptr<Report> display_report();
  // A report and a designer of their own for a window (the template designer's), not kept.
  std::shared_ptr<Report> new_report();
  std::shared_ptr<ReportDesigner> new_designer();

  // Data objects carrying seal pictures into the display (binaryData) and print (binaryData1)
  // reports, and the control last looked up.
  std::shared_ptr<ReportBinaryObject> binaryData;
  std::shared_ptr<ReportBinaryObject> binaryData1;
  std::shared_ptr<ReportControl> control;

  // ---- e-voucher service: the binding the service-address methods made (null before)
  std::shared_ptr<service::OCXWebServiceHandler> VellumOcxWebServiceObj;
  // The bound service; raises when no service is bound.
  service::OCXWebServiceHandler& service();

  // ---- events sink the container connected (the control raises no events)
  std::shared_ptr<IVellumEvents> FEvents;

  // ---- the last-error code GetLastErr reads (error_codes.h)
  int32_t erroCode = 0;

  VoucherListState vouchers;
  CertificateCache certificates;
  FeatureCalls calls;

 private:
  ReportEngineFactory& report_engine();

  std::shared_ptr<ReportEngineFactory> report_engine_;
  std::shared_ptr<Report> display_report_;
  std::shared_ptr<Report> print_report_;
  std::shared_ptr<ReportViewer> viewer_;
};

}  // namespace vellum::common
