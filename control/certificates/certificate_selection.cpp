/*
 * verifyPinMa checks for a key first, and asks for a PIN only when none is cached. It stores the
 * PIN in GBK form and lists the key's certificates. It then takes the only certificate or lets the
 * person pick one from the list form. The PIN, the choice and erroCode all live in the shared
 * ControlContext, so DlgSelectCertId and ClearPinCache act on the same state. Checking for the key
 * before the cache means a missing key clears even a cached PIN.
 */
#include "control/certificates/certificate_selection.h"

#include <strings.h>

#include "control/certificates/certificate_forms.h"
#include "control/certificates/key_enumeration.h"
#include "control/common/error_codes.h"
#include "control/common/messages.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/ui.h"

namespace vellum::certificates {

namespace {

constexpr int32_t kKeyListCertificateInvalid = 6;
constexpr int32_t kKeyListPinRejected = 7;

// The ANSI form of a UTF-8 PIN, the intermediate copy wiped.
platform::SecretText ansi_pin(std::string_view utf8) {
  std::string gbk = platform::utf8_to_gbk(utf8);
  platform::SecretText pin(gbk);
  // Wipes the temporary GBK copy, so the PIN stays only inside the SecretText.
  explicit_bzero(gbk.data(), gbk.size());
  return pin;
}

// Lets the person pick one of several certificates; the cache keeps the choice.
void choose_certificate(common::CertificateCache& cache, const KeyList& list) {
  const platform::ListFormSpec form =
      certificate_form(platform::gbk_to_utf8(list.serials), platform::gbk_to_utf8(list.names));
  const std::optional<int> row = platform::current_ui().list_form(form);
  // If the form is cancelled or returns a row outside the list, the cache is left as it was. When
  // curCertSN is still empty, DlgSelectCertId then returns an empty serial.
  if (!row || *row < 0 || static_cast<size_t>(*row) >= form.rows.size()) return;
  // Column 1 holds the serial and column 2 the name, as certificate_form builds them; both are
  // already UTF-8.
  const std::string& serial = form.rows[static_cast<size_t>(*row)][1];
  const std::string& name = form.rows[static_cast<size_t>(*row)][2];
  cache.curCertSN = serial;
  cache.curCertCN = name;
}

}  // namespace

int32_t CertificateSelection::verifyPinMa() {
  common::CertificateCache& cache = ctx_.certificates;
  int32_t& erroCode = ctx_.erroCode;
  erroCode = key_present();
  if (erroCode != 0) {
    cache.clear();
    common::show_message("未识别到ukey，请检查是否插入ukey！");
    return erroCode;
  }
  // With a PIN cached, the form and the listing are skipped and 0 is returned, so the earlier
  // choice stays.
  if (!cache.inputPin.empty()) return erroCode;

  platform::PinFormAnswer answer = platform::current_ui().pin_form(pin_form());
  if (answer.close != platform::PinFormClose::Ok) return erroCode = common::kErrPinNotEntered;
  if (answer.pin.empty()) {
    common::show_message("pin码输入为空，请输入");
    return erroCode = common::kErrPinNotEntered;
  }
  cache.inputPin = ansi_pin(answer.pin.view());
  // The form's plain copy of the PIN is cleared once the cache holds the ANSI copy.
  answer.pin.clear();

  const KeyList list = list_certificates(cache.inputPin);
  erroCode = list.code;
  if (erroCode == 0) {
    // A serial or name already kept means the new listing does not replace the earlier choice.
    if (!cache.curCertSN.empty() || !cache.curCertCN.empty()) return erroCode;  // an earlier choice holds
    // If neither list contains a comma, there is at most one certificate, which is taken directly.
    // Empty lists store empty strings.
    if (list.serials.find(',') == std::string::npos && list.names.find(',') == std::string::npos) {
      cache.curCertSN = platform::gbk_to_utf8(list.serials);
      cache.curCertCN = platform::gbk_to_utf8(list.names);
    } else {
      choose_certificate(cache, list);
    }
  } else if (erroCode == kKeyListCertificateInvalid) {
    erroCode = common::kErrCertificateFormat;
    cache.clear();
    common::show_message("解析证书错误，请导入pfx格式的签名证书！");
  } else if (erroCode == kKeyListPinRejected) {
    cache.clear();
    common::show_message("pin码输入有误！");
  }
  return erroCode;
}

std::string CertificateSelection::DlgSelectCertId() {
  ctx_.erroCode = verifyPinMa();
  return ctx_.certificates.curCertSN;
}

int32_t CertificateSelection::ClearPinCache() {
  ctx_.certificates.clear();
  return 0;
}

}  // namespace vellum::certificates
