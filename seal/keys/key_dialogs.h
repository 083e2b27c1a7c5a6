#pragma once
// The two questions the key code asks a person: the PIN of the key ("请输入密码", prompt "密码:",
// buttons "确定" / "退出") and whether a seal may be deleted from the key ("确认删除?", titled
// "提示", Yes / No).
//
// Where they go, checked at every question:
//   1. a KeyDialogs installed in-process with set_key_dialogs() (tests, C++ hosts);
//   2. the host's C hooks, looked up by name among the symbols of the process (dlsym with
//      RTLD_DEFAULT, as the message sink of seal/messages):
//        int32_t pelorfin_pin_dialog(const char* title, const char* prompt, char* pin,
//                                    int32_t capacity);
//          title and prompt zero-terminated GBK; the host writes the entered PIN (GBK,
//          zero-terminated, at most capacity - 1 = 31 bytes) into pin and returns 1 for OK,
//          0 for cancel;
//        int32_t pelorfin_message_sink(const char* text, const char* caption, uint32_t style);
//          the confirmation arrives with style MB_YESNO | MB_ICONQUESTION (0x24) and counts as
//          Yes only when the sink returns IDYES (6);
//   3. the standard PIN-entry program (pinentry.h) with the same texts.
//
// An executable exports a hook with -rdynamic (or --export-dynamic-symbol=<name>); a shared
// library loaded with RTLD_GLOBAL exports it as a default-visibility symbol.

#include <cstdint>
#include <optional>
#include <string>

namespace seal::keys {

inline constexpr const char* kPinDialogTitle = "请输入密码";
inline constexpr const char* kPinDialogPrompt = "密码:";
inline constexpr const char* kPinDialogOk = "确定";
inline constexpr const char* kPinDialogCancel = "退出";
inline constexpr const char* kDeleteConfirmText = "确认删除?";
inline constexpr const char* kDeleteConfirmCaption = "提示";
inline constexpr const char* kPinHookSymbol = "pelorfin_pin_dialog";
inline constexpr std::uint32_t kConfirmBoxStyle = 0x24;  // MB_YESNO | MB_ICONQUESTION
inline constexpr std::int32_t kIdYes = 6;
// The dialog's edit box holds at most 31 characters.
inline constexpr std::size_t kPinDialogLimit = 31;

class KeyDialogs {
 public:
  virtual ~KeyDialogs() = default;
  // The PIN typed (UTF-8), or nullopt when the person left the dialog.
  virtual std::optional<std::string> ask_pin() = 0;
  // True when the person answered Yes.
  virtual bool confirm_delete() = 0;
};

// Installs an in-process handler (null: back to the host hooks and the PIN-entry program).
// The handler is borrowed and must outlive its installation.
void set_key_dialogs(KeyDialogs* dialogs);

// Overwrites a PIN's bytes before emptying it, so a forgotten PIN does not stay in freed memory.
void forget_pin(std::string& pin) noexcept;

// The questions, routed as described above. Never throw: a failing route counts as cancel / No.
std::optional<std::string> ask_pin();
bool confirm_delete();

}  // namespace seal::keys
