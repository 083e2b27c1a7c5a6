/*
 * Signs data with the seal library and answers the library's callbacks for a PIN and for message
 * boxes. stampMV converts its texts to GBK, gives the library the verify address, signs into a
 * fixed buffer and returns the signed seal as base64. A ScopedSealPin publishes a PIN through one
 * file-level pointer, which the PIN callback and held_seal_pin read. It puts back the previous
 * pointer when it ends, so scopes must end in the reverse order of their creation.
 */
#include "control/stamping/seal_library_stamping.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "control/common/messages.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/ui/ui.h"
#include "seal/include/pelorfin.h"

namespace vellum::stamping {

namespace {

// Points at the PIN of the innermost live ScopedSealPin and never owns it.
const platform::SecretText* held_pin = nullptr;

}  // namespace

std::string stampMV(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify) {
  const std::string address = platform::utf8_to_gbk(pcStampVerify);
  CSS_InitVerifyAddress(address.c_str());
  const std::string data = platform::utf8_to_gbk(pucData);
  const std::string seal_id = platform::utf8_to_gbk(pcStampID);
  auto signed_seal = std::make_unique<unsigned char[]>(kSignedSealCapacity);
  int32_t length = 0;
  // The length passed is that of the GBK bytes, not of the UTF-8 input.
  const int32_t result = CSS_SignData(data.c_str(), static_cast<int32_t>(data.size()), seal_id.c_str(), address.c_str(),
                                      "", signed_seal.get(), &length);
  if (result != 0) {
    common::show_message("签章失败" + std::to_string(result));
    return {};
  }
  // A length outside the buffer names no signed seal.
  if (length <= 0 || length > kSignedSealCapacity) {
    common::show_message("签章失败" + std::to_string(CSS_ERR_GENERAL));
    return {};
  }
  return platform::encode_base64_text(
      std::string_view(reinterpret_cast<const char*>(signed_seal.get()), static_cast<size_t>(length)));
}

const platform::SecretText* held_seal_pin() { return held_pin != nullptr && !held_pin->empty() ? held_pin : nullptr; }

ScopedSealPin::ScopedSealPin(const platform::SecretText& ansi_pin) : previous_(held_pin) { held_pin = &ansi_pin; }

ScopedSealPin::~ScopedSealPin() { held_pin = previous_; }

}  // namespace vellum::stamping

// The seal library finds these among the process's symbols (see pelorfin.h): the control
// answers its questions while it is loaded. Weak: a host that defines its own (the native
// messaging host does) keeps them; the control's PIN is then offered by held_seal_pin().
extern "C" __attribute__((weak, visibility("default"))) int32_t pelorfin_pin_dialog(const char* title, const char* prompt,
                                                                              char* pin, int32_t capacity) {
  try {
    // Rejects a buffer with no room for at least one character plus the terminating null.
    if (pin == nullptr || capacity <= 1) return 0;
    using vellum::stamping::held_pin;
    platform::SecretText answer;
    if (held_pin != nullptr && !held_pin->empty()) {
      answer.assign(held_pin->view());
    } else {
      platform::PinFormSpec form;
      form.caption = platform::gbk_to_utf8(title ? title : "");
      form.label = platform::gbk_to_utf8(prompt ? prompt : "");
      form.ok_button = "确定";
      form.exit_button = "退出";
      form.password_char = '*';
      form.client_width = 309;
      form.client_height = 138;
      form.stay_on_top = true;
      platform::PinFormAnswer typed = platform::current_ui().pin_form(form);
      // Cancelling the form, or confirming it with nothing typed, answers 0.
      if (typed.close != platform::PinFormClose::Ok || typed.pin.empty()) return 0;
      std::string gbk = platform::utf8_to_gbk(typed.pin.view());
      answer.assign(gbk);
      // Wipes the temporary GBK string so that this plain std::string no longer holds the PIN.
      explicit_bzero(gbk.data(), gbk.size());
    }
    // The PIN and its terminator must both fit. With capacity 9, an 8-byte PIN is copied as 9
    // bytes, and a 9-byte PIN answers 0.
    if (answer.size() >= static_cast<size_t>(capacity)) return 0;
    std::memcpy(pin, answer.c_str(), answer.size() + 1);
    return 1;
  } catch (...) {
    // Any exception becomes 0, so none crosses into the C library.
    return 0;
  }
}

extern "C" __attribute__((weak, visibility("default"))) int32_t pelorfin_message_sink(const char* text, const char* caption,
                                                                                uint32_t style) {
  try {
    return platform::current_ui().message_box(platform::gbk_to_utf8(text ? text : ""),
                                              platform::gbk_to_utf8(caption ? caption : ""), style);
  } catch (...) {
    // When the box cannot be shown, answers as if Cancel had been pressed.
    return platform::IDCANCEL;
  }
}
