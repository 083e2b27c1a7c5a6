#include "control/printing/voucher_printing.h"

#include <charconv>

#include "control/common/error_codes.h"
#include "control/common/list_index.h"
#include "control/common/messages.h"
#include "control/common/template_document.h"
#include "control/common/voucher_documents.h"
#include "control/common/voucher_rendering.h"
#include "control/common/seal_entries.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::printing {

namespace {

using common::Report;
using common::StringList;
using platform::Error;
using platform::ErrorKind;

const StringList kNoEntries;

const StringList& list_or_empty(const std::unique_ptr<StringList>& list) { return list ? *list : kNoEntries; }

// The voucher-number argument: one number, or several split at commas by the list rule.
std::vector<std::string> voucher_numbers(const std::string& voucherNo) {
  if (voucherNo.find(',') == std::string::npos) return {voucherNo};
  return common::split_list(voucherNo, ',');
}

// The whole number a signNO holds; raises for anything else.
int64_t sign_number(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw Error(ErrorKind::Format, "'" + text + "' is not a valid integer value (signNO)");
  return value;
}

// The voucher data document of a held voucher as making it current shows it: that of the
// (last) body its signNO selects; empty when none is selected.
std::string held_voucher_data(const std::string& held) {
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::utf8_to_gbk(held));
  xmlNodePtr root = doc.root();
  if (!root || platform::name_of(root) != "MOF") return {};
  const std::vector<xmlNodePtr> bodies = platform::element_children(root);
  std::string data;
  for (xmlNodePtr body : bodies) {
    xmlNodePtr sign_no = platform::first_child(body, "signNO");
    if (!sign_no || sign_number(platform::text_of(sign_no).value_or("")) < static_cast<int64_t>(bodies.size()))
      continue;
    xmlNodePtr voucher = platform::first_child(body, "Voucher");
    if (!voucher) break;
    data = common::getVoucher3Data(
        platform::gbk_to_utf8(platform::decode_base64_text(platform::text_of(voucher).value_or(""))));
  }
  return data;
}

}  // namespace

// The print report with printAbort on its print-aborted event. `aborted` is set when the event
// fires, so a job the printer cancelled is not reported as printed.
Report& VoucherPrinting::print_report(std::shared_ptr<bool> aborted) {
  Report& report = ctx_.GridppReport2();
  report.set_print_aborted_handler([this, aborted] {
    if (aborted) *aborted = true;
    printAbort();
  });
  return report;
}

// Places a seal entry's picture into the print report's picture box of that number; a number
// the print template has no picture box for is an error (the seal would be lost from the paper).
void VoucherPrinting::place_entry(Report& report, const std::string& entry) {
  common::SealEntry seal = common::split_seal_entry(entry);
  ctx_.binaryData1 = report.Utility().CreateBinaryObject();
  ctx_.binaryData1->LoadFromBase64Text(seal.picture);
  std::shared_ptr<common::ReportControl> control = report.ControlByName(seal.number);
  std::shared_ptr<common::ReportPictureBox> box = control ? control->AsPictureBox() : nullptr;
  if (!box) throw Error(ErrorKind::Argument, "the print template has no picture box named " + seal.number);
  box->LoadFromBinary(*ctx_.binaryData1);
}

// Error trap of the printing methods: an open job cancelled, the message, code 501.
void VoucherPrinting::print_failed(Report* report, const std::exception& e) {
  if (report) report->AbandonLoopPrint();
  common::show_message(e.what());
  ctx_.erroCode = common::kErrPrint;
}

void VoucherPrinting::printAbort() { common::show_message(kPrintCancelledMessage); }

std::string VoucherPrinting::getVoucherData(const std::string& certID, const std::string& rgcode, int32_t year,
                                            const std::string& vtcode, const std::string& voucherNo) {
  std::string answer = ctx_.service().lookVoucherByNo(certID, rgcode, year, vtcode, {voucherNo});
  std::string data = platform::gbk_to_utf8(platform::decode_base64_text(platform::stream_to_string(answer)));
  // An empty report would print as a blank voucher and be counted as printed: a voucher the
  // service does not hold is a failed print.
  if (data.find_first_not_of(" \t\r\n") == std::string::npos) {
    throw platform::Error(platform::ErrorKind::Format,
                          "voucher " + voucherNo + ": the service answered an empty XML document");
  }
  return data;
}

std::unique_ptr<StringList> VoucherPrinting::getImageAndStampNo(const std::string& voucherNo) {
  return std::make_unique<StringList>(common::held_voucher_seal_entries(ctx_.vouchers, voucherNo));
}

int32_t VoucherPrinting::printVoucher(const std::string& certID, const std::string& admivCode, int32_t year,
                                      const std::string& vtCode, int32_t defaultPage, const std::string& voucherNo) {
  ctx_.erroCode = common::kErrNone;
  Report* report = nullptr;
  try {
    const std::vector<std::string> numbers = voucher_numbers(voucherNo);
    auto aborted = std::make_shared<bool>(false);
    report = &print_report(aborted);
    if (!report->BeginLoopPrint(common::kLoopPrintGenerateStyle, true)) return ctx_.erroCode;
    for (const std::string& v : numbers) {
      report->LoadFromStr(ctx_.calls.getModleDecode(admivCode, vtCode, defaultPage));
      report->LoadDataFromXML(getVoucherData(certID, admivCode, year, vtCode, v));
      const std::unique_ptr<StringList> entries = getImageAndStampNo(v);
      for (const std::string& entry : *entries) place_entry(*report, entry);
      report->LoopPrint();
    }
    // The job is complete at the printer before the service counts it as printed.
    report->EndLoopPrint();
    if (!*aborted) {
      ctx_.service().addPrintTimes(admivCode, year, vtCode,
                                   platform::encode_base64_text(platform::utf8_to_gbk(voucherNo)));
    }
  } catch (const std::exception& e) {
    print_failed(report, e);
  }
  return ctx_.erroCode;
}

int32_t VoucherPrinting::PrintAllVoucher(const std::string& certID, const std::string& rgCode, int32_t setYear,
                                         const std::string& voucherType, int32_t defaultPage,
                                         const std::string& voucherNo) {
  common::new_data_object(ctx_);
  return printVoucher(certID, rgCode, setYear, voucherType, defaultPage, voucherNo);
}

int32_t VoucherPrinting::PrintPreview(const std::string&, const std::string& rgCode, int32_t,
                                      const std::string& voucherType, int32_t pageNo, const std::string& voucherNo) {
  try {
    Report& report = print_report();
    report.LoadFromStr(ctx_.calls.getModleDecode(rgCode, voucherType, pageNo));
    const std::string& held = common::list_at(list_or_empty(ctx_.vouchers.xmlBodyList), common::held_voucher_index(list_or_empty(ctx_.vouchers.voucherNoList), voucherNo));
    ctx_.vouchers.voucherData = held_voucher_data(held);
    report.LoadDataFromXML(ctx_.vouchers.voucherData);
    report.PrintPreview(true);
  } catch (const std::exception& e) {
    common::show_message(e.what());
  }
  return 0;
}

int32_t VoucherPrinting::PrintVoucherByIndex(int32_t voucherIndex, int32_t pageNo) {
  ctx_.erroCode = common::kErrNone;
  Report* report = nullptr;
  try {
    common::new_data_object(ctx_);
    report = &print_report();
    report->LoadFromStr(ctx_.calls.getModleDecode(ctx_.vouchers.rgCodes, ctx_.vouchers.vtCodes, pageNo));
    report->LoadDataFromXML(common::list_at(list_or_empty(ctx_.vouchers.voucherDataList), voucherIndex));
    common::place_all_seal_images(ctx_, *report, *ctx_.binaryData);
    report->Print(true);
  } catch (const std::exception& e) {
    print_failed(report, e);
  }
  return ctx_.erroCode;
}

int32_t VoucherPrinting::PrintVoucherByIndexRange(int32_t beginIndex, int32_t endIndex, int32_t pageNo) {
  ctx_.erroCode = common::kErrNone;
  Report* report = nullptr;
  try {
    common::new_data_object(ctx_);
    report = &print_report();
    report->LoadFromStr(ctx_.calls.getModleDecode(ctx_.vouchers.rgCodes, ctx_.vouchers.vtCodes, pageNo));
    if (!report->BeginLoopPrint(common::kLoopPrintGenerateStyle, true)) return 0;
    for (int64_t i = beginIndex; i <= endIndex; ++i) {
      report->LoadDataFromXML(common::list_at(list_or_empty(ctx_.vouchers.voucherDataList), i));
      common::place_all_seal_images(ctx_, *report, *ctx_.binaryData);
      report->LoopPrint();
    }
    report->EndLoopPrint();
  } catch (const std::exception& e) {
    print_failed(report, e);
  }
  return ctx_.erroCode;
}

}  // namespace vellum::printing
