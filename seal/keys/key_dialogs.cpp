/*
 * Asks a person for the key's PIN or for a delete confirmation. Each question goes, in order, to
 * an in-process KeyDialogs handler, then to host C hooks found with dlsym, then to the PIN-entry
 * program. Texts are converted from UTF-8 to GBK for the hooks, and the hook's PIN is converted
 * back. Every intermediate copy of a PIN is cleansed, and every exception becomes cancel or No.
 */
#include "seal/keys/key_dialogs.h"

#include <dlfcn.h>
#include <openssl/crypto.h>

#include <array>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "seal/keys/pinentry.h"

namespace seal::keys {
namespace {

using PinHook = std::int32_t (*)(const char* title, const char* prompt, char* pin, std::int32_t capacity);
using SinkHook = std::int32_t (*)(const char* text, const char* caption, std::uint32_t style);

// A process-wide pointer set only by set_key_dialogs; nothing here synchronises access to it.
KeyDialogs* installed = nullptr;

PinEntryTexts pin_texts() {
  return {kPinDialogTitle, "", kPinDialogPrompt, kPinDialogOk, kPinDialogCancel};
}

}  // namespace

void set_key_dialogs(KeyDialogs* dialogs) { installed = dialogs; }

void forget_pin(std::string& pin) noexcept {
  // Cleansed first because clear() only resets the length and leaves the bytes in the buffer.
  if (!pin.empty()) OPENSSL_cleanse(pin.data(), pin.size());
  pin.clear();
}

std::optional<std::string> ask_pin() {
  try {
    if (installed != nullptr) return installed->ask_pin();
    if (auto hook = reinterpret_cast<PinHook>(dlsym(RTLD_DEFAULT, kPinHookSymbol))) {
      // 32 bytes, the 31-byte limit plus a terminator, and pin.size() is the capacity passed to
      // the hook.
      std::array<char, kPinDialogLimit + 1> pin{};
      const std::string title = platform::utf8_to_gbk(kPinDialogTitle);
      const std::string prompt = platform::utf8_to_gbk(kPinDialogPrompt);
      const std::int32_t answer = hook(title.c_str(), prompt.c_str(), pin.data(), pin.size());
      // Forces termination even if the host fills all 32 bytes, so strnlen stops at 31 at most.
      pin.back() = '\0';
      std::string gbk(pin.data(), strnlen(pin.data(), pin.size()));
      OPENSSL_cleanse(pin.data(), pin.size());
      std::string typed = platform::gbk_to_utf8(gbk);
      forget_pin(gbk);
      // Any answer other than 1 counts as cancel, and the typed text is wiped.
      if (answer != 1) {
        forget_pin(typed);
        return std::nullopt;
      }
      return typed;
    }
    auto typed = PinEntry().get_pin(pin_texts());
    // The PIN-entry program has no 31-byte limit, so longer input has its tail cleansed before
    // being cut to 31 bytes.
    if (typed && typed->size() > kPinDialogLimit) {
      OPENSSL_cleanse(typed->data() + kPinDialogLimit, typed->size() - kPinDialogLimit);
      typed->resize(kPinDialogLimit);
    }
    return typed;
  } catch (...) {
    return std::nullopt;
  }
}

bool confirm_delete() {
  try {
    if (installed != nullptr) return installed->confirm_delete();
    if (auto sink = reinterpret_cast<SinkHook>(dlsym(RTLD_DEFAULT, "pelorfin_message_sink"))) {
      const std::string text = platform::utf8_to_gbk(kDeleteConfirmText);
      const std::string caption = platform::utf8_to_gbk(kDeleteConfirmCaption);
      // Only the exact value 6 counts as Yes.
      return sink(text.c_str(), caption.c_str(), kConfirmBoxStyle) == kIdYes;
    }
    return PinEntry().confirm({kDeleteConfirmCaption, kDeleteConfirmText, "", "是", "否"});
  } catch (...) {
    // Any failure counts as No.
    return false;
  }
}

}  // namespace seal::keys
