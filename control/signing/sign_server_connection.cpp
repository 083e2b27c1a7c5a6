/*
 * Connects to the signing server, signs voucher text with it and verifies signatures, all through
 * the function table from sign_server_api. connectSignServer writes the client configuration
 * received from the web service to a fixed path, then opens a connection. Every later sign or
 * verify call passes that connection's handle, pContext; close and interruptSURESignServer release
 * it. Text reaches the client in the GBK code page and signatures leave as base64. GetVoucherSign
 * connects before signing, while getVoucherSignXml uses whatever connection already exists.
 */
#include "control/signing/sign_server_connection.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "control/common/messages.h"
#include "control/common/voucher_result.h"
#include "control/service/ocx_web_service_handler.h"
#include "control/signing/sign_server_client.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"

namespace vellum::signing {

using common::hex_code;
using common::show_message;

namespace {

constexpr const char* kSignProvider = "SURE";
constexpr const char* kClientConfigFile = "c:\\SureCryptoCfg.xml";
constexpr int32_t kSignAlgorithm = 17;
constexpr int32_t kSignatureCapacity = 20480;
constexpr const char* kSignatureKind = "Signature";

// Replaces the file atomically at the fixed path; any failure is rethrown as a System error that
// names the path.
void write_client_config(const std::string& utf8_text) {
  try {
    platform::write_file_atomically(platform::resolve_windows_path(kClientConfigFile), utf8_text);
  } catch (const platform::Error& e) {
    throw platform::Error(platform::ErrorKind::System,
                          std::string("cannot write the signing client configuration ") + kClientConfigFile +
                              " (" + e.what() + ")");
  }
}

std::string element_name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }


}  // namespace

int32_t SignServerConnection::connectSURESignServer(const std::string& cfpFile) {
  const SignServerApi& api = sign_server_api();
  // The client takes an ANSI path, so the UTF-8 name is converted to GBK first.
  std::string ansi_path = platform::utf8_to_gbk(cfpFile);
  // A new connection replaces the handle: close the earlier one rather than lose it open.
  if (pContext) api.SVS_FinalizeServerConnect(&pContext);
  pContext = nullptr;
  int32_t result = api.SVS_InitServerConnect(&pContext, ansi_path.c_str());
  // A failed connect is shown to the user and its code returned, not thrown.
  if (result != 0) show_message("签名服务器连接失败" + hex_code(result));
  return result;
}

int32_t SignServerConnection::connectSignServer() {
  std::string provider = ctx_.service().getESignProviderInfo();
  // Providers other than the signing server need no connection: nothing to do is no failure.
  if (provider.find(kSignProvider) == std::string::npos) return 0;
  std::string config_base64 = ctx_.service().getSureConfFile();
  // The configuration arrives as base64 of GBK text and is stored as UTF-8.
  write_client_config(platform::gbk_to_utf8(platform::decode_base64_text(config_base64)));
  // Checked after writing, so an absent file raises a System error instead of reaching a connect
  // attempt.
  if (!std::filesystem::exists(platform::resolve_windows_path(kClientConfigFile))) {
    throw platform::Error(platform::ErrorKind::System,
                          std::string("the signing client configuration ") + kClientConfigFile + " is missing");
  }
  return connectSURESignServer(kClientConfigFile);
}

void SignServerConnection::close() noexcept {
  // Without a handle there is nothing to close. An exception from loading the client is swallowed
  // to keep the noexcept promise, and the handle is cleared either way.
  if (!pContext) return;
  try {
    sign_server_api().SVS_FinalizeServerConnect(&pContext);
  } catch (...) {
  }
  pContext = nullptr;
}

int32_t SignServerConnection::interruptSURESignServer() {
  int32_t result = sign_server_api().SVS_FinalizeServerConnect(&pContext);
  // Unlike close, this reports the outcome to the user and returns the client's code.
  show_message(result == 0 ? "断开签名服务器成功" : "断开签名服务器失败");
  return result;
}

// detached and signAlg are ignored: the call always passes 0 and kSignAlgorithm. The certificate
// id, converted to GBK, is stored in ctx_.vouchers.certIds, and that stored string is what reaches
// the client.
std::string SignServerConnection::PKCS7SignData(int32_t /*detached*/, const std::string& certID, int32_t /*signAlg*/,
                                                const std::string& inData, int32_t inLen) {
  const SignServerApi& api = sign_server_api();
  std::string& certIds = ctx_.vouchers.certIds;
  certIds = platform::utf8_to_gbk(certID);
  std::string data = platform::utf8_to_gbk(inData);
  // The length comes from the page; the client never reads beyond the data it was given.
  int32_t length = std::clamp<int32_t>(inLen, 0, static_cast<int32_t>(data.size()));

  std::vector<unsigned char> signature(2 * kSignatureCapacity);
  // On input the client reads this value as the capacity it may fill; on return it holds the
  // signature's length.
  int32_t signature_length = kSignatureCapacity;
  int32_t result = api.SVS_PKCS7SignData(pContext, 0, certIds.c_str(), kSignAlgorithm,
                                         reinterpret_cast<const unsigned char*>(data.data()), length,
                                         signature.data(), &signature_length);
  // A client failure is shown to the user and yields an empty string, not an exception.
  if (result != 0) {
    show_message("PKCS7签名失败:" + hex_code(result));
    return {};
  }
  // A reported length outside 0 to signature.size() is refused before it sizes the view over the
  // buffer. With the buffer at 40960 bytes, a report of 50000 throws.
  if (signature_length < 0 || signature_length > static_cast<int32_t>(signature.size())) {
    throw platform::Error(platform::ErrorKind::Library,
                          "the signing client reported a signature length of " + std::to_string(signature_length) +
                              " bytes for a buffer of " + std::to_string(signature.size()));
  }
  return platform::encode_base64_text(
      std::string_view(reinterpret_cast<const char*>(signature.data()), static_cast<size_t>(signature_length)));
}

int32_t SignServerConnection::PKCS7VerifyData(const std::string& signData) {
  const SignServerApi& api = sign_server_api();
  // The signature is decoded from base64 and passed with no data buffer and a data length of 0; a
  // nonzero result is shown to the user and returned.
  std::string signature = platform::decode_base64_text(signData);
  int32_t result = api.SVS_PKCS7VerifyData(pContext, 0, 0, nullptr, 0,
                                           reinterpret_cast<const unsigned char*>(signature.data()),
                                           static_cast<int32_t>(signature.size()));
  if (result != 0) show_message("验证PKCS7签名失败:" + hex_code(result));
  return result;
}

// Signs the whole ANSI form of a voucher text.
std::string SignServerConnection::sign_voucher_text(const std::string& certificate_id, const std::string& text) {
  // The length is that of the GBK form, which PKCS7SignData derives again from text, so the clamp
  // keeps the whole text signed.
  int32_t ansi_length = static_cast<int32_t>(platform::utf8_to_gbk(text).size());
  return PKCS7SignData(0, certificate_id, kSignAlgorithm, text, ansi_length);
}

std::string SignServerConnection::getVoucherSignXml(const std::string& /*certID*/, const std::string& admDivCode,
                                                    int32_t stYear, const std::string& vtCode,
                                                    const std::string& certInfo, const std::string& voucherXml) {
  // If either input is empty, the result is empty and nothing is signed.
  if (certInfo.empty() || voucherXml.empty()) return {};
  // descriptor.identifier is the certificate id handed to the client; descriptor.number goes into
  // the result XML alongside it.
  const common::DescriptorPieces descriptor = common::split_descriptor(certInfo, "certificate");
  std::string signature = sign_voucher_text(descriptor.identifier, voucherXml);
  // No operation of the control fills voucherNos; without a number the attribute stays empty.
  std::string voucher_no = voucherNos.empty() ? std::string() : voucherNos.front();
  std::string single = common::getVoucherXml(voucherXml, admDivCode, stYear, vtCode, voucher_no);
  return common::getVoucherResultXml(single, kSignatureKind, descriptor.number, descriptor.identifier,
                                        signature);
}

std::string SignServerConnection::GetVoucherSign(const std::string& /*certID*/, const std::string& admDivCode,
                                                 int32_t stYear, const std::string& vtCode, const std::string& certInfo,
                                                 const std::string& voucherXml) {
  // Empty input returns before connectSignServer writes the configuration or connects.
  if (certInfo.empty() || voucherXml.empty()) return {};
  connectSignServer();
  const common::DescriptorPieces descriptor = common::split_descriptor(certInfo, "certificate");

  platform::XmlDocument batch = platform::XmlDocument::parse_text(voucherXml);
  xmlNodePtr root = batch.root();
  // The batch needs a MOF root with a VoucherCount child; if either is missing, the result is
  // empty.
  if (!root || element_name(root) != "MOF") return {};
  xmlNodePtr count_node = platform::first_child(root, "VoucherCount");
  if (!count_node) return {};
  int32_t count = common::parse_voucher_count(platform::text_of(count_node).value_or(""));

  std::vector<xmlNodePtr> children = platform::element_children(root);
  std::string single;
  std::string signature;
  // Vouchers are read from element children 1 through count of MOF; child 0 is never read. Each is
  // signed in order, but single and signature keep only the last voucher's values, which form the
  // returned XML. With count 3 and three element children, i reaches 3 and the error reports 2
  // vouchers held.
  for (int32_t i = 1; i <= count; ++i) {
    if (static_cast<size_t>(i) >= children.size()) {
      throw platform::Error(platform::ErrorKind::Format,
                            "the MOF batch counts " + std::to_string(count) + " vouchers but holds " +
                                std::to_string(children.size() - 1));
    }
    xmlNodePtr body = children[static_cast<size_t>(i)];
    // Any child in range that is not VoucherBody abandons the whole batch with an empty result,
    // even after earlier vouchers were signed.
    if (element_name(body) != "VoucherBody") return {};
    std::string voucher_no = platform::attribute(body, "VoucherNo").value_or("");
    xmlNodePtr voucher = platform::first_child(body, "Voucher");
    // A body with no Voucher child signs and wraps an empty text.
    std::string text = voucher ? platform::text_of(voucher).value_or("") : std::string();
    signature = sign_voucher_text(descriptor.identifier, text);
    single = common::getVoucherXml(text, admDivCode, stYear, vtCode, voucher_no);
  }
  return common::getVoucherResultXml(single, kSignatureKind, descriptor.number, descriptor.identifier,
                                        signature);
}

}  // namespace vellum::signing
