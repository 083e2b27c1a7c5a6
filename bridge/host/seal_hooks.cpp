// The seal library's questions and message boxes, answered through the host's trusted dialogs.
// The library finds these two functions among the process's symbols (see pelorfin.h); the
// executable exports them. Texts cross in GBK.

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "bridge/host/dialogs.h"
#include "platform/codepage/codepage.h"

extern "C" __attribute__((visibility("default"))) int32_t pelorfin_pin_dialog(const char* title, const char* prompt,
                                                                               char* pin, int32_t capacity) {
  try {
    bridge::HostUi* ui = bridge::seal_hook_ui();
    if (!ui || !pin || capacity <= 0) return 0;
    auto secret = ui->ask_pin_secret(platform::gbk_to_utf8(title ? title : ""),
                                     platform::gbk_to_utf8(prompt ? prompt : ""));
    if (!secret) return 0;
    std::string gbk = platform::utf8_to_gbk(std::string_view(reinterpret_cast<const char*>(secret->data()), secret->size()));
    // A PIN longer than the dialog's box would be cut short: refuse it instead of using a prefix.
    const bool fits = gbk.size() < static_cast<size_t>(capacity);
    if (fits) {
      std::memcpy(pin, gbk.data(), gbk.size());
      pin[gbk.size()] = '\0';
    }
    bridge::wipe(gbk);
    return fits ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "vellum-host: PIN dialog: " << e.what() << "\n";
    return 0;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t pelorfin_message_sink(const char* text, const char* caption,
                                                                                 uint32_t style) {
  try {
    const std::string utf8_text = platform::gbk_to_utf8(text ? text : "");
    const std::string utf8_caption = platform::gbk_to_utf8(caption ? caption : "");
    if (bridge::HostUi* ui = bridge::seal_hook_ui()) return ui->message_box(utf8_text, utf8_caption, style);
    std::cerr << utf8_caption << ": " << utf8_text << "\n";
    return platform::cancelling_answer(style);
  } catch (const std::exception& e) {
    std::cerr << "vellum-host: message box: " << e.what() << "\n";
    return platform::cancelling_answer(style);
  }
}
