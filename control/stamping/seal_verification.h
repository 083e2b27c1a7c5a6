#pragma once
// Seal verification of the control: the provider the service names, verifying a signed seal
// with the seal library into its picture, and the seal-service address (EstampUrls) the
// library is given.

#include <cstdint>
#include <string>

#include "control/common/control_context.h"

namespace vellum::stamping {

class SealVerification {
 public:
  explicit SealVerification(common::ControlContext& ctx) : ctx_(ctx) {}
  SealVerification(const SealVerification&) = delete;
  SealVerification& operator=(const SealVerification&) = delete;

  // The provider code the service answers (getEStampProvider).
  std::string connectStampServer();
  // Base64 of the seal picture of `pucSign` (base64 signed seal) over `pucData`; empty when
  // the library gave none. A failed check shows "验章失败:" and the code.
  std::string verifyStampMV(const std::string& pucData, const std::string& pucSign);
  // Stores the seal-service address unchanged; 1 when it is empty, else 0.
  int32_t setEstampServiceUrl(const std::string& asspEstampUrl);
  std::string getEStampServiceURL();

  // The seal-service address; empty until setEstampServiceUrl.
  std::string EstampUrls;

 private:
  common::ControlContext& ctx_;
};

}  // namespace vellum::stamping
