/*
 * Gives each operation of the e-voucher service a typed member whose body only forwards its
 * parameters, in declared order, to call<"name">. At compile time, call checks the name, the
 * argument count and each argument's type against kOperations. It then wraps the arguments as
 * SoapValue, sends them through invoke, and takes the typed result out of the returned SoapValue.
 * None of these methods keeps state of its own; all share the handler's endpoint and HTTP
 * connection, so whichever call comes first on a WSDL binding is the one that loads the WSDL.
 * Operations whose result is void drop whatever invoke answers, and every error raised below
 * passes straight out to the caller.
 */
#include "control/service/ocx_web_service_handler.h"

// The typed operations, one per interface entry, each a call by its operation name.

namespace vellum::service {

// Takes no arguments, so call checks that the table entry for getDate lists zero parameters; the
// answered bytes are returned as received, with no decoding here.
TByteDynArray OCXWebServiceHandler::getDate() { return call<"getDate">(); }

// Same shape as getDate: no parameters and a byte-array result returned unchanged.
TByteDynArray OCXWebServiceHandler::getTime() { return call<"getTime">(); }

// Arguments go over the wire in table order, admDivCode then vtCode; both are strings, so swapping
// them here would still compile, and the order has to be kept by hand.
TByteDynArray OCXWebServiceHandler::getModelStamp(const std::string& admDivCode, const std::string& vtCode) {
  return call<"getModelStamp">(admDivCode, vtCode);
}

// stYear must be exactly int32_t and xml exactly TByteDynArray, because arguments_match compares
// the deduced argument types with is_same rather than allowing conversions.
TByteDynArray OCXWebServiceHandler::query2DCODE(const std::string& certID, const std::string& admDivCode,
                                                int32_t stYear, const TByteDynArray& xml) {
  return call<"query2DCODE">(certID, admDivCode, stYear, xml);
}

// A single string argument; its content is not checked here.
TByteDynArray OCXWebServiceHandler::getVoucherType(const std::string& admDivCode) {
  return call<"getVoucherType">(admDivCode);
}

// stYear sits second, between strings; call's position-by-position type check would refuse to
// compile if it were moved, for example to the end.
TByteDynArray OCXWebServiceHandler::getVmIdByVoucherNo(const std::string& admDivCode, int32_t stYear,
                                                       const std::string& vtCode,
                                                       const std::string& voucherNo) {
  return call<"getVmIdByVoucherNo">(admDivCode, stYear, vtCode, voucherNo);
}

// call takes the result out of the SoapValue as the table's result type, so the entry for this
// name must answer Map for this return to compile.
Map OCXWebServiceHandler::verfiySignWithoutPosition(const std::string& certID, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const TByteDynArray& signedVoucher) {
  return call<"verfiySignWithoutPosition">(certID, admDivCode, stYear, vtCode, signedVoucher);
}

// Answers the anyType array from the response without looking at its elements.
ArrayOf_xsd_anyType OCXWebServiceHandler::getStampInfo(const std::string& certID,
                                                       const std::string& admDivCode, int32_t stYear,
                                                       const std::string& orgType) {
  return call<"getStampInfo">(certID, admDivCode, stYear, orgType);
}

// Same two-string shape as getModelStamp, with the same hand-kept order of admDivCode before
// vtCode.
TByteDynArray OCXWebServiceHandler::getModelSign(const std::string& admDivCode, const std::string& vtCode) {
  return call<"getModelSign">(admDivCode, vtCode);
}

// Unlike its neighbours, this operation takes vtCode before stYear, and the forwarded order
// follows that; passing stYear second would fail call's type check at compile time.
TByteDynArray OCXWebServiceHandler::getPrintInfo(const std::string& certID, const std::string& admDivCode,
                                                 const std::string& vtCode, int32_t stYear,
                                                 const std::string& voucherNo) {
  return call<"getPrintInfo">(certID, admDivCode, vtCode, stYear, voucherNo);
}

// Shares the shape string, int32_t, string, string with getVmIdByVoucherNo; the two trailing
// strings can be exchanged without a compile error.
TByteDynArray OCXWebServiceHandler::getSignStamp(const std::string& admDivCode, int32_t stYear,
                                                 const std::string& vtCode, const std::string& voucherNo) {
  return call<"getSignStamp">(admDivCode, stYear, vtCode, voucherNo);
}

// Same four parameters as getSignStamp, forwarded in the same order.
TByteDynArray OCXWebServiceHandler::getSignStampInfo(const std::string& admDivCode, int32_t stYear,
                                                     const std::string& vtCode,
                                                     const std::string& voucherNo) {
  return call<"getSignStampInfo">(admDivCode, stYear, vtCode, voucherNo);
}

// Same four parameters as getSignStamp; the byte-array answer is returned unchanged.
TByteDynArray OCXWebServiceHandler::getSignVoucherList(const std::string& admDivCode, int32_t stYear,
                                                       const std::string& vtCode,
                                                       const std::string& voucherNo) {
  return call<"getSignVoucherList">(admDivCode, stYear, vtCode, voucherNo);
}

// Same four parameters as getSignStamp, under a different operation name.
TByteDynArray OCXWebServiceHandler::getVoucherAndSign(const std::string& admDivCode, int32_t stYear,
                                                      const std::string& vtCode,
                                                      const std::string& voucherNo) {
  return call<"getVoucherAndSign">(admDivCode, stYear, vtCode, voucherNo);
}

// billNo takes the place that voucherNo has in the neighbouring operations.
TByteDynArray OCXWebServiceHandler::getBillAndSign(const std::string& admDivCode, int32_t stYear,
                                                   const std::string& vtCode, const std::string& billNo) {
  return call<"getBillAndSign">(admDivCode, stYear, vtCode, billNo);
}

// rgCode and voucherType are both strings and are forwarded in declared order; no check of their
// content happens here.
TByteDynArray OCXWebServiceHandler::getVoucherModel(const std::string& rgCode,
                                                    const std::string& voucherType) {
  return call<"getVoucherModel">(rgCode, voucherType);
}

// The bill counterpart of getVoucherModel, with billType in second place.
TByteDynArray OCXWebServiceHandler::getBillModel(const std::string& rgCode, const std::string& billType) {
  return call<"getBillModel">(rgCode, billType);
}

// The operation has no result, so call yields void and nothing is returned; a failure can only
// surface as an exception raised from call.
void OCXWebServiceHandler::writeLog(const std::string& operation, const std::string& certID,
                                    const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                                    const std::string& voucherNo, const std::string& inParams,
                                    const std::string& outParams) {
  call<"writeLog">(operation, certID, admDivCode, stYear, vtCode, voucherNo, inParams, outParams);
}

// No parameters; the bytes are returned unchanged.
TByteDynArray OCXWebServiceHandler::getTestToolsParameters() { return call<"getTestToolsParameters">(); }

// One of the operations whose result is a string, not bytes; by the header's mapping it holds
// UTF-8 text.
std::string OCXWebServiceHandler::getEStampProvider() { return call<"getEStampProvider">(); }

// No parameters; the string result is returned as taken from the response.
std::string OCXWebServiceHandler::getESignProviderInfo() { return call<"getESignProviderInfo">(); }

// No parameters and a string result, like getEStampProvider.
std::string OCXWebServiceHandler::getSureConfFile() { return call<"getSureConfFile">(); }

// No parameters; the byte-array result is returned unchanged.
TByteDynArray OCXWebServiceHandler::getAdmDivCodes() { return call<"getAdmDivCodes">(); }

// strAdmDivCode is the only argument and is forwarded unchecked.
TByteDynArray OCXWebServiceHandler::getDecOrgList(const std::string& strAdmDivCode) {
  return call<"getDecOrgList">(strAdmDivCode);
}

// No parameters; the answer is bytes, not a string, as declared in the table.
TByteDynArray OCXWebServiceHandler::getEStampServerUrl() { return call<"getEStampServerUrl">(); }

// Same single-argument shape as getDecOrgList.
TByteDynArray OCXWebServiceHandler::getSrcOrg(const std::string& strAdmDivCode) {
  return call<"getSrcOrg">(strAdmDivCode);
}

// A void operation: it is called only for its effect on the service, and nothing from the response
// is returned.
void OCXWebServiceHandler::addPrintTimes(const std::string& admDivCode, int32_t stYear,
                                         const std::string& vtCode, const std::string& voucherNo) {
  call<"addPrintTimes">(admDivCode, stYear, vtCode, voucherNo);
}

// vmid is the only argument, a string.
TByteDynArray OCXWebServiceHandler::getVoucherModelByVmId(const std::string& vmid) {
  return call<"getVoucherModelByVmId">(vmid);
}

// No parameters; the answer is returned as raw bytes.
TByteDynArray OCXWebServiceHandler::getCurServerVersion() { return call<"getCurServerVersion">(); }

// voucherOriginal comes first, before admDivCode, matching the table; the operation answers
// nothing, so a rejection by the service can only arrive as a raised exception.
void OCXWebServiceHandler::verfiyVoucherOriginal(const std::string& voucherOriginal,
                                                 const std::string& admDivCode, int32_t stYear,
                                                 const std::string& vtCode, const std::string& voucherNo) {
  call<"verfiyVoucherOriginal">(voucherOriginal, admDivCode, stYear, vtCode, voucherNo);
}

// The bill counterpart of verfiyVoucherOriginal, with billOriginal and billNo in the same places.
void OCXWebServiceHandler::verfiyBillOriginal(const std::string& billOriginal, const std::string& admDivCode,
                                              int32_t stYear, const std::string& vtCode,
                                              const std::string& billNo) {
  call<"verfiyBillOriginal">(billOriginal, admDivCode, stYear, vtCode, billNo);
}

// The signed voucher bytes come fifth; the answer is the Map taken out of the SoapValue by call.
Map OCXWebServiceHandler::saveStampVoucher(const std::string& certID, const std::string& admDivCode,
                                           int32_t stYear, const std::string& vtCode,
                                           const TByteDynArray& signedVoucher) {
  return call<"saveStampVoucher">(certID, admDivCode, stYear, vtCode, signedVoucher);
}

// Same parameter shape as saveStampVoucher, with signedBill in the byte-array slot.
Map OCXWebServiceHandler::saveStampBill(const std::string& certID, const std::string& admDivCode,
                                        int32_t stYear, const std::string& vtCode,
                                        const TByteDynArray& signedBill) {
  return call<"saveStampBill">(certID, admDivCode, stYear, vtCode, signedBill);
}

// Same parameter shape and Map result as saveStampVoucher.
Map OCXWebServiceHandler::saveSignVoucher(const std::string& certID, const std::string& admDivCode,
                                          int32_t stYear, const std::string& vtCode,
                                          const TByteDynArray& signedVoucher) {
  return call<"saveSignVoucher">(certID, admDivCode, stYear, vtCode, signedVoucher);
}

// Same parameter shape and Map result as saveStampBill.
Map OCXWebServiceHandler::saveSignBill(const std::string& certID, const std::string& admDivCode,
                                       int32_t stYear, const std::string& vtCode,
                                       const TByteDynArray& signedBill) {
  return call<"saveSignBill">(certID, admDivCode, stYear, vtCode, signedBill);
}

// The voucher bytes come fifth and the two org-type strings come last; since both org types are
// strings, exchanging them would still compile, so their order must be checked by hand.
Map OCXWebServiceHandler::writeVoucher(const std::string& certid, const std::string& admDivCode,
                                       int32_t stYear, const std::string& vtCode,
                                       const TByteDynArray& voucherMessage, const std::string& srcOrgType,
                                       const std::string& decOrgType) {
  return call<"writeVoucher">(certid, admDivCode, stYear, vtCode, voucherMessage, srcOrgType, decOrgType);
}

// Here the org types come right after admDivCode and before stYear, unlike writeVoucher, where
// they end the list. voucherNo is an array of strings, so one call can carry several voucher
// numbers.
void OCXWebServiceHandler::sendVoucher(const std::string& certID, const std::string& admDivCode,
                                       const std::string& srcOrgType, const std::string& decOrgType,
                                       int32_t stYear, const std::string& vtCode,
                                       const ArrayOf_soapenc_string& voucherNo) {
  call<"sendVoucher">(certID, admDivCode, srcOrgType, decOrgType, stYear, vtCode, voucherNo);
}

// Same seven parameters, in the same order, as writeVoucher.
Map OCXWebServiceHandler::saveAndSendVoucher(const std::string& certID, const std::string& admDivCode,
                                             int32_t stYear, const std::string& vtCode,
                                             const TByteDynArray& voucher, const std::string& srcOrgType,
                                             const std::string& decOrgType) {
  return call<"saveAndSendVoucher">(certID, admDivCode, stYear, vtCode, voucher, srcOrgType, decOrgType);
}

// Bills is passed as raw bytes, and stamp, a string, comes last.
Map OCXWebServiceHandler::signStampByNos(const std::string& certid, const std::string& admDivCode,
                                         int32_t stYear, const std::string& vtCode,
                                         const TByteDynArray& Bills, const std::string& stamp) {
  return call<"signStampByNos">(certid, admDivCode, stYear, vtCode, Bills, stamp);
}

// Extends signStampByNos with the two org-type strings at the end, giving eight arguments.
Map OCXWebServiceHandler::signStampByNosAndSend(const std::string& certid, const std::string& admDivCode,
                                                int32_t stYear, const std::string& vtCode,
                                                const TByteDynArray& bills, const std::string& stamp,
                                                const std::string& srcOrgType,
                                                const std::string& decOrgType) {
  return call<"signStampByNosAndSend">(certid, admDivCode, stYear, vtCode, bills, stamp, srcOrgType, decOrgType);
}

// voucherCount is sent as the fifth argument; nothing here bounds it, so a zero or negative count
// reaches the service unchecked.
TByteDynArray OCXWebServiceHandler::readVoucher(const std::string& certID, const std::string& admDivCode,
                                                int32_t stYear, const std::string& vtCode,
                                                int32_t voucherCount) {
  return call<"readVoucher">(certID, admDivCode, stYear, vtCode, voucherCount);
}

// Same parameters as readVoucher, forwarded in the same order.
TByteDynArray OCXWebServiceHandler::readVoucherAgain(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     int32_t voucherCount) {
  return call<"readVoucherAgain">(certID, admDivCode, stYear, vtCode, voucherCount);
}

// BillCount takes the place of voucherCount, in the same fifth position.
TByteDynArray OCXWebServiceHandler::readBillAgain(const std::string& certID, const std::string& admDivCode,
                                                  int32_t stYear, const std::string& vtCode,
                                                  int32_t BillCount) {
  return call<"readBillAgain">(certID, admDivCode, stYear, vtCode, BillCount);
}

// voucherNo is a vector of strings, so an empty vector is a valid argument at compile time and is
// forwarded like any other.
TByteDynArray OCXWebServiceHandler::readVoucherByNo(const std::string& certID, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const ArrayOf_soapenc_string& voucherNo) {
  return call<"readVoucherByNo">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// Same parameters as readVoucherByNo, under a different operation name.
TByteDynArray OCXWebServiceHandler::lookVoucherByNo(const std::string& certID, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const ArrayOf_soapenc_string& voucherNo) {
  return call<"lookVoucherByNo">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// billNo takes the place of voucherNo, as a string array.
TByteDynArray OCXWebServiceHandler::lookBillByNo(const std::string& certID, const std::string& admDivCode,
                                                 int32_t stYear, const std::string& vtCode,
                                                 const ArrayOf_soapenc_string& billNo) {
  return call<"lookBillByNo">(certID, admDivCode, stYear, vtCode, billNo);
}

// Answers an int32_t taken out of the response; what its values mean is not interpreted here.
int32_t OCXWebServiceHandler::querySentVoucherStatus(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const std::string& voucherNo) {
  return call<"querySentVoucherStatus">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// VoucherNo is a single string here, not an array; the result is an int32_t.
int32_t OCXWebServiceHandler::queryVoucherPrintCount(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const std::string& VoucherNo) {
  return call<"queryVoucherPrintCount">(certID, admDivCode, stYear, vtCode, VoucherNo);
}

// Takes three arguments and no vtCode, unlike most neighbouring operations.
Map OCXWebServiceHandler::queryVoucherType(const std::string& certID, const std::string& admDivCode,
                                           int32_t stYear) {
  return call<"queryVoucherType">(certID, admDivCode, stYear);
}

// Takes four arguments, ending with vtCode; answers an anyType array, like getStampInfo.
ArrayOf_xsd_anyType OCXWebServiceHandler::queryStampPosition(const std::string& certID,
                                                             const std::string& admDivCode, int32_t stYear,
                                                             const std::string& vtCode) {
  return call<"queryStampPosition">(certID, admDivCode, stYear, vtCode);
}

// Takes the same four arguments as queryStampPosition, but the answer is a Map.
Map OCXWebServiceHandler::queryStampPositionWithName(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode) {
  return call<"queryStampPositionWithName">(certID, admDivCode, stYear, vtCode);
}

// A void operation that takes a string array of voucher numbers.
void OCXWebServiceHandler::confirmVoucher(const std::string& certID, const std::string& admDivCode,
                                          int32_t stYear, const std::string& vtCode,
                                          const ArrayOf_soapenc_string& voucherNo) {
  call<"confirmVoucher">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// voucherNo and errMsg are separate string arrays; nothing here checks that they have equal length
// or pairs them up.
void OCXWebServiceHandler::confirmVoucherFail(const std::string& certID, const std::string& admDivCode,
                                              int32_t stYear, const std::string& vtCode,
                                              const ArrayOf_soapenc_string& voucherNo,
                                              const ArrayOf_soapenc_string& errMsg) {
  call<"confirmVoucherFail">(certID, admDivCode, stYear, vtCode, voucherNo, errMsg);
}

// Same parameters as confirmVoucherFail, with the same unchecked pairing of voucherNo and errMsg.
void OCXWebServiceHandler::returnVoucher(const std::string& certid, const std::string& admDivCode,
                                         int32_t stYear, const std::string& vtCode,
                                         const ArrayOf_soapenc_string& voucherNo,
                                         const ArrayOf_soapenc_string& errMsg) {
  call<"returnVoucher">(certid, admDivCode, stYear, vtCode, voucherNo, errMsg);
}

// A void operation that takes a string array of voucher numbers, like confirmVoucher.
void OCXWebServiceHandler::discardVoucher(const std::string& certID, const std::string& admDivCode,
                                          int32_t stYear, const std::string& vtCode,
                                          const ArrayOf_soapenc_string& voucherNo) {
  call<"discardVoucher">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// Same argument order as sendVoucher, with the org types placed before stYear.
void OCXWebServiceHandler::sendVoucherFullSigns(const std::string& certID, const std::string& admDivCode,
                                                const std::string& srcOrgType, const std::string& decOrgType,
                                                int32_t stYear, const std::string& vtCode,
                                                const ArrayOf_soapenc_string& voucherNo) {
  call<"sendVoucherFullSigns">(certID, admDivCode, srcOrgType, decOrgType, stYear, vtCode, voucherNo);
}

// A void operation; voucherNo is forwarded as given.
void OCXWebServiceHandler::cancelStamp(const std::string& certID, const std::string& admDivCode,
                                       int32_t stYear, const std::string& vtCode,
                                       const ArrayOf_soapenc_string& voucherNo) {
  call<"cancelStamp">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// Bills is passed as raw bytes, and sign, a string, is last.
Map OCXWebServiceHandler::signByNos(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                                    const std::string& vtCode, const TByteDynArray& Bills,
                                    const std::string& sign) {
  return call<"signByNos">(certid, admDivCode, stYear, vtCode, Bills, sign);
}

// Extends signByNos with the two org types at the end, giving eight arguments.
Map OCXWebServiceHandler::signByNosAndSend(const std::string& certid, const std::string& admDivCode,
                                           int32_t stYear, const std::string& vtCode,
                                           const TByteDynArray& voucherMessage, const std::string& sign,
                                           const std::string& srcOrgType, const std::string& decOrgType) {
  return call<"signByNosAndSend">(certid, admDivCode, stYear, vtCode, voucherMessage, sign, srcOrgType, decOrgType);
}

// The year parameter is seYear and comes second, ahead of admDivCode, an order different from the
// stYear operations; call enforces it only by type, position by position.
TByteDynArray OCXWebServiceHandler::getVoucherStatement(const std::string& certID, int32_t seYear,
                                                        const std::string& admDivCode,
                                                        const std::string& voucherNo,
                                                        const TByteDynArray& checkXML) {
  return call<"getVoucherStatement">(certID, seYear, admDivCode, voucherNo, checkXML);
}

// Answers a Map for an array of voucher numbers.
Map OCXWebServiceHandler::batchQuerySentVoucherStatus(const std::string& certID,
                                                      const std::string& admDivCode, int32_t stYear,
                                                      const std::string& vtCode,
                                                      const ArrayOf_soapenc_string& voucherNo) {
  return call<"batchQuerySentVoucherStatus">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// BillNo is a string array in the place of voucherNo; the answer is a Map.
Map OCXWebServiceHandler::batchQueryAllBillStatus(const std::string& certID, const std::string& admDivCode,
                                                  int32_t stYear, const std::string& vtCode,
                                                  const ArrayOf_soapenc_string& BillNo) {
  return call<"batchQueryAllBillStatus">(certID, admDivCode, stYear, vtCode, BillNo);
}

// Answers raw bytes for an array of voucher numbers.
TByteDynArray OCXWebServiceHandler::queryVoucherLogs(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const ArrayOf_soapenc_string& voucherNo) {
  return call<"queryVoucherLogs">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// The voucher goes as raw bytes in fifth position, and the answer is bytes as well.
TByteDynArray OCXWebServiceHandler::signWithoutPosition(const std::string& certID,
                                                        const std::string& admDivCode, int32_t stYear,
                                                        const std::string& vtCode,
                                                        const TByteDynArray& voucher) {
  return call<"signWithoutPosition">(certID, admDivCode, stYear, vtCode, voucher);
}

// A void operation; voucherNo is forwarded as a string array.
void OCXWebServiceHandler::cancelSignWithoutPosition(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const ArrayOf_soapenc_string& voucherNo) {
  call<"cancelSignWithoutPosition">(certID, admDivCode, stYear, vtCode, voucherNo);
}

// voucherXml goes as a string, while the answer comes back as a byte array.
TByteDynArray OCXWebServiceHandler::parseVoucherXml(const std::string& voucherXml) {
  return call<"parseVoucherXml">(voucherXml);
}

// The last operation in interface order; it takes no arguments and answers an int32_t.
int32_t OCXWebServiceHandler::getErrModeFlag() { return call<"getErrModeFlag">(); }
}  // namespace vellum::service
