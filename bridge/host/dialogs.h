#pragma once
// Trusted dialogs: the host's implementation of the ui layer. Every dialog is a request to the
// extension, which opens its own window for it; the control's thread waits for the answer, as
// a modal dialog waits for its person.
//
// DialogBroker numbers the requests, sends them and hands each answer (which arrives on the
// reader thread) to the waiting dialog. Answers are checked before use: one that does not fit
// the request (a button the box does not have, an index outside the list, a wrong type) counts
// as the person cancelling. Once input has ended every waiting and later dialog is cancelled.
//
// HostUi shapes the requests of the dialog kinds (bridge/PROTOCOL.md) from the ui layer's calls.
// PINs arrive only here, never at the page; they are copied into a wiped buffer and the copies
// in the received message are overwritten.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/host/framing.h"
#include "platform/csp/pkcs11_module.h"
#include "platform/ui/ui.h"

namespace bridge {

using json = nlohmann::json;

class DialogBroker {
 public:
  explicit DialogBroker(FrameWriter& out) : out_(out) {}

  // Sends the request and waits for its answer; {"cancelled": true} when input has ended or the
  // answer could not be sent.
  json ask(const std::string& kind, const std::string& origin, json request);
  // An answer from the reader thread; false when no dialog with that id is waiting.
  bool deliver(int64_t id, json answer);
  // Input ended: every dialog is cancelled from now on.
  void close();

 private:
  FrameWriter& out_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<int64_t, std::optional<json>> waiting_;
  int64_t next_id_ = 1;
  bool closed_ = false;
};

// Overwrites a string's bytes (the compiler may not drop it) and empties it.
void wipe(std::string& text) noexcept;

class HostUi : public platform::Ui {
 public:
  HostUi(DialogBroker& broker, std::string origin) : broker_(broker), origin_(std::move(origin)) {}

  int message_box(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> ask_pin(std::string_view title, std::string_view prompt) override;
  std::optional<int> choose_from_list(std::string_view title, const std::vector<std::string>& items) override;
  std::optional<std::string> ask_save_path(std::string_view title, std::string_view default_name) override;
  bool confirm(std::string_view text, std::string_view caption) override;
  platform::PinFormAnswer pin_form(const platform::PinFormSpec& form) override;
  std::optional<int> list_form(const platform::ListFormSpec& form) override;

  // The PIN dialog for callers that keep the PIN in a wiped buffer (the seal library's hook);
  // null when the person cancelled.
  std::unique_ptr<platform::csp::SecretBytes> ask_pin_secret(std::string_view title, std::string_view prompt);
  // The trusted confirmation naming the page's origin: action "first-use", "sign", "stamp" or
  // "pin", detail what is about to happen. True only for an explicit allow.
  bool confirm_origin(std::string_view action, std::string_view detail);

  const std::string& origin() const { return origin_; }

 private:
  DialogBroker& broker_;
  std::string origin_;
};

// The buttons of a message box with these MB_* flags, as ID* numbers, in the order shown.
std::vector<int> message_box_buttons(unsigned flags);

// The HostUi that the seal library's PIN and message hooks use (null: none, they cancel).
void set_seal_hook_ui(HostUi* ui);
HostUi* seal_hook_ui();

}  // namespace bridge
