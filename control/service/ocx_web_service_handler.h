#pragma once
// OCXWebServiceHandler: the client of the e-voucher web service, SOAP 1.1 RPC/encoded over HTTP.
//
// Binding. GetOCXWebServiceHandler(true, wsdl_url) binds to a service description: nothing is
// fetched then; the first operation call (or load_wsdl()) fetches the WSDL once, takes the
// endpoint from the soap:address of port "OCXService" of service "OCXWebServiceHandlerService",
// and every later call goes straight to that endpoint over one kept-alive HTTP connection. A
// failure to fetch or read the WSDL raises WsdlError, whose message contains "WSDL"; the next
// call tries again. GetOCXWebServiceHandler(false, endpoint) posts to the endpoint directly.
//
// Operations. One typed method per operation, in interface order, named and typed as the
// service declares them: string -> std::string (UTF-8), Integer -> int32_t, TByteDynArray ->
// std::string of raw bytes, the array types -> std::vector, Map -> std::vector<MapItem> (see
// soap_types.h). Each calls call<"name">(...), which is checked against the operations table
// when it is compiled: the name, the number of arguments and each argument's type.
//
// Errors. A SOAP fault raises SoapFault with what() == the fault string; a transport failure
// raises platform::HttpError (the libcurl message) unchanged; an HTTP error status without a
// fault, or an answer that is not the operation's SOAP response, raises platform::Error. A
// raised call leaves the binding usable.
//
// Not thread-safe: one handler is used by one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "control/service/operations.h"
#include "control/service/service_errors.h"
#include "control/service/soap_types.h"
#include "platform/base/fixed_name.h"
#include "platform/http/http_client.h"

namespace vellum::service {

class OCXWebServiceHandler {
 public:
  // Binds to `address`: a WSDL location when `use_wsdl`, else the endpoint itself.
  OCXWebServiceHandler(bool use_wsdl, std::string address, platform::HttpOptions options = {});
  ~OCXWebServiceHandler();
  OCXWebServiceHandler(const OCXWebServiceHandler&) = delete;
  OCXWebServiceHandler& operator=(const OCXWebServiceHandler&) = delete;

  // The WSDL location bound to (empty for a bare endpoint binding).
  const std::string& wsdl_location() const noexcept { return wsdl_location_; }
  // The endpoint calls go to; empty until the WSDL has been read.
  const std::string& endpoint() const noexcept { return endpoint_; }
  // Fetches and reads the WSDL now, unless already done for this binding. Raises WsdlError.
  void load_wsdl();

  // Invokes the operation named `Name` with one argument per parameter, each of the C++ type of
  // the parameter's wire type; answers the result in the C++ type of the operation's result
  // (nothing for an operation without result). A name the service lacks, a wrong number of
  // arguments or an argument of another type does not compile.
  template <platform::FixedName Name, class... Args>
  auto call(const Args&... arguments);

  TByteDynArray getDate();
  TByteDynArray getTime();
  TByteDynArray getModelStamp(const std::string& admDivCode, const std::string& vtCode);
  TByteDynArray query2DCODE(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                            const TByteDynArray& xml);
  TByteDynArray getVoucherType(const std::string& admDivCode);
  TByteDynArray getVmIdByVoucherNo(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                                   const std::string& voucherNo);
  Map verfiySignWithoutPosition(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                const std::string& vtCode, const TByteDynArray& signedVoucher);
  ArrayOf_xsd_anyType getStampInfo(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                   const std::string& orgType);
  TByteDynArray getModelSign(const std::string& admDivCode, const std::string& vtCode);
  TByteDynArray getPrintInfo(const std::string& certID, const std::string& admDivCode,
                             const std::string& vtCode, int32_t stYear, const std::string& voucherNo);
  TByteDynArray getSignStamp(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                             const std::string& voucherNo);
  TByteDynArray getSignStampInfo(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                                 const std::string& voucherNo);
  TByteDynArray getSignVoucherList(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                                   const std::string& voucherNo);
  TByteDynArray getVoucherAndSign(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                                  const std::string& voucherNo);
  TByteDynArray getBillAndSign(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                               const std::string& billNo);
  TByteDynArray getVoucherModel(const std::string& rgCode, const std::string& voucherType);
  TByteDynArray getBillModel(const std::string& rgCode, const std::string& billType);
  void writeLog(const std::string& operation, const std::string& certID, const std::string& admDivCode,
                int32_t stYear, const std::string& vtCode, const std::string& voucherNo,
                const std::string& inParams, const std::string& outParams);
  TByteDynArray getTestToolsParameters();
  std::string getEStampProvider();
  std::string getESignProviderInfo();
  std::string getSureConfFile();
  TByteDynArray getAdmDivCodes();
  TByteDynArray getDecOrgList(const std::string& strAdmDivCode);
  TByteDynArray getEStampServerUrl();
  TByteDynArray getSrcOrg(const std::string& strAdmDivCode);
  void addPrintTimes(const std::string& admDivCode, int32_t stYear, const std::string& vtCode,
                     const std::string& voucherNo);
  TByteDynArray getVoucherModelByVmId(const std::string& vmid);
  TByteDynArray getCurServerVersion();
  void verfiyVoucherOriginal(const std::string& voucherOriginal, const std::string& admDivCode,
                             int32_t stYear, const std::string& vtCode, const std::string& voucherNo);
  void verfiyBillOriginal(const std::string& billOriginal, const std::string& admDivCode, int32_t stYear,
                          const std::string& vtCode, const std::string& billNo);
  Map saveStampVoucher(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                       const std::string& vtCode, const TByteDynArray& signedVoucher);
  Map saveStampBill(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                    const std::string& vtCode, const TByteDynArray& signedBill);
  Map saveSignVoucher(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                      const std::string& vtCode, const TByteDynArray& signedVoucher);
  Map saveSignBill(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                   const std::string& vtCode, const TByteDynArray& signedBill);
  Map writeVoucher(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                   const std::string& vtCode, const TByteDynArray& voucherMessage,
                   const std::string& srcOrgType, const std::string& decOrgType);
  void sendVoucher(const std::string& certID, const std::string& admDivCode, const std::string& srcOrgType,
                   const std::string& decOrgType, int32_t stYear, const std::string& vtCode,
                   const ArrayOf_soapenc_string& voucherNo);
  Map saveAndSendVoucher(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                         const std::string& vtCode, const TByteDynArray& voucher,
                         const std::string& srcOrgType, const std::string& decOrgType);
  Map signStampByNos(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                     const std::string& vtCode, const TByteDynArray& Bills, const std::string& stamp);
  Map signStampByNosAndSend(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                            const std::string& vtCode, const TByteDynArray& bills, const std::string& stamp,
                            const std::string& srcOrgType, const std::string& decOrgType);
  TByteDynArray readVoucher(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                            const std::string& vtCode, int32_t voucherCount);
  TByteDynArray readVoucherAgain(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, int32_t voucherCount);
  TByteDynArray readBillAgain(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                              const std::string& vtCode, int32_t BillCount);
  TByteDynArray readVoucherByNo(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  TByteDynArray lookVoucherByNo(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  TByteDynArray lookBillByNo(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                             const std::string& vtCode, const ArrayOf_soapenc_string& billNo);
  int32_t querySentVoucherStatus(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const std::string& voucherNo);
  int32_t queryVoucherPrintCount(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const std::string& VoucherNo);
  Map queryVoucherType(const std::string& certID, const std::string& admDivCode, int32_t stYear);
  ArrayOf_xsd_anyType queryStampPosition(const std::string& certID, const std::string& admDivCode,
                                         int32_t stYear, const std::string& vtCode);
  Map queryStampPositionWithName(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode);
  void confirmVoucher(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                      const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  void confirmVoucherFail(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                          const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo,
                          const ArrayOf_soapenc_string& errMsg);
  void returnVoucher(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                     const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo,
                     const ArrayOf_soapenc_string& errMsg);
  void discardVoucher(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                      const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  void sendVoucherFullSigns(const std::string& certID, const std::string& admDivCode,
                            const std::string& srcOrgType, const std::string& decOrgType, int32_t stYear,
                            const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  void cancelStamp(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                   const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  Map signByNos(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                const std::string& vtCode, const TByteDynArray& Bills, const std::string& sign);
  Map signByNosAndSend(const std::string& certid, const std::string& admDivCode, int32_t stYear,
                       const std::string& vtCode, const TByteDynArray& voucherMessage,
                       const std::string& sign, const std::string& srcOrgType, const std::string& decOrgType);
  TByteDynArray getVoucherStatement(const std::string& certID, int32_t seYear, const std::string& admDivCode,
                                    const std::string& voucherNo, const TByteDynArray& checkXML);
  Map batchQuerySentVoucherStatus(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                  const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  Map batchQueryAllBillStatus(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                              const std::string& vtCode, const ArrayOf_soapenc_string& BillNo);
  TByteDynArray queryVoucherLogs(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  TByteDynArray signWithoutPosition(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                    const std::string& vtCode, const TByteDynArray& voucher);
  void cancelSignWithoutPosition(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                 const std::string& vtCode, const ArrayOf_soapenc_string& voucherNo);
  TByteDynArray parseVoucherXml(const std::string& voucherXml);
  int32_t getErrModeFlag();

 private:
  std::string wsdl_location_;
  std::string endpoint_;
  std::unique_ptr<platform::HttpClient> http_;

  SoapValue invoke(const Operation& op, std::vector<SoapValue> arguments);
};

// The C++ type of a wire type.
template <SoapType T>
struct WireValue;
template <>
struct WireValue<SoapType::None> {
  using type = void;
};
template <>
struct WireValue<SoapType::String> {
  using type = std::string;
};
template <>
struct WireValue<SoapType::Bytes> {
  using type = TByteDynArray;
};
template <>
struct WireValue<SoapType::Int> {
  using type = int32_t;
};
template <>
struct WireValue<SoapType::StringArray> {
  using type = ArrayOf_soapenc_string;
};
template <>
struct WireValue<SoapType::AnyTypeArray> {
  using type = ArrayOf_xsd_anyType;
};
template <>
struct WireValue<SoapType::Map> {
  using type = Map;
};

template <size_t Index, class... Args, size_t... I>
consteval bool arguments_match(std::index_sequence<I...>) {
  return (std::is_same_v<Args, typename WireValue<kOperations[Index].parameters[I].type>::type> && ...);
}

template <platform::FixedName Name, class... Args>
auto OCXWebServiceHandler::call(const Args&... arguments) {
  constexpr size_t index = operation_index(Name.view());
  static_assert(index < kOperations.size(), "the e-voucher service has no operation of this name");
  constexpr const Operation& op = kOperations[index];
  static_assert(sizeof...(Args) == op.parameters.size(),
                "the call passes a different number of arguments than the operation takes");
  static_assert(arguments_match<index, Args...>(std::index_sequence_for<Args...>()),
                "an argument's type differs from the operation's parameter type");
  using Result = typename WireValue<op.result>::type;
  SoapValue result = invoke(op, {SoapValue(arguments)...});
  if constexpr (!std::is_void_v<Result>) return std::get<Result>(std::move(result));
}

// Makes a handler bound to `address`, or to default_service_address(use_wsdl) (service_address.h)
// when `address` is empty. Never null.
std::unique_ptr<OCXWebServiceHandler> GetOCXWebServiceHandler(bool use_wsdl, const std::string& address,
                                                              platform::HttpOptions options = {});

}  // namespace vellum::service
