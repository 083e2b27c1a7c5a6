#pragma once
// Trusted dialogs: the host's implementation of the ui layer. Every dialog is a request to the
// extension, which opens its own window for it; the control's thread waits for the answer, as
// a modal dialog waits for its person.
//
// DialogBroker numbers the requests, sends them and hands each answer (which arrives on the
// reader thread) to the waiting dialog. A window may ask the host for something while it is open
// (the designer asks for its edited page to be drawn): such a dialog_request is queued for the
// waiting dialog and served on the control's thread, the one that owns the control, and its
// reply goes back as dialog_reply messages. Answers are checked before use: one that does not fit
// the request (a button the box does not have, an index outside the list, a wrong type) counts
// as the person cancelling. Once input has ended every waiting and later dialog is cancelled.
//
// HostUi shapes the requests of the dialog kinds (bridge/PROTOCOL.md) from the ui layer's calls.
// PINs arrive only here, never at the page; they are copied into a wiped buffer and the copies
// in the received message are overwritten.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

// What a window's request is answered with: a picture (sent in chunks) or an error text.
struct DialogReply {
  std::string png;
  std::string error;
};

class DialogBroker {
 public:
  // Serves one request of an open window (its message's "render", ... fields) on the waiting
  // thread.
  using RequestHandler = std::function<DialogReply(const json& message)>;

  explicit DialogBroker(FrameWriter& out) : out_(out) {}

  // Sends the request and waits for its answer; {"cancelled": true} when input has ended or the
  // answer could not be sent. `pictures` (name, PNG bytes) go first as dialog_chunk messages.
  // While it waits, the window's requests are handed to `serve` (none: each is refused).
  json ask(const std::string& kind, const std::string& origin, json request,
           const std::vector<std::pair<std::string, std::string>>& pictures = {},
           const RequestHandler& serve = {});
  // An answer from the reader thread; false when no dialog with that id is waiting.
  bool deliver(int64_t id, json answer);
  // A window's request (a dialog_request message with an integer seq) from the reader thread;
  // false when no dialog with that id is waiting.
  bool deliver_request(int64_t id, json message);
  // Sends a reply to request `seq` of dialog `id`: the picture in chunks, or the error.
  void reply(int64_t id, int64_t seq, const DialogReply& reply);
  // Input ended: every dialog is cancelled from now on.
  void close();

 private:
  FrameWriter& out_;
  std::mutex mutex_;
  std::condition_variable answered_;
  struct Waiting {
    std::optional<json> answer;
    std::deque<json> requests;
  };
  std::map<int64_t, Waiting> waiting_;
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
  std::optional<platform::PrintDialogAnswer> ask_print(const platform::PrintDialogRequest& request) override;
  // Sends the first kMaxPreviewPages pages at zoom 1 as pictures "page-0", "page-1", ...; the
  // window pages through them and zooms them itself.
  void show_preview(const platform::PreviewRequest& request) override;
  std::optional<platform::ExportOptionsAnswer> ask_export_options(const platform::ExportOptionsRequest& request) override;
  // Opens the designer window and draws its edited page whenever it asks ({"render":
  // {"template", "zoom"}}) until it is closed; a closed window leaves the template unchanged.
  platform::DesignAnswer design_template(const platform::DesignRequest& request) override;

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

// Pages a preview window receives.
inline constexpr int kMaxPreviewPages = 50;

// The buttons of a message box with these MB_* flags, as ID* numbers, in the order shown.
std::vector<int> message_box_buttons(unsigned flags);

// The HostUi that the seal library's PIN and message hooks use (null: none, they cancel).
void set_seal_hook_ui(HostUi* ui);
HostUi* seal_hook_ui();

}  // namespace bridge
