#pragma once
// The control's certificate cache and the PIN check that fills it (verifyPinMa), asking through
// the ui layer's PIN form and certificate list and listing certificates with Kestra.
//
// Results of verify_pin, also left in the control's last-error code:
//   0     a key is present and the PIN was accepted now or is cached
//   602   no key (caches cleared, "未识别到ukey，请检查是否插入ukey！")
//   601   a certificate cannot be parsed (Kestra's 6; caches cleared)
//   7     the PIN was rejected (caches cleared, "pin码输入有误！")
//   1..5, 8  Kestra's other failures; no message, the PIN stays cached
//   603   no PIN was given: the PIN form was left with "退出" or closed, or confirmed empty
//         ("pin码输入为空，请输入"); caches unchanged

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/secret_text.h"

namespace vellum::certificates {

inline constexpr int32_t kPinNotEntered = 603;

struct CertificateCache {
  platform::SecretText inputPin;  // ANSI (GBK); wiped when replaced or cleared
  std::string curCertSN;
  std::string curCertCN;

  // ClearPinCache: the PIN wiped, serial and name emptied.
  void clear();
};

// verifyPinMa. `erroCode` is the control's last-error code; the result is its new value.
// Raises platform::Error when Kestra cannot be loaded.
int32_t verify_pin(CertificateCache& cache, int32_t& erroCode);

// The ANSI form of a UTF-8 PIN, the intermediate copy wiped.
platform::SecretText ansi_pin(std::string_view utf8);

}  // namespace vellum::certificates
