/*
 * Maps the control's last-error codes to UTF-8 messages through one constant table, which
 * error_code_table exposes whole and error_message searches linearly.
 */
#include "control/common/error_codes.h"

namespace vellum::common {

namespace {
// Kept in ascending code order, as error_code_table promises its callers.
constexpr ErrorCodeText kCodes[] = {
    {kErrNone, ""},
    {kErrServiceAddressEmpty, "webservice地址参数为空"},
    {kErrServiceConnectFailed, "webservice服务连接失败"},
    {kErrServiceUnreachable, "服务端webservice接口未连通"},
    {kErrLoadVoucher, "加载凭证错误：服务端接口反射异常"},
    {kErrVoucherTextFormat, "凭证数据原文格式错误"},
    {kErrVoucherIndex, "凭证原文数组下标越界"},
    {kErrPrint, "打印错误"},
    {kErrCertificateFormat, "解析证书错误，证书格式应为pfx文件"},
    {kErrNoKey, "未识别到ukey"},
    {kErrPinNotEntered, "未输入pin码"},
};
}  // namespace

std::span<const ErrorCodeText> error_code_table() { return kCodes; }

std::string error_message(int32_t code) {
  for (const ErrorCodeText& entry : kCodes) {
    // The first match wins.
    if (entry.code == code) return entry.message;
  }
  return {};
}

}  // namespace vellum::common
