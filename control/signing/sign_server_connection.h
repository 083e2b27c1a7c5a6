#pragma once
// The control's sign-server connection: connecting with the configuration the e-voucher service
// hands out, signing and verifying PKCS#7 through the sign-server client, and signing vouchers
// into voucher-result documents. The connection handle (pContext) is closed when the object
// goes away.

#include <cstdint>
#include <string>
#include <vector>

#include "control/common/control_context.h"

namespace vellum::signing {

class SignServerConnection {
 public:
  explicit SignServerConnection(common::ControlContext& ctx) : ctx_(ctx) {}
  ~SignServerConnection() { close(); }
  SignServerConnection(const SignServerConnection&) = delete;
  SignServerConnection& operator=(const SignServerConnection&) = delete;

  int32_t connectSignServer();
  int32_t connectSURESignServer(const std::string& cfpFile);
  int32_t interruptSURESignServer();
  std::string PKCS7SignData(int32_t detached, const std::string& certID, int32_t signAlg,
                            const std::string& inData, int32_t inLen);
  int32_t PKCS7VerifyData(const std::string& signData);
  std::string getVoucherSignXml(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                                const std::string& vtCode, const std::string& certInfo,
                                const std::string& voucherXml);
  std::string GetVoucherSign(const std::string& certID, const std::string& admDivCode, int32_t stYear,
                             const std::string& vtCode, const std::string& certInfo,
                             const std::string& voucherXml);

  // Closes an open connection without asking (the control going away).
  void close() noexcept;

  // The sign-server client's connection handle; null while not connected.
  void* pContext = nullptr;
  // Voucher numbers for the voucher-result document (no operation of the control fills it).
  std::vector<std::string> voucherNos;

 private:
  std::string sign_voucher_text(const std::string& certificate_id, const std::string& text);

  common::ControlContext& ctx_;
};

}  // namespace vellum::signing
