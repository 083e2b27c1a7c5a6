// The voucher list of TVellum: initialisation with a template, held vouchers, the current
// voucher and ply paging.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/documents/list_index.h"
#include "control/documents/template_document.h"
#include "control/documents/voucher_documents.h"
#include "control/host/client_log.h"
#include "control/host/error_codes.h"
#include "control/host/messages.h"
#include "control/host/tvellum.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "platform/xml/xml.h"

namespace vellum::host {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The voucher number as the service takes it: base64 of its GBK form.
std::string encoded_voucher_no(const std::string& voucherNo) {
  return platform::encode_base64_text(platform::utf8_to_gbk(voucherNo));
}

// The whole number a signNO holds; raises for anything else.
int64_t sign_number(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw platform::Error(platform::ErrorKind::Format, "'" + text + "' is not a valid integer value (signNO)");
  }
  return value;
}

}  // namespace

std::vector<std::string> TVellum::fetch_ply_list(const std::string& rgCode, const std::string& voucherType) {
  std::string answer = service().getVoucherModel(rgCode, voucherType);
  voucherModleStr = documents::template_document_text(answer);
  return documents::ply_list(voucherModleStr);
}

std::string TVellum::getModleDecode(const std::string& rgcode, const std::string& vtcode, int32_t defaultPage) {
  return documents::decode_ply(fetch_ply_list(rgcode, vtcode), defaultPage);
}

namespace {

// Steps shared by both initialisations; raises what the service, the template or the report
// engine raise.
void initialise(TVellum& o, const std::string& certID, const std::string& rgCode, int32_t setYear,
                const std::string& voucherType, int32_t defaultPage) {
  o.certIds = platform::utf8_to_gbk(certID);
  o.rgCodes = rgCode;
  o.stYears = setYear;
  o.vtCodes = voucherType;
  o.countPage = defaultPage;
  std::vector<std::string> plies = o.fetch_ply_list(o.rgCodes, o.vtCodes);
  o.voucherPageCount = static_cast<int32_t>(plies.size()) - 1;
  o.grdprprt1().LoadFromStr(documents::decode_ply(plies, defaultPage));
}

void start_new_lists(TVellum& o) {
  o.voucherNoList = std::make_unique<StringList>();
  o.xmlBodyList = std::make_unique<StringList>();
  o.voucherDataList = std::make_unique<StringList>();
}

}  // namespace

int32_t TVellum::Initialize(const std::string& certID, const std::string& rgCode, int32_t setYear,
                            const std::string& voucherType, const std::string& payFlowNo, int32_t operateType,
                            int32_t displayMode, int32_t defaultPage) {
  start_new_lists(*this);
  erroCode = kErrNone;
  try {
    initialise(*this, certID, rgCode, setYear, voucherType, defaultPage);
  } catch (const std::exception& e) {
    WriteLog("Initialize", kTagMethod);
    WriteLog("certid:" + certID + ",rgCode:" + rgCode + ",setYear:" + std::to_string(setYear) +
                 ",voucherType:" + voucherType + ",payFlowNo:" + payFlowNo +
                 ",operateType:" + std::to_string(operateType) + ",displayMode:" + std::to_string(displayMode) +
                 ",defaultPage:" + std::to_string(defaultPage),
             kTagInput);
    if (contains(e.what(), "WSDL")) {
      WriteLog(error_message(kErrServiceUnreachable), kTagError);
      erroCode = kErrServiceUnreachable;
    } else {
      show_message(e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return erroCode;
}

int32_t TVellum::initializeVellumOcx(const std::string& certID, const std::string& admDivCode, int32_t setYear,
                                     const std::string& voucherType, const std::string& reserver1,
                                     int32_t displayModel, int32_t paramValue, int32_t dafaultPage) {
  start_new_lists(*this);
  erroCode = kErrNone;
  try {
    initialise(*this, certID, admDivCode, setYear, voucherType, dafaultPage);
  } catch (const std::exception& e) {
    WriteLog("initializeVellumOcx", kTagMethod);
    WriteLog("certid:" + certID + ",admDivCode:" + admDivCode + ",setYear:" + std::to_string(setYear) +
                 ",voucherType:" + voucherType + ",reserver1:" + reserver1 +
                 ",paramValue:" + std::to_string(paramValue) + ",displayModel:" + std::to_string(displayModel) +
                 ",defaultPage:" + std::to_string(dafaultPage),
             kTagInput);
    if (contains(e.what(), "WSDL")) {
      WriteLog(error_message(kErrServiceUnreachable), kTagError);
      erroCode = kErrServiceUnreachable;
    }
    show_message(e.what());
  }
  return erroCode;
}

namespace {

// Appends a held voucher; the number and its document go in together.
void hold(TVellum& o, const std::string& voucherNo) {
  if (!o.voucherNoList || !o.xmlBodyList) {
    throw platform::Error(platform::ErrorKind::Argument, "the control is not initialised: call Initialize first");
  }
  o.voucherNoList->push_back(voucherNo);
  o.xmlBodyList->push_back(o.voucherAndSignXml);
}

// Fetches a voucher with its signatures and seals and holds it (no answer: an error).
void hold_from_server(TVellum& o, const std::string& voucherNo) {
  std::string answer = o.service().getVoucherAndSign(o.rgCodes, o.stYears, o.vtCodes, encoded_voucher_no(voucherNo));
  o.voucherAndSignXml = o.readVoucherAndSignXml(platform::stream_to_string(answer));
  hold(o, voucherNo);
}

}  // namespace

int32_t TVellum::addVoucher(const std::string& voucherNo, const std::string& xmlBody) {
  erroCode = kErrNone;
  try {
    service().verfiyVoucherOriginal(xmlBody, rgCodes, stYears, vtCodes, voucherNo);
    std::string answer = service().getVoucherAndSign(rgCodes, stYears, vtCodes, encoded_voucher_no(voucherNo));
    if (!answer.empty()) {
      voucherAndSignXml = readVoucherAndSignXml(platform::stream_to_string(answer));
    } else {
      const std::string text = "<?xml version=\"1.0\" encoding=\"GBK\"?>" + xmlBody;
      voucherAndSignXml = readVoucherFromClient(platform::encode_base64_text(platform::utf8_to_gbk(text)));
    }
    hold(*this, voucherNo);
  } catch (const std::exception& e) {
    show_message(std::string("addVoucher:") + e.what());
    erroCode = kErrLoadVoucher;
  }
  return erroCode;
}

int32_t TVellum::AddVoucherfromServer(const std::string& voucherNo) {
  erroCode = kErrNone;
  try {
    hold_from_server(*this, voucherNo);
  } catch (const std::exception& e) {
    WriteLog("AddVoucherfromServer", kTagMethod);
    WriteLog("voucherNo:" + voucherNo, kTagInput);
    if (contains(e.what(), "TargetException")) {
      WriteLog("加载凭证错误：服务端接口getVoucherAndSign反射异常！", kTagError);
      erroCode = kErrLoadVoucher;
      show_message("加载凭证错误：服务端接口getVoucherAndSign反射异常!");
    } else {
      show_message(std::string("addVoucherFromServer:") + e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return erroCode;
}

int32_t TVellum::addVouchersfromVellum(const std::string& voucherNo) {
  erroCode = kErrNone;
  try {
    hold_from_server(*this, voucherNo);
  } catch (const std::exception& e) {
    show_message(e.what());
    erroCode = kErrLoadVoucher;
  }
  return erroCode;
}

std::string TVellum::readVoucherFromClient(const std::string& voucher) {
  return documents::held_voucher_from_text(voucher);
}

int32_t TVellum::SetCurrentVoucher(const std::string& voucherNo) {
  erroCode = kErrNone;
  GRPrintViewer1().Stop();
  stampNoList = std::make_unique<StringList>();
  gifList = std::make_unique<StringList>();
  if (!voucherDataList) voucherDataList = std::make_unique<StringList>();
  try {
    const StringList empty;
    const StringList& numbers = voucherNoList ? *voucherNoList : empty;
    int64_t k = -1;
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (documents::same_voucher_number(numbers[i], voucherNo)) {
        k = static_cast<int64_t>(i);
        break;
      }
    }
    const std::string& held = documents::list_at(xmlBodyList ? *xmlBodyList : empty, k);
    // Held documents are GBK-declared text; their GBK bytes keep every character.
    platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::utf8_to_gbk(held));
    xmlNodePtr root = doc.root();
    if (!root || platform::name_of(root) != "MOF") return erroCode;
    const std::vector<xmlNodePtr> bodies = platform::element_children(root);
    const int64_t n = static_cast<int64_t>(bodies.size());
    std::string pending;
    // Pictures go in after every body's data: loading data empties the picture boxes of our
    // report engine, and a body read later may load its data after an earlier body's seals.
    std::vector<std::pair<std::string, std::string>> pictures;
    for (xmlNodePtr body : bodies) {
      xmlNodePtr sign_no = platform::first_child(body, "signNO");
      if (!sign_no) continue;
      if (sign_number(platform::text_of(sign_no).value_or("")) >= n) {
        xmlNodePtr voucher = platform::first_child(body, "Voucher");
        if (!voucher) return erroCode;
        const std::string voucher_xml =
            platform::gbk_to_utf8(platform::decode_base64_text(platform::text_of(voucher).value_or("")));
        voucherData = documents::getVoucher3Data(voucher_xml);
        voucherDataList->push_back(voucherData);
        grdprprt1().LoadDataFromXML(voucherData);
      }
      if (!platform::first_child(body, "StampNo")) continue;
      std::string stamp_no;
      for (xmlNodePtr child : platform::element_children(body)) {
        const std::string name = platform::name_of(child);
        if (name == "StampNo") {
          stamp_no = platform::text_of(child).value_or("");
          control = grdprprt1().ControlByName(stamp_no);
        } else if (name == "Stamp") {
          const std::string gif = platform::text_of(child).value_or("");
          if (gif.empty()) {
            pending = "签章结果返回为空！请检查印章配置";
            continue;
          }
          // A seal number enters the seal lists together with its picture, so the two lists
          // stay paired: a seal whose verification gave no picture must neither shift the
          // pictures of the seals after it into the wrong boxes nor make paging fail.
          stampNoList->push_back(stamp_no);
          gifList->push_back(gif);
          if (control) pictures.emplace_back(stamp_no, gif);
        }
      }
    }
    for (const auto& [stamp_no, gif] : pictures) place_seal_image(stamp_no, gif);
    present_display_report();
    if (!pending.empty()) show_message(pending);
  } catch (const std::exception& e) {
    WriteLog("SetCurrentVoucher", kTagMethod);
    WriteLog("voucherNo:" + voucherNo, kTagInput);
    const auto* parse_error = dynamic_cast<const platform::XmlParseError*>(&e);
    if (parse_error && parse_error->kind() == platform::XmlParseError::Kind::MismatchedTag) {
      WriteLog("凭证数据原文格式错误！", kTagError);
      erroCode = kErrVoucherTextFormat;
      show_message("凭证数据原文格式错误!");
    } else if (contains(e.what(), "index out of bounds")) {
      WriteLog("凭证原文数组下标越界！", kTagError);
      erroCode = kErrVoucherIndex;
      show_message("凭证原文数组下标越界!");
    } else {
      show_message(std::string("setCurrentVoucher:") + e.what());
    }
    WriteLog(kSeparatorText, kTagSeparator);
  }
  return erroCode;
}

namespace {

// Shows ply countPage of the re-split template with the current voucher's data and seals.
void show_current_ply(TVellum& o) {
  Report& display = o.grdprprt1();
  display.LoadFromStr(documents::decode_ply(*o.parseStringList, o.countPage));
  display.LoadDataFromXML(o.voucherData);
  o.place_all_seal_images(display, *o.binaryData);
  o.present_display_report();
}

}  // namespace

int32_t TVellum::pageUp() {
  new_data_object();
  if (countPage <= 0) {
    show_message("已经是第一联！");
    return 0;
  }
  countPage -= 1;
  GRPrintViewer1().Stop();
  parseStringList = std::make_unique<StringList>(documents::ply_list(voucherModleStr));
  show_current_ply(*this);
  parseStringList.reset();
  return 0;
}

int32_t TVellum::pageDown() {
  parseStringList = std::make_unique<StringList>(documents::ply_list(voucherModleStr));
  const int64_t c = static_cast<int64_t>(parseStringList->size());
  new_data_object();
  if (int64_t{countPage} + 1 < c - 1) {
    GRPrintViewer1().Stop();
    countPage += 1;
    show_current_ply(*this);
  } else {
    show_message("已经是最后一联");
  }
  parseStringList.reset();
  return 0;
}

int32_t TVellum::Refresh(const std::string&) {
  GRPrintViewer1().Refresh();
  return 0;
}

}  // namespace vellum::host
