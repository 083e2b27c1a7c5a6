/*
 * Holds the single table that pairs each result code with its text in UTF-8, and serves the table
 * either as is or as GBK bytes for one code. The GBK forms are built once, on the first lookup,
 * into a map keyed by code. Later lookups neither convert again nor scan the table, and a code
 * missing from the table yields no text.
 */
#include "seal/api/error_texts.h"

#include <map>

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"

namespace seal::api {
namespace {

// Each code should appear once: emplace keeps the first entry, so a repeated code would silently
// lose its later text in the GBK map.
constexpr ErrorText kTexts[] = {
    {CSS_OK, "成功"},
    {CSS_ERR_GENERAL, "出现错误"},
    {CSS_ERR_CANCELLED, "用户已取消"},
    {CSS_ERR_NO_MEMORY, "内存无法分配"},
    {CSS_ERR_NO_KEY, "系统未发现有效的智能卡"},
    {CSS_ERR_NO_DRIVER, "智能卡驱动未安装"},
    {CSS_ERR_WRONG_PIN, "错误的智能卡登录PIN码"},
    {CSS_ERR_NO_PRIVATE_KEY, "系统未发现有效的私钥"},
    {CSS_ERR_NO_CERTIFICATE, "系统未发现有效的证书"},
    {CSS_ERR_SEVERAL_KEYS, "存在多个智能卡"},
    {CSS_ERR_KEY_UNKNOWN, "操作智能卡过程中出现未知错误"},
    {CSS_ERR_NO_SEAL_ON_KEY, "智能卡中不存在印章"},
    {CSS_ERR_CERT_EXPIRED, "证书已经过期或未开启，无法使用"},
    {CSS_ERR_SEAL_EXPIRED, "印章已经过期或未开启，无法使用"},
    {CSS_ERR_SEAL_ISSUER_SIGNATURE, "印章的颁发者签名验证失败"},
    {CSS_ERR_SEAL_MODIFIED, "印章数据被修改"},
    {CSS_ERR_SEAL_FORMAT, "印章数据格式错误"},
    {CSS_ERR_SEAL_ID, "印章编号不存在或错误"},
    {CSS_ERR_SIGNATURE_FORMAT, "签名格式错误"},
    {CSS_ERR_SIGNED_SEAL_FORMAT, "签章的格式错误"},
    {CSS_ERR_DATA_SIGNATURE_FORMAT, "签章中的原文签名格式错误"},
    {CSS_ERR_DATA_SIGNATURE_INVALID, "签章中的原文签名验证错误"},
    {CSS_ERR_DATA_TAMPERED, "签章中的原文数据被篡改"},
    {CSS_ERR_SEAL_SIGNATURE_FORMAT, "签章中的签章签名格式错误"},
    {CSS_ERR_SEAL_SIGNATURE_INVALID, "签章中的签章签名验证错误"},
    {CSS_ERR_SIGNED_SEAL_TAMPERED, "签章数据被篡改"},
    {CSS_ERR_SERVER_ADDRESS, "印章服务器地址无效或未设置"},
    {CSS_ERR_SERVER_BUSY, "印章服务器忙"},
    {CSS_ERR_SERVER_REJECTED, "签名服务器验证失败"},
    {CSS_ERR_SERVER_NOT_STARTED, "印章服务器未启动"},
    {CSS_ERR_SERVER_CONNECTION, "连接服务器过程出错"},
};

}  // namespace

std::span<const ErrorText> error_texts() { return kTexts; }

std::optional<std::string> error_text_gbk(std::int32_t code) {
  // A function-local static is initialised once, even with concurrent first callers. If a
  // conversion throws, the map stays uninitialised and the next call tries again.
  static const std::map<std::int32_t, std::string> gbk = [] {
    std::map<std::int32_t, std::string> table;
    for (const auto& entry : kTexts) table.emplace(entry.code, platform::utf8_to_gbk(entry.utf8));
    return table;
  }();
  const auto found = gbk.find(code);
  if (found == gbk.end()) return std::nullopt;
  return found->second;
}

}  // namespace seal::api
