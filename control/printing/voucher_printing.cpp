#include "control/printing/voucher_printing.h"

#include <charconv>

#include "control/documents/list_index.h"
#include "control/documents/template_document.h"
#include "control/documents/voucher_documents.h"
#include "control/host/error_codes.h"
#include "control/host/messages.h"
#include "control/printing/seal_entries.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::printing {

namespace {

using host::Report;
using platform::Error;
using platform::ErrorKind;

const StringList kNoEntries;

const StringList& list_or_empty(const std::unique_ptr<StringList>& list) { return list ? *list : kNoEntries; }

// The print report with printAbort on its print-aborted event. `aborted` is set when the event
// fires, so a job the printer cancelled is not reported as printed.
Report& print_report(TVellum& o, std::shared_ptr<bool> aborted = nullptr) {
  Report& report = o.GridppReport2();
  report.set_print_aborted_handler([aborted] {
    if (aborted) *aborted = true;
    printAbort();
  });
  return report;
}

// The voucher-number argument: one number, or several split at commas by the list rule.
std::vector<std::string> voucher_numbers(const std::string& voucherNo) {
  if (voucherNo.find(',') == std::string::npos) return {voucherNo};
  return documents::split_list(voucherNo, ',');
}

// Places a seal entry's picture into the print report's picture box of that number; a number
// the print template has no picture box for is an error (the seal would be lost from the paper).
void place_entry(TVellum& o, Report& report, const std::string& entry) {
  SealEntry seal = split_seal_entry(entry);
  o.binaryData1 = report.Utility().CreateBinaryObject();
  o.binaryData1->LoadFromBase64Text(seal.picture);
  std::shared_ptr<host::ReportControl> control = report.ControlByName(seal.number);
  std::shared_ptr<host::ReportPictureBox> box = control ? control->AsPictureBox() : nullptr;
  if (!box) throw Error(ErrorKind::Argument, "the print template has no picture box named " + seal.number);
  box->LoadFromBinary(*o.binaryData1);
}

// Error trap of the printing methods: the message, code 501, and an open job cancelled.
void print_failed(TVellum& o, Report* report, const std::exception& e) {
  if (report) report->AbandonLoopPrint();
  host::show_message(e.what());
  o.erroCode = host::kErrPrint;
}

int64_t held_index(const TVellum& o, const std::string& voucherNo) {
  const StringList& numbers = list_or_empty(o.voucherNoList);
  for (size_t i = 0; i < numbers.size(); ++i)
    if (documents::same_voucher_number(numbers[i], voucherNo)) return static_cast<int64_t>(i);
  return -1;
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
    data = documents::getVoucher3Data(
        platform::gbk_to_utf8(platform::decode_base64_text(platform::text_of(voucher).value_or(""))));
  }
  return data;
}

}  // namespace

void printAbort() { host::show_message(kPrintCancelledMessage); }

std::string getVoucherData(TVellum& o, const std::string& certID, const std::string& rgcode, int32_t year,
                           const std::string& vtcode, const std::string& voucherNo) {
  std::string answer = o.service().lookVoucherByNo(certID, rgcode, year, vtcode, {voucherNo});
  return platform::gbk_to_utf8(platform::decode_base64_text(platform::stream_to_string(answer)));
}

std::unique_ptr<StringList> getImageAndStampNo(TVellum& o, const std::string& voucherNo) {
  o.stampNoList = std::make_unique<StringList>();
  o.gifList = std::make_unique<StringList>();
  o.voucherDataList = std::make_unique<StringList>();
  auto entries = std::make_unique<StringList>();
  try {
    const std::string& held = documents::list_at(list_or_empty(o.xmlBodyList), held_index(o, voucherNo));
    read_seal_entries(held, *entries, [](const std::string& why) { host::show_message(why); });
  } catch (const std::exception& e) {
    host::show_message(e.what());
  }
  return entries;
}

int32_t printVoucher(TVellum& o, const std::string& certID, const std::string& admivCode, int32_t year,
                     const std::string& vtCode, int32_t defaultPage, const std::string& voucherNo) {
  o.erroCode = host::kErrNone;
  Report* report = nullptr;
  try {
    const std::vector<std::string> numbers = voucher_numbers(voucherNo);
    auto aborted = std::make_shared<bool>(false);
    report = &print_report(o, aborted);
    if (!report->BeginLoopPrint(host::kLoopPrintGenerateStyle, true)) return o.erroCode;
    for (const std::string& v : numbers) {
      report->LoadFromStr(o.getModleDecode(admivCode, vtCode, defaultPage));
      report->LoadDataFromXML(getVoucherData(o, certID, admivCode, year, vtCode, v));
      for (const std::string& entry : *getImageAndStampNo(o, v)) place_entry(o, *report, entry);
      report->LoopPrint();
    }
    // The job is complete at the printer before the service counts it as printed.
    report->EndLoopPrint();
    if (!*aborted)
      o.service().addPrintTimes(admivCode, year, vtCode, platform::encode_base64_text(platform::utf8_to_gbk(voucherNo)));
  } catch (const std::exception& e) {
    print_failed(o, report, e);
  }
  return o.erroCode;
}

int32_t PrintAllVoucher(TVellum& o, const std::string& certID, const std::string& rgCode, int32_t setYear,
                        const std::string& voucherType, int32_t defaultPage, const std::string& voucherNo) {
  try {
    o.new_data_object();
  } catch (const std::exception& e) {
    o.erroCode = host::kErrNone;
    print_failed(o, nullptr, e);
    return o.erroCode;
  }
  return printVoucher(o, certID, rgCode, setYear, voucherType, defaultPage, voucherNo);
}

int32_t PrintPreview(TVellum& o, const std::string&, const std::string& rgCode, int32_t, const std::string& voucherType,
                     int32_t pageNo, const std::string& voucherNo) {
  try {
    Report& report = print_report(o);
    report.LoadFromStr(o.getModleDecode(rgCode, voucherType, pageNo));
    o.voucherData = held_voucher_data(documents::list_at(list_or_empty(o.xmlBodyList), held_index(o, voucherNo)));
    report.LoadDataFromXML(o.voucherData);
    report.PrintPreview(true);
  } catch (const std::exception& e) {
    host::show_message(e.what());
  }
  return 0;
}

int32_t PrintVoucherByIndex(TVellum& o, int32_t voucherIndex, int32_t pageNo) {
  o.erroCode = host::kErrNone;
  Report* report = nullptr;
  try {
    o.new_data_object();
    report = &print_report(o);
    report->LoadFromStr(o.getModleDecode(o.rgCodes, o.vtCodes, pageNo));
    report->LoadDataFromXML(documents::list_at(list_or_empty(o.voucherDataList), voucherIndex));
    o.place_all_seal_images(*report, *o.binaryData);
    report->Print(true);
  } catch (const std::exception& e) {
    print_failed(o, report, e);
  }
  return o.erroCode;
}

int32_t PrintVoucherByIndexRange(TVellum& o, int32_t beginIndex, int32_t endIndex, int32_t pageNo) {
  o.erroCode = host::kErrNone;
  Report* report = nullptr;
  try {
    o.new_data_object();
    report = &print_report(o);
    report->LoadFromStr(o.getModleDecode(o.rgCodes, o.vtCodes, pageNo));
    if (!report->BeginLoopPrint(host::kLoopPrintGenerateStyle, true)) return 0;
    for (int64_t i = beginIndex; i <= endIndex; ++i) {
      report->LoadDataFromXML(documents::list_at(list_or_empty(o.voucherDataList), i));
      o.place_all_seal_images(*report, *o.binaryData);
      report->LoopPrint();
    }
    report->EndLoopPrint();
  } catch (const std::exception& e) {
    print_failed(o, report, e);
  }
  return o.erroCode;
}

}  // namespace vellum::printing
