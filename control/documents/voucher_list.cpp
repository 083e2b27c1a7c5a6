/*
 * Carries out the voucher-list operations on the shared state in ctx_.vouchers. Initialisation
 * fetches the template, keeps its text and loads one ply into the display report. Adding a voucher
 * reads a held-voucher document and appends it with its number. Making a voucher current parses
 * its held document, loads its data and places its seal pictures; paging re-splits the kept
 * template text. Initialize or initializeVellumOcx must run first, since they create the lists
 * that holding needs. The public methods catch std::exception, log or show it, and return
 * ctx_.erroCode.
 */
#include "control/documents/voucher_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/common/client_log.h"
#include "control/common/error_codes.h"
#include "control/common/list_index.h"
#include "control/common/messages.h"
#include "control/common/template_document.h"
#include "control/common/voucher_documents.h"
#include "control/common/voucher_rendering.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/utf8.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::documents {

using namespace common;

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The voucher number as the service takes it: base64 of its GBK form.
std::string encoded_voucher_no(const std::string& voucherNo) {
  // The service receives base64 of the GBK bytes, so a non-ASCII number is converted to GBK before
  // encoding.
  return platform::encode_base64_text(platform::utf8_to_gbk(voucherNo));
}


// The whole number a signNO holds; raises for anything else.
int64_t sign_number(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts an optional leading minus but no space or plus. "3" gives 3 and "-1" gives
  // -1, while " 3", "+3", "3a" and a value beyond int64_t raise.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw platform::Error(platform::ErrorKind::Format, "'" + text + "' is not a valid integer value (signNO)");
  }
  return value;
}

}  // namespace

std::vector<std::string> VoucherList::fetch_ply_list(const std::string& rgCode, const std::string& voucherType) {
  std::string answer = ctx_.service().getVoucherModel(rgCode, voucherType);
  // Kept so that pageUp and pageDown can re-split the template without asking the service again.
  ctx_.vouchers.voucherModleStr = template_document_text(answer);
  return ply_list(ctx_.vouchers.voucherModleStr);
}

std::string VoucherList::getModleDecode(const std::string& rgcode, const std::string& vtcode, int32_t defaultPage) {
  return decode_ply(fetch_ply_list(rgcode, vtcode), defaultPage);
}

// Steps shared by both initialisations; raises what the service, the template or the report
// engine raise.
void VoucherList::initialise(const std::string& certID, const std::string& rgCode, int32_t setYear,
                             const std::string& voucherType, int32_t defaultPage) {
  VoucherListState& v = ctx_.vouchers;
  // The certificate id is stored as GBK bytes; the other values are kept as given.
  v.certIds = platform::utf8_to_gbk(certID);
  v.rgCodes = rgCode;
  v.stYears = setYear;
  v.vtCodes = voucherType;
  v.countPage = defaultPage;
  std::vector<std::string> plies = fetch_ply_list(v.rgCodes, v.vtCodes);
  // A ply list of four elements gives a voucherPageCount of 3; pageDown uses the same size - 1
  // bound.
  v.voucherPageCount = static_cast<int32_t>(plies.size()) - 1;
  // Paging starts from this ply, since countPage was set to the same defaultPage.
  ctx_.grdprprt1().LoadFromStr(decode_ply(plies, defaultPage));
}

void VoucherList::start_new_lists() {
  VoucherListState& v = ctx_.vouchers;
  // Runs before initialise, so each initialisation drops the vouchers held before, and the lists
  // exist even when fetching the template fails.
  v.voucherNoList = std::make_unique<StringList>();
  v.xmlBodyList = std::make_unique<StringList>();
  v.voucherDataList = std::make_unique<StringList>();
}

int32_t VoucherList::Initialize(const std::string& certID, const std::string& rgCode, int32_t setYear,
                            const std::string& voucherType, const std::string& payFlowNo, int32_t operateType,
                            int32_t displayMode, int32_t defaultPage) {
  start_new_lists();
  ctx_.erroCode = kErrNone;
  try {
    initialise(certID, rgCode, setYear, voucherType, defaultPage);
  } catch (const std::exception& e) {
    WriteLog("Initialize", kTagMethod);
    WriteLog("certid:" + certID + ",rgCode:" + rgCode + ",setYear:" + std::to_string(setYear) +
                 ",voucherType:" + voucherType + ",payFlowNo:" + payFlowNo +
                 ",operateType:" + std::to_string(operateType) + ",displayMode:" + std::to_string(displayMode) +
                 ",defaultPage:" + std::to_string(defaultPage),
             kTagInput);
    // A message mentioning WSDL counts as the service being unreachable and is only logged. Any
    // other failure is shown and still returns kErrNone.
    if (contains(e.what(), "WSDL")) {
      WriteLog(error_message(kErrServiceUnreachable), kTagError);
      ctx_.erroCode = kErrServiceUnreachable;
    } else {
      show_message(e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return ctx_.erroCode;
}

int32_t VoucherList::initializeVellumOcx(const std::string& certID, const std::string& admDivCode, int32_t setYear,
                                     const std::string& voucherType, const std::string& reserver1,
                                     int32_t displayModel, int32_t paramValue, int32_t dafaultPage) {
  start_new_lists();
  ctx_.erroCode = kErrNone;
  try {
    initialise(certID, admDivCode, setYear, voucherType, dafaultPage);
  } catch (const std::exception& e) {
    WriteLog("initializeVellumOcx", kTagMethod);
    WriteLog("certid:" + certID + ",admDivCode:" + admDivCode + ",setYear:" + std::to_string(setYear) +
                 ",voucherType:" + voucherType + ",reserver1:" + reserver1 +
                 ",paramValue:" + std::to_string(paramValue) + ",displayModel:" + std::to_string(displayModel) +
                 ",defaultPage:" + std::to_string(dafaultPage),
             kTagInput);
    if (contains(e.what(), "WSDL")) {
      WriteLog(error_message(kErrServiceUnreachable), kTagError);
      ctx_.erroCode = kErrServiceUnreachable;
    }
    // Unlike Initialize, this shows the message in both cases; only the WSDL case changes the
    // code.
    show_message(e.what());
  }
  return ctx_.erroCode;
}

// Appends a held voucher; the number and its document go in together.
void VoucherList::hold(const std::string& voucherNo) {
  VoucherListState& v = ctx_.vouchers;
  // Null lists mean neither initialisation has run.
  if (!v.voucherNoList || !v.xmlBodyList) {
    throw platform::Error(platform::ErrorKind::Argument, "the control is not initialised: call Initialize first");
  }
  // Both pushes happen together, so index k of voucherNoList names the document at index k of
  // xmlBodyList, which SetCurrentVoucher relies on.
  v.voucherNoList->push_back(voucherNo);
  // Appends whatever voucherAndSignXml holds, so the caller must store the freshly read document
  // there first.
  v.xmlBodyList->push_back(v.voucherAndSignXml);
}

// Fetches a voucher with its signatures and seals and holds it (no answer: an error).
void VoucherList::hold_from_server(const std::string& voucherNo) {
  VoucherListState& v = ctx_.vouchers;
  std::string answer = ctx_.service().getVoucherAndSign(v.rgCodes, v.stYears, v.vtCodes, encoded_voucher_no(voucherNo));
  v.voucherAndSignXml = readVoucherAndSignXml(platform::stream_to_string(answer));
  hold(voucherNo);
}

int32_t VoucherList::addVoucher(const std::string& voucherNo, const std::string& xmlBody) {
  VoucherListState& v = ctx_.vouchers;
  ctx_.erroCode = kErrNone;
  try {
    // The page's body is checked with the service first; if that call raises, nothing is fetched
    // or held.
    ctx_.service().verfiyVoucherOriginal(xmlBody, v.rgCodes, v.stYears, v.vtCodes, voucherNo);
    std::string answer = ctx_.service().getVoucherAndSign(v.rgCodes, v.stYears, v.vtCodes, encoded_voucher_no(voucherNo));
    // With an empty answer, the held document is built from the page's own body instead: given a
    // GBK declaration, converted to GBK and base64-encoded for readVoucherFromClient.
    if (!answer.empty()) {
      v.voucherAndSignXml = readVoucherAndSignXml(platform::stream_to_string(answer));
    } else {
      const std::string text = "<?xml version=\"1.0\" encoding=\"GBK\"?>" + xmlBody;
      v.voucherAndSignXml = readVoucherFromClient(platform::encode_base64_text(platform::utf8_to_gbk(text)));
    }
    hold(voucherNo);
  } catch (const std::exception& e) {
    show_message(std::string("addVoucher:") + e.what());
    // Every failure here, the verification included, returns kErrLoadVoucher.
    ctx_.erroCode = kErrLoadVoucher;
  }
  return ctx_.erroCode;
}

int32_t VoucherList::AddVoucherfromServer(const std::string& voucherNo) {
  ctx_.erroCode = kErrNone;
  try {
    hold_from_server(voucherNo);
  } catch (const std::exception& e) {
    WriteLog("AddVoucherfromServer", kTagMethod);
    WriteLog("voucherNo:" + voucherNo, kTagInput);
    // Only a failure mentioning TargetException sets kErrLoadVoucher; other failures are shown and
    // return kErrNone.
    if (contains(e.what(), "TargetException")) {
      WriteLog("加载凭证错误：服务端接口getVoucherAndSign反射异常！", kTagError);
      ctx_.erroCode = kErrLoadVoucher;
      show_message("加载凭证错误：服务端接口getVoucherAndSign反射异常!");
    } else {
      show_message(std::string("addVoucherFromServer:") + e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return ctx_.erroCode;
}

int32_t VoucherList::addVouchersfromVellum(const std::string& voucherNo) {
  ctx_.erroCode = kErrNone;
  try {
    hold_from_server(voucherNo);
  } catch (const std::exception& e) {
    show_message(e.what());
    // Unlike AddVoucherfromServer, any failure gives kErrLoadVoucher, and nothing is logged.
    ctx_.erroCode = kErrLoadVoucher;
  }
  return ctx_.erroCode;
}

std::string VoucherList::readVoucherFromClient(const std::string& voucher) {
  return held_voucher_from_text(voucher);
}

int32_t VoucherList::SetCurrentVoucher(const std::string& voucherNo) {
  VoucherListState& v = ctx_.vouchers;
  ctx_.erroCode = kErrNone;
  // The seal lists are replaced before the lookup, so a failed call leaves them empty.
  // voucherDataList is kept and grows with each voucher made current.
  ctx_.GRPrintViewer1().Stop();
  v.stampNoList = std::make_unique<StringList>();
  v.gifList = std::make_unique<StringList>();
  if (!v.voucherDataList) v.voucherDataList = std::make_unique<StringList>();
  try {
    const StringList empty;
    const StringList& numbers = v.voucherNoList ? *v.voucherNoList : empty;
    const int64_t k = held_voucher_index(numbers, voucherNo);
    // list_at raises for an index outside xmlBodyList, and the handler below maps that message to
    // kErrVoucherIndex.
    const std::string& held = list_at(v.xmlBodyList ? *v.xmlBodyList : empty, k);
    // Held documents are GBK-declared text; their GBK bytes keep every character.
    platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::utf8_to_gbk(held));
    xmlNodePtr root = doc.root();
    // A missing root, or one not named MOF, returns kErrNone with nothing loaded or shown.
    if (!root || platform::name_of(root) != "MOF") return ctx_.erroCode;
    const std::vector<xmlNodePtr> bodies = platform::element_children(root);
    const int64_t n = static_cast<int64_t>(bodies.size());
    std::string pending;
    // Pictures go in after every body's data: loading data empties the picture boxes of our
    // report engine, and a body read later may load its data after an earlier body's seals.
    std::vector<std::pair<std::string, std::string>> pictures;
    for (xmlNodePtr body : bodies) {
      xmlNodePtr sign_no = platform::first_child(body, "signNO");
      // A body without signNO is skipped entirely, its seals included.
      if (!sign_no) continue;
      // n counts MOF's element children, and a body whose signNO is n or more carries the voucher
      // data: with three bodies, signNO 3 loads data while 0, 1 and 2 do not.
      if (sign_number(platform::text_of(sign_no).value_or("")) >= n) {
        xmlNodePtr voucher = platform::first_child(body, "Voucher");
        // Ends the call before any picture is placed or the report is shown.
        if (!voucher) return ctx_.erroCode;
        // The Voucher text is base64 of GBK bytes; decoding it and converting gives the UTF-8 XML
        // that getVoucher3Data reads.
        const std::string voucher_xml =
            platform::gbk_to_utf8(platform::decode_base64_text(platform::text_of(voucher).value_or("")));
        v.voucherData = getVoucher3Data(voucher_xml);
        v.voucherDataList->push_back(v.voucherData);
        ctx_.grdprprt1().LoadDataFromXML(v.voucherData);
      }
      if (!platform::first_child(body, "StampNo")) continue;
      std::string stamp_no;
      // Children are read in order, so each Stamp pairs with the StampNo before it, and
      // ctx_.control decides whether that seal's picture is placed.
      for (xmlNodePtr child : platform::element_children(body)) {
        const std::string name = platform::name_of(child);
        if (name == "StampNo") {
          stamp_no = platform::text_of(child).value_or("");
          ctx_.control = ctx_.grdprprt1().ControlByName(stamp_no);
        } else if (name == "Stamp") {
          const std::string gif = platform::text_of(child).value_or("");
          if (gif.empty()) {
            // Only the last such message is kept, and it is shown once, after the report.
            pending = "签章结果返回为空！请检查印章配置";
            continue;
          }
          // A seal number enters the seal lists together with its picture, so the two lists
          // stay paired: a seal whose verification gave no picture must neither shift the
          // pictures of the seals after it into the wrong boxes nor make paging fail.
          v.stampNoList->push_back(stamp_no);
          v.gifList->push_back(gif);
          if (ctx_.control) pictures.emplace_back(stamp_no, gif);
        }
      }
    }
    for (const auto& [stamp_no, gif] : pictures) place_seal_image(ctx_, stamp_no, gif);
    present_display_report(ctx_);
    if (!pending.empty()) show_message(pending);
  } catch (const std::exception& e) {
    WriteLog("SetCurrentVoucher", kTagMethod);
    WriteLog("voucherNo:" + voucherNo, kTagInput);
    const auto* parse_error = dynamic_cast<const platform::XmlParseError*>(&e);
    // Only a mismatched-tag parse error maps to kErrVoucherTextFormat. A bad signNO raises a
    // Format error that reaches the last branch and returns kErrNone.
    if (parse_error && parse_error->kind() == platform::XmlParseError::Kind::MismatchedTag) {
      WriteLog("凭证数据原文格式错误！", kTagError);
      ctx_.erroCode = kErrVoucherTextFormat;
      show_message("凭证数据原文格式错误!");
    } else if (contains(e.what(), "index out of bounds")) {
      WriteLog("凭证原文数组下标越界！", kTagError);
      ctx_.erroCode = kErrVoucherIndex;
      show_message("凭证原文数组下标越界!");
    } else {
      show_message(std::string("setCurrentVoucher:") + e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return ctx_.erroCode;
}

// Shows ply countPage of the re-split template with the current voucher's data and seals.
void VoucherList::show_current_ply() {
  const VoucherListState& v = ctx_.vouchers;
  Report& display = ctx_.grdprprt1();
  // Callers set parseStringList beforehand; the seals load into the binaryData that
  // new_data_object made.
  display.LoadFromStr(decode_ply(*v.parseStringList, v.countPage));
  display.LoadDataFromXML(v.voucherData);
  place_all_seal_images(ctx_, display, *ctx_.binaryData);
  present_display_report(ctx_);
}

int32_t VoucherList::pageUp() {
  VoucherListState& v = ctx_.vouchers;
  // Made before the bounds check, so binaryData is replaced even when the first ply is already
  // showing.
  new_data_object(ctx_);
  if (v.countPage <= 0) {
    show_message("已经是第一联！");
    return 0;
  }
  v.countPage -= 1;
  ctx_.GRPrintViewer1().Stop();
  v.parseStringList = std::make_unique<StringList>(ply_list(v.voucherModleStr));
  show_current_ply();
  v.parseStringList.reset();
  return 0;
}

int32_t VoucherList::pageDown() {
  VoucherListState& v = ctx_.vouchers;
  v.parseStringList = std::make_unique<StringList>(ply_list(v.voucherModleStr));
  const int64_t c = static_cast<int64_t>(v.parseStringList->size());
  new_data_object(ctx_);
  // Computed in 64 bits so that countPage + 1 cannot overflow. With four plies, countPage may go 0
  // to 1 to 2; at 2 the check 3 < 3 fails.
  if (int64_t{v.countPage} + 1 < c - 1) {
    ctx_.GRPrintViewer1().Stop();
    v.countPage += 1;
    show_current_ply();
  } else {
    show_message("已经是最后一联");
  }
  v.parseStringList.reset();
  return 0;
}

// The voucher number is ignored; only the viewer is refreshed.
int32_t VoucherList::Refresh(const std::string&) {
  ctx_.GRPrintViewer1().Refresh();
  return 0;
}

}  // namespace vellum::documents
