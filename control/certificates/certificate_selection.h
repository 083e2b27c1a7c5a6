#pragma once
// Certificates and PIN of the control: verifyPinMa asks for the PIN through the ui layer's PIN
// form (TForm2), lists the key's certificates with Kestra, lets the user pick one in the
// certificate list (TForm4) and keeps PIN, serial and name in the context's certificate cache.
//
// Results of verifyPinMa, also left in erroCode:
//   0     a key is present and the PIN was accepted now or is cached
//   602   no key (caches cleared, "未识别到ukey，请检查是否插入ukey！")
//   601   a certificate cannot be parsed (Kestra's 6; caches cleared)
//   7     the PIN was rejected (caches cleared, "pin码输入有误！")
//   1..5, 8  Kestra's other failures; no message, the PIN stays cached
//   603   no PIN was given: the PIN form was left with "退出" or closed another way, or
//         confirmed empty ("pin码输入为空，请输入"); caches unchanged
// A key-enumeration library that cannot be loaded fails the call (its reason as the message).

#include <cstdint>
#include <string>

#include "control/common/control_context.h"

namespace vellum::certificates {

class CertificateSelection {
 public:
  explicit CertificateSelection(common::ControlContext& ctx) : ctx_(ctx) {}
  CertificateSelection(const CertificateSelection&) = delete;
  CertificateSelection& operator=(const CertificateSelection&) = delete;

  int32_t verifyPinMa();
  // verifyPinMa, its result kept in erroCode; the chosen serial (may be empty).
  std::string DlgSelectCertId();
  std::string getCurCertSN() const { return ctx_.certificates.curCertSN; }
  std::string getCurCertCN() const { return ctx_.certificates.curCertCN; }
  // Forgets PIN, serial and name; always 0.
  int32_t ClearPinCache();

 private:
  common::ControlContext& ctx_;
};

}  // namespace vellum::certificates
