#include "control/service/operations.h"

namespace vellum::service {

const char* soap_type_name(SoapType type) noexcept {
  switch (type) {
    case SoapType::None: return "none";
    case SoapType::String: return "string";
    case SoapType::Int: return "Integer";
    case SoapType::Bytes: return "TByteDynArray";
    case SoapType::StringArray: return "ArrayOf_soapenc_string";
    case SoapType::AnyTypeArray: return "ArrayOf_xsd_anyType";
    case SoapType::Map: return "Map";
  }
  return "unknown";
}

std::span<const Operation> operations() {
  static const std::vector<Operation> table = {
      {1, "getDate", {}, SoapType::Bytes},
      {2, "getTime", {}, SoapType::Bytes},
      {3, "getModelStamp", {{"admDivCode", SoapType::String}, {"vtCode", SoapType::String}}, SoapType::Bytes},
      {4, "query2DCODE", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"xml", SoapType::Bytes}}, SoapType::Bytes},
      {5, "getVoucherType", {{"admDivCode", SoapType::String}}, SoapType::Bytes},
      {6, "getVmIdByVoucherNo", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::Bytes},
      {7, "verfiySignWithoutPosition", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"signedVoucher", SoapType::Bytes}}, SoapType::Map},
      {8, "getStampInfo", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"orgType", SoapType::String}}, SoapType::AnyTypeArray},
      {9, "getModelSign", {{"admDivCode", SoapType::String}, {"vtCode", SoapType::String}}, SoapType::Bytes},
      {10, "getPrintInfo", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"vtCode", SoapType::String}, {"stYear", SoapType::Int}, {"voucherNo", SoapType::String}}, SoapType::Bytes},
      {11, "getSignStamp", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::Bytes},
      {12, "getSignStampInfo", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::Bytes},
      {13, "getSignVoucherList", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::Bytes},
      {14, "getVoucherAndSign", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::Bytes},
      {15, "getBillAndSign", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"billNo", SoapType::String}}, SoapType::Bytes},
      {16, "getVoucherModel", {{"rgCode", SoapType::String}, {"voucherType", SoapType::String}}, SoapType::Bytes},
      {17, "getBillModel", {{"rgCode", SoapType::String}, {"billType", SoapType::String}}, SoapType::Bytes},
      {18, "writeLog", {{"operation", SoapType::String}, {"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}, {"inParams", SoapType::String}, {"outParams", SoapType::String}}, SoapType::None},
      {19, "getTestToolsParameters", {}, SoapType::Bytes},
      {20, "getEStampProvider", {}, SoapType::String},
      {21, "getESignProviderInfo", {}, SoapType::String},
      {22, "getSureConfFile", {}, SoapType::String},
      {23, "getAdmDivCodes", {}, SoapType::Bytes},
      {24, "getDecOrgList", {{"strAdmDivCode", SoapType::String}}, SoapType::Bytes},
      {25, "getEStampServerUrl", {}, SoapType::Bytes},
      {26, "getSrcOrg", {{"strAdmDivCode", SoapType::String}}, SoapType::Bytes},
      {27, "addPrintTimes", {{"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::None},
      {28, "getVoucherModelByVmId", {{"vmid", SoapType::String}}, SoapType::Bytes},
      {29, "getCurServerVersion", {}, SoapType::Bytes},
      {30, "verfiyVoucherOriginal", {{"voucherOriginal", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::None},
      {31, "verfiyBillOriginal", {{"billOriginal", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"billNo", SoapType::String}}, SoapType::None},
      {32, "saveStampVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"signedVoucher", SoapType::Bytes}}, SoapType::Map},
      {33, "saveStampBill", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"signedBill", SoapType::Bytes}}, SoapType::Map},
      {34, "saveSignVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"signedVoucher", SoapType::Bytes}}, SoapType::Map},
      {35, "saveSignBill", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"signedBill", SoapType::Bytes}}, SoapType::Map},
      {36, "writeVoucher", {{"certid", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherMessage", SoapType::Bytes}, {"srcOrgType", SoapType::String}, {"decOrgType", SoapType::String}}, SoapType::Map},
      {37, "sendVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"srcOrgType", SoapType::String}, {"decOrgType", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::None},
      {38, "saveAndSendVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucher", SoapType::Bytes}, {"srcOrgType", SoapType::String}, {"decOrgType", SoapType::String}}, SoapType::Map},
      {39, "signStampByNos", {{"certid", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"Bills", SoapType::Bytes}, {"stamp", SoapType::String}}, SoapType::Map},
      {40, "signStampByNosAndSend", {{"certid", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"bills", SoapType::Bytes}, {"stamp", SoapType::String}, {"srcOrgType", SoapType::String}, {"decOrgType", SoapType::String}}, SoapType::Map},
      {41, "readVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherCount", SoapType::Int}}, SoapType::Bytes},
      {42, "readVoucherAgain", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherCount", SoapType::Int}}, SoapType::Bytes},
      {43, "readBillAgain", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"BillCount", SoapType::Int}}, SoapType::Bytes},
      {44, "readVoucherByNo", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::Bytes},
      {45, "lookVoucherByNo", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::Bytes},
      {46, "lookBillByNo", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"billNo", SoapType::StringArray}}, SoapType::Bytes},
      {47, "querySentVoucherStatus", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::String}}, SoapType::Int},
      {48, "queryVoucherPrintCount", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"VoucherNo", SoapType::String}}, SoapType::Int},
      {49, "queryVoucherType", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}}, SoapType::Map},
      {50, "queryStampPosition", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}}, SoapType::AnyTypeArray},
      {51, "queryStampPositionWithName", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}}, SoapType::Map},
      {52, "confirmVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::None},
      {53, "confirmVoucherFail", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}, {"errMsg", SoapType::StringArray}}, SoapType::None},
      {54, "returnVoucher", {{"certid", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}, {"errMsg", SoapType::StringArray}}, SoapType::None},
      {55, "discardVoucher", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::None},
      {56, "sendVoucherFullSigns", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"srcOrgType", SoapType::String}, {"decOrgType", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::None},
      {57, "cancelStamp", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::None},
      {58, "signByNos", {{"certid", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"Bills", SoapType::Bytes}, {"sign", SoapType::String}}, SoapType::Map},
      {59, "signByNosAndSend", {{"certid", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherMessage", SoapType::Bytes}, {"sign", SoapType::String}, {"srcOrgType", SoapType::String}, {"decOrgType", SoapType::String}}, SoapType::Map},
      {60, "getVoucherStatement", {{"certID", SoapType::String}, {"seYear", SoapType::Int}, {"admDivCode", SoapType::String}, {"voucherNo", SoapType::String}, {"checkXML", SoapType::Bytes}}, SoapType::Bytes},
      {61, "batchQuerySentVoucherStatus", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::Map},
      {62, "batchQueryAllBillStatus", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"BillNo", SoapType::StringArray}}, SoapType::Map},
      {63, "queryVoucherLogs", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::Bytes},
      {64, "signWithoutPosition", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucher", SoapType::Bytes}}, SoapType::Bytes},
      {65, "cancelSignWithoutPosition", {{"certID", SoapType::String}, {"admDivCode", SoapType::String}, {"stYear", SoapType::Int}, {"vtCode", SoapType::String}, {"voucherNo", SoapType::StringArray}}, SoapType::None},
      {66, "parseVoucherXml", {{"voucherXml", SoapType::String}}, SoapType::Bytes},
      {67, "getErrModeFlag", {}, SoapType::Int},
  };
  return table;
}

const Operation* find_operation(std::string_view name) {
  for (const Operation& op : operations()) {
    if (name == op.name) return &op;
  }
  return nullptr;
}

}  // namespace vellum::service
