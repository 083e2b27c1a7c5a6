#include "control/service/ocx_web_service_handler.h"

// The typed operations, one per interface entry, each a call by its number.

namespace vellum::service {

TByteDynArray OCXWebServiceHandler::getDate() { return std::get<std::string>(call(1, {})); }

TByteDynArray OCXWebServiceHandler::getTime() { return std::get<std::string>(call(2, {})); }

TByteDynArray OCXWebServiceHandler::getModelStamp(const std::string& admDivCode, const std::string& vtCode) {
  return std::get<std::string>(call(3, {SoapValue(admDivCode), SoapValue(vtCode)}));
}

TByteDynArray OCXWebServiceHandler::query2DCODE(const std::string& certID, const std::string& admDivCode,
                                                int32_t stYear, const TByteDynArray& xml) {
  return std::get<std::string>(
      call(4, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(xml)}));
}

TByteDynArray OCXWebServiceHandler::getVoucherType(const std::string& admDivCode) {
  return std::get<std::string>(call(5, {SoapValue(admDivCode)}));
}

TByteDynArray OCXWebServiceHandler::getVmIdByVoucherNo(const std::string& admDivCode, int32_t stYear,
                                                       const std::string& vtCode,
                                                       const std::string& voucherNo) {
  return std::get<std::string>(
      call(6, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)}));
}

Map OCXWebServiceHandler::verfiySignWithoutPosition(const std::string& certID, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const TByteDynArray& signedVoucher) {
  return std::get<Map>(call(7, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                SoapValue(vtCode), SoapValue(signedVoucher)}));
}

ArrayOf_xsd_anyType OCXWebServiceHandler::getStampInfo(const std::string& certID,
                                                       const std::string& admDivCode, int32_t stYear,
                                                       const std::string& orgType) {
  return std::get<ArrayOf_xsd_anyType>(
      call(8, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(orgType)}));
}

TByteDynArray OCXWebServiceHandler::getModelSign(const std::string& admDivCode, const std::string& vtCode) {
  return std::get<std::string>(call(9, {SoapValue(admDivCode), SoapValue(vtCode)}));
}

TByteDynArray OCXWebServiceHandler::getPrintInfo(const std::string& certID, const std::string& admDivCode,
                                                 const std::string& vtCode, int32_t stYear,
                                                 const std::string& voucherNo) {
  return std::get<std::string>(call(10, {SoapValue(certID), SoapValue(admDivCode), SoapValue(vtCode),
                                         SoapValue(stYear), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::getSignStamp(const std::string& admDivCode, int32_t stYear,
                                                 const std::string& vtCode, const std::string& voucherNo) {
  return std::get<std::string>(
      call(11, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::getSignStampInfo(const std::string& admDivCode, int32_t stYear,
                                                     const std::string& vtCode,
                                                     const std::string& voucherNo) {
  return std::get<std::string>(
      call(12, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::getSignVoucherList(const std::string& admDivCode, int32_t stYear,
                                                       const std::string& vtCode,
                                                       const std::string& voucherNo) {
  return std::get<std::string>(
      call(13, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::getVoucherAndSign(const std::string& admDivCode, int32_t stYear,
                                                      const std::string& vtCode,
                                                      const std::string& voucherNo) {
  return std::get<std::string>(
      call(14, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::getBillAndSign(const std::string& admDivCode, int32_t stYear,
                                                   const std::string& vtCode, const std::string& billNo) {
  return std::get<std::string>(
      call(15, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(billNo)}));
}

TByteDynArray OCXWebServiceHandler::getVoucherModel(const std::string& rgCode,
                                                    const std::string& voucherType) {
  return std::get<std::string>(call(16, {SoapValue(rgCode), SoapValue(voucherType)}));
}

TByteDynArray OCXWebServiceHandler::getBillModel(const std::string& rgCode, const std::string& billType) {
  return std::get<std::string>(call(17, {SoapValue(rgCode), SoapValue(billType)}));
}

void OCXWebServiceHandler::writeLog(const std::string& operation, const std::string& certID,
                                    const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                                    const std::string& voucherNo, const std::string& inParams,
                                    const std::string& outParams) {
  call(18, {SoapValue(operation), SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
            SoapValue(vtCode), SoapValue(voucherNo), SoapValue(inParams), SoapValue(outParams)});
}

TByteDynArray OCXWebServiceHandler::getTestToolsParameters() { return std::get<std::string>(call(19, {})); }

std::string OCXWebServiceHandler::getEStampProvider() { return std::get<std::string>(call(20, {})); }

std::string OCXWebServiceHandler::getESignProviderInfo() { return std::get<std::string>(call(21, {})); }

std::string OCXWebServiceHandler::getSureConfFile() { return std::get<std::string>(call(22, {})); }

TByteDynArray OCXWebServiceHandler::getAdmDivCodes() { return std::get<std::string>(call(23, {})); }

TByteDynArray OCXWebServiceHandler::getDecOrgList(const std::string& strAdmDivCode) {
  return std::get<std::string>(call(24, {SoapValue(strAdmDivCode)}));
}

TByteDynArray OCXWebServiceHandler::getEStampServerUrl() { return std::get<std::string>(call(25, {})); }

TByteDynArray OCXWebServiceHandler::getSrcOrg(const std::string& strAdmDivCode) {
  return std::get<std::string>(call(26, {SoapValue(strAdmDivCode)}));
}

void OCXWebServiceHandler::addPrintTimes(const std::string& admDivCode, int32_t stYear,
                                         const std::string& vtCode, const std::string& voucherNo) {
  call(27, {SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)});
}

TByteDynArray OCXWebServiceHandler::getVoucherModelByVmId(const std::string& vmid) {
  return std::get<std::string>(call(28, {SoapValue(vmid)}));
}

TByteDynArray OCXWebServiceHandler::getCurServerVersion() { return std::get<std::string>(call(29, {})); }

void OCXWebServiceHandler::verfiyVoucherOriginal(const std::string& voucherOriginal,
                                                 const std::string& admDivCode, int32_t stYear,
                                                 const std::string& vtCode, const std::string& voucherNo) {
  call(30, {SoapValue(voucherOriginal), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo)});
}

void OCXWebServiceHandler::verfiyBillOriginal(const std::string& billOriginal, const std::string& admDivCode,
                                              int32_t stYear, const std::string& vtCode,
                                              const std::string& billNo) {
  call(31, {SoapValue(billOriginal), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(billNo)});
}

Map OCXWebServiceHandler::saveStampVoucher(const std::string& certID, const std::string& admDivCode,
                                           int32_t stYear, const std::string& vtCode,
                                           const TByteDynArray& signedVoucher) {
  return std::get<Map>(call(32, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(signedVoucher)}));
}

Map OCXWebServiceHandler::saveStampBill(const std::string& certID, const std::string& admDivCode,
                                        int32_t stYear, const std::string& vtCode,
                                        const TByteDynArray& signedBill) {
  return std::get<Map>(call(33, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(signedBill)}));
}

Map OCXWebServiceHandler::saveSignVoucher(const std::string& certID, const std::string& admDivCode,
                                          int32_t stYear, const std::string& vtCode,
                                          const TByteDynArray& signedVoucher) {
  return std::get<Map>(call(34, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(signedVoucher)}));
}

Map OCXWebServiceHandler::saveSignBill(const std::string& certID, const std::string& admDivCode,
                                       int32_t stYear, const std::string& vtCode,
                                       const TByteDynArray& signedBill) {
  return std::get<Map>(call(35, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(signedBill)}));
}

Map OCXWebServiceHandler::writeVoucher(const std::string& certid, const std::string& admDivCode,
                                       int32_t stYear, const std::string& vtCode,
                                       const TByteDynArray& voucherMessage, const std::string& srcOrgType,
                                       const std::string& decOrgType) {
  return std::get<Map>(
      call(36, {SoapValue(certid), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
                SoapValue(voucherMessage), SoapValue(srcOrgType), SoapValue(decOrgType)}));
}

void OCXWebServiceHandler::sendVoucher(const std::string& certID, const std::string& admDivCode,
                                       const std::string& srcOrgType, const std::string& decOrgType,
                                       int32_t stYear, const std::string& vtCode,
                                       const ArrayOf_soapenc_string& voucherNo) {
  call(37, {SoapValue(certID), SoapValue(admDivCode), SoapValue(srcOrgType), SoapValue(decOrgType),
            SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)});
}

Map OCXWebServiceHandler::saveAndSendVoucher(const std::string& certID, const std::string& admDivCode,
                                             int32_t stYear, const std::string& vtCode,
                                             const TByteDynArray& voucher, const std::string& srcOrgType,
                                             const std::string& decOrgType) {
  return std::get<Map>(
      call(38, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
                SoapValue(voucher), SoapValue(srcOrgType), SoapValue(decOrgType)}));
}

Map OCXWebServiceHandler::signStampByNos(const std::string& certid, const std::string& admDivCode,
                                         int32_t stYear, const std::string& vtCode,
                                         const TByteDynArray& Bills, const std::string& stamp) {
  return std::get<Map>(call(39, {SoapValue(certid), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(Bills), SoapValue(stamp)}));
}

Map OCXWebServiceHandler::signStampByNosAndSend(const std::string& certid, const std::string& admDivCode,
                                                int32_t stYear, const std::string& vtCode,
                                                const TByteDynArray& bills, const std::string& stamp,
                                                const std::string& srcOrgType,
                                                const std::string& decOrgType) {
  return std::get<Map>(
      call(40, {SoapValue(certid), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
                SoapValue(bills), SoapValue(stamp), SoapValue(srcOrgType), SoapValue(decOrgType)}));
}

TByteDynArray OCXWebServiceHandler::readVoucher(const std::string& certID, const std::string& admDivCode,
                                                int32_t stYear, const std::string& vtCode,
                                                int32_t voucherCount) {
  return std::get<std::string>(call(41, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(voucherCount)}));
}

TByteDynArray OCXWebServiceHandler::readVoucherAgain(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     int32_t voucherCount) {
  return std::get<std::string>(call(42, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(voucherCount)}));
}

TByteDynArray OCXWebServiceHandler::readBillAgain(const std::string& certID, const std::string& admDivCode,
                                                  int32_t stYear, const std::string& vtCode,
                                                  int32_t BillCount) {
  return std::get<std::string>(call(43, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(BillCount)}));
}

TByteDynArray OCXWebServiceHandler::readVoucherByNo(const std::string& certID, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const ArrayOf_soapenc_string& voucherNo) {
  return std::get<std::string>(call(44, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::lookVoucherByNo(const std::string& certID, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const ArrayOf_soapenc_string& voucherNo) {
  return std::get<std::string>(call(45, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::lookBillByNo(const std::string& certID, const std::string& admDivCode,
                                                 int32_t stYear, const std::string& vtCode,
                                                 const ArrayOf_soapenc_string& billNo) {
  return std::get<std::string>(call(46, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(billNo)}));
}

int32_t OCXWebServiceHandler::querySentVoucherStatus(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const std::string& voucherNo) {
  return std::get<int32_t>(call(47, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                     SoapValue(vtCode), SoapValue(voucherNo)}));
}

int32_t OCXWebServiceHandler::queryVoucherPrintCount(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const std::string& VoucherNo) {
  return std::get<int32_t>(call(48, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                     SoapValue(vtCode), SoapValue(VoucherNo)}));
}

Map OCXWebServiceHandler::queryVoucherType(const std::string& certID, const std::string& admDivCode,
                                           int32_t stYear) {
  return std::get<Map>(call(49, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear)}));
}

ArrayOf_xsd_anyType OCXWebServiceHandler::queryStampPosition(const std::string& certID,
                                                             const std::string& admDivCode, int32_t stYear,
                                                             const std::string& vtCode) {
  return std::get<ArrayOf_xsd_anyType>(
      call(50, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode)}));
}

Map OCXWebServiceHandler::queryStampPositionWithName(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode) {
  return std::get<Map>(
      call(51, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode)}));
}

void OCXWebServiceHandler::confirmVoucher(const std::string& certID, const std::string& admDivCode,
                                          int32_t stYear, const std::string& vtCode,
                                          const ArrayOf_soapenc_string& voucherNo) {
  call(52, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo)});
}

void OCXWebServiceHandler::confirmVoucherFail(const std::string& certID, const std::string& admDivCode,
                                              int32_t stYear, const std::string& vtCode,
                                              const ArrayOf_soapenc_string& voucherNo,
                                              const ArrayOf_soapenc_string& errMsg) {
  call(53, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo), SoapValue(errMsg)});
}

void OCXWebServiceHandler::returnVoucher(const std::string& certid, const std::string& admDivCode,
                                         int32_t stYear, const std::string& vtCode,
                                         const ArrayOf_soapenc_string& voucherNo,
                                         const ArrayOf_soapenc_string& errMsg) {
  call(54, {SoapValue(certid), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo), SoapValue(errMsg)});
}

void OCXWebServiceHandler::discardVoucher(const std::string& certID, const std::string& admDivCode,
                                          int32_t stYear, const std::string& vtCode,
                                          const ArrayOf_soapenc_string& voucherNo) {
  call(55, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo)});
}

void OCXWebServiceHandler::sendVoucherFullSigns(const std::string& certID, const std::string& admDivCode,
                                                const std::string& srcOrgType, const std::string& decOrgType,
                                                int32_t stYear, const std::string& vtCode,
                                                const ArrayOf_soapenc_string& voucherNo) {
  call(56, {SoapValue(certID), SoapValue(admDivCode), SoapValue(srcOrgType), SoapValue(decOrgType),
            SoapValue(stYear), SoapValue(vtCode), SoapValue(voucherNo)});
}

void OCXWebServiceHandler::cancelStamp(const std::string& certID, const std::string& admDivCode,
                                       int32_t stYear, const std::string& vtCode,
                                       const ArrayOf_soapenc_string& voucherNo) {
  call(57, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo)});
}

Map OCXWebServiceHandler::signByNos(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                                    const std::string& vtCode, const TByteDynArray& Bills,
                                    const std::string& sign) {
  return std::get<Map>(call(58, {SoapValue(certid), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(Bills), SoapValue(sign)}));
}

Map OCXWebServiceHandler::signByNosAndSend(const std::string& certid, const std::string& admDivCode,
                                           int32_t stYear, const std::string& vtCode,
                                           const TByteDynArray& voucherMessage, const std::string& sign,
                                           const std::string& srcOrgType, const std::string& decOrgType) {
  return std::get<Map>(
      call(59, {SoapValue(certid), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
                SoapValue(voucherMessage), SoapValue(sign), SoapValue(srcOrgType), SoapValue(decOrgType)}));
}

TByteDynArray OCXWebServiceHandler::getVoucherStatement(const std::string& certID, int32_t seYear,
                                                        const std::string& admDivCode,
                                                        const std::string& voucherNo,
                                                        const TByteDynArray& checkXML) {
  return std::get<std::string>(call(60, {SoapValue(certID), SoapValue(seYear), SoapValue(admDivCode),
                                         SoapValue(voucherNo), SoapValue(checkXML)}));
}

Map OCXWebServiceHandler::batchQuerySentVoucherStatus(const std::string& certID,
                                                      const std::string& admDivCode, int32_t stYear,
                                                      const std::string& vtCode,
                                                      const ArrayOf_soapenc_string& voucherNo) {
  return std::get<Map>(call(61, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(voucherNo)}));
}

Map OCXWebServiceHandler::batchQueryAllBillStatus(const std::string& certID, const std::string& admDivCode,
                                                  int32_t stYear, const std::string& vtCode,
                                                  const ArrayOf_soapenc_string& BillNo) {
  return std::get<Map>(call(62, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                 SoapValue(vtCode), SoapValue(BillNo)}));
}

TByteDynArray OCXWebServiceHandler::queryVoucherLogs(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const ArrayOf_soapenc_string& voucherNo) {
  return std::get<std::string>(call(63, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(voucherNo)}));
}

TByteDynArray OCXWebServiceHandler::signWithoutPosition(const std::string& certID,
                                                        const std::string& admDivCode, int32_t stYear,
                                                        const std::string& vtCode,
                                                        const TByteDynArray& voucher) {
  return std::get<std::string>(call(64, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear),
                                         SoapValue(vtCode), SoapValue(voucher)}));
}

void OCXWebServiceHandler::cancelSignWithoutPosition(const std::string& certID, const std::string& admDivCode,
                                                     int32_t stYear, const std::string& vtCode,
                                                     const ArrayOf_soapenc_string& voucherNo) {
  call(65, {SoapValue(certID), SoapValue(admDivCode), SoapValue(stYear), SoapValue(vtCode),
            SoapValue(voucherNo)});
}

TByteDynArray OCXWebServiceHandler::parseVoucherXml(const std::string& voucherXml) {
  return std::get<std::string>(call(66, {SoapValue(voucherXml)}));
}

int32_t OCXWebServiceHandler::getErrModeFlag() { return std::get<int32_t>(call(67, {})); }
}  // namespace vellum::service
