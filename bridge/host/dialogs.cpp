#include "bridge/host/dialogs.h"

#include <atomic>
#include <cstring>

namespace bridge {

namespace {

constexpr size_t kMaxPinLength = 256;

std::atomic<HostUi*> g_seal_hook_ui{nullptr};

bool cancelled(const json& answer) {
  auto c = answer.find("cancelled");
  return !answer.is_object() || (c != answer.end() && c->is_boolean() && c->get<bool>());
}

const char* icon_name(unsigned flags) {
  switch (flags & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR: return "error";
    case platform::MB_ICONQUESTION: return "question";
    case platform::MB_ICONWARNING: return "warning";
    case platform::MB_ICONINFORMATION: return "information";
    default: return "";
  }
}

// The string field `name` of an answer that was not cancelled.
const std::string* string_field(const json& answer, const char* name) {
  if (cancelled(answer)) return nullptr;
  auto f = answer.find(name);
  return f != answer.end() && f->is_string() ? f->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

void wipe(std::string& text) noexcept {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

json DialogBroker::ask(const std::string& kind, const std::string& origin, json request) {
  int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return json{{"cancelled", true}};
    id = next_id_++;
    waiting_[id] = std::nullopt;
  }
  json message{{"type", "dialog"}, {"id", id}, {"kind", kind}, {"origin", origin}, {"request", std::move(request)}};
  bool sent = false;
  try {
    sent = out_.write(message.dump());
  } catch (const std::exception&) {
    sent = false;
  }
  std::unique_lock lock(mutex_);
  if (sent) answered_.wait(lock, [&] { return closed_ || waiting_[id].has_value(); });
  json answer = waiting_[id].value_or(json{{"cancelled", true}});
  waiting_.erase(id);
  return answer;
}

bool DialogBroker::deliver(int64_t id, json answer) {
  std::lock_guard lock(mutex_);
  auto found = waiting_.find(id);
  if (found == waiting_.end() || found->second.has_value()) return false;
  found->second = std::move(answer);
  answered_.notify_all();
  return true;
}

void DialogBroker::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  answered_.notify_all();
}

std::vector<int> message_box_buttons(unsigned flags) {
  using namespace platform;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int HostUi::message_box(std::string_view text, std::string_view caption, unsigned flags) {
  std::vector<int> buttons = message_box_buttons(flags);
  size_t default_index = (flags & platform::MB_DEFBUTTON3) ? 2 : (flags & platform::MB_DEFBUTTON2) ? 1 : 0;
  if (default_index >= buttons.size()) default_index = 0;
  json answer = broker_.ask("message_box", origin_,
                            {{"text", text},
                             {"caption", caption},
                             {"flags", flags},
                             {"icon", icon_name(flags)},
                             {"buttons", buttons},
                             {"default_button", buttons[default_index]}});
  if (!cancelled(answer)) {
    auto b = answer.find("button");
    if (b != answer.end() && b->is_number_integer()) {
      int button = b->get<int>();
      for (int offered : buttons) {
        if (offered == button) return button;
      }
    }
  }
  return platform::cancelling_answer(flags);
}

std::unique_ptr<platform::csp::SecretBytes> HostUi::ask_pin_secret(std::string_view title, std::string_view prompt) {
  json answer = broker_.ask("pin", origin_, {{"title", title}, {"prompt", prompt}, {"origin", origin_}});
  std::unique_ptr<platform::csp::SecretBytes> pin;
  if (!cancelled(answer)) {
    auto f = answer.find("pin");
    if (f != answer.end() && f->is_string()) {
      std::string& received = f->get_ref<std::string&>();
      if (received.size() <= kMaxPinLength) pin = std::make_unique<platform::csp::SecretBytes>(received);
      wipe(received);
    }
  }
  return pin;
}

std::optional<std::string> HostUi::ask_pin(std::string_view title, std::string_view prompt) {
  auto pin = ask_pin_secret(title, prompt);
  if (!pin) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(pin->data()), pin->size());
}

std::optional<int> HostUi::choose_from_list(std::string_view title, const std::vector<std::string>& items) {
  json rows = json::array();
  for (const auto& item : items) rows.push_back(json::array({item}));
  json answer = broker_.ask("choose", origin_,
                            {{"title", title}, {"columns", json::array({title})}, {"rows", rows}, {"widths", {1}}});
  if (cancelled(answer)) return std::nullopt;
  auto f = answer.find("index");
  if (f == answer.end() || !f->is_number_integer()) return std::nullopt;
  int64_t index = f->get<int64_t>();
  if (index < 0 || index >= static_cast<int64_t>(items.size())) return std::nullopt;
  return static_cast<int>(index);
}

std::optional<std::string> HostUi::ask_save_path(std::string_view title, std::string_view default_name) {
  json answer = broker_.ask("save_path", origin_, {{"title", title}, {"default_name", default_name}});
  const std::string* path = string_field(answer, "path");
  if (!path || path->empty() || path->find('\0') != std::string::npos) return std::nullopt;
  return *path;
}

platform::PinFormAnswer HostUi::pin_form(const platform::PinFormSpec& form) {
  json answer = broker_.ask("pin_form", origin_,
                            {{"caption", form.caption},
                             {"label", form.label},
                             {"ok_button", form.ok_button},
                             {"exit_button", form.exit_button},
                             {"password_char", std::string(1, form.password_char)},
                             {"client_width", form.client_width},
                             {"client_height", form.client_height},
                             {"stay_on_top", form.stay_on_top},
                             {"origin", origin_}});
  platform::PinFormAnswer result;  // cancelled or unreadable: left with the exit button
  if (cancelled(answer)) return result;
  if (const std::string* close = string_field(answer, "close")) {
    if (*close == "ok") result.close = platform::PinFormClose::Ok;
    if (*close == "closed") result.close = platform::PinFormClose::Closed;
  }
  auto f = answer.find("pin");
  if (f != answer.end() && f->is_string()) {
    std::string& received = f->get_ref<std::string&>();
    if (received.size() <= kMaxPinLength) result.pin.assign(received);
    wipe(received);
  }
  return result;
}

std::optional<int> HostUi::list_form(const platform::ListFormSpec& form) {
  json columns = json::array();
  for (const auto& column : form.columns) columns.push_back({{"title", column.title}, {"width", column.width}});
  json answer = broker_.ask("list_form", origin_,
                            {{"caption", form.caption},
                             {"label", form.label},
                             {"columns", columns},
                             {"rows", form.rows},
                             {"ok_button", form.ok_button},
                             {"cancel_button", form.cancel_button},
                             {"no_selection_message", form.no_selection_message},
                             {"client_width", form.client_width},
                             {"client_height", form.client_height}});
  if (cancelled(answer)) return std::nullopt;
  auto f = answer.find("row");
  if (f == answer.end() || !f->is_number_integer()) return std::nullopt;
  const int64_t row = f->get<int64_t>();
  if (row < 0 || row >= static_cast<int64_t>(form.rows.size())) return std::nullopt;
  return static_cast<int>(row);
}

bool HostUi::confirm(std::string_view text, std::string_view caption) {
  json answer = broker_.ask("confirm", origin_, {{"text", text}, {"caption", caption}});
  if (cancelled(answer)) return false;
  auto f = answer.find("yes");
  return f != answer.end() && f->is_boolean() && f->get<bool>();
}

bool HostUi::confirm_origin(std::string_view action, std::string_view detail) {
  json answer = broker_.ask("confirm_origin", origin_, {{"origin", origin_}, {"action", action}, {"detail", detail}});
  if (cancelled(answer)) return false;
  auto f = answer.find("allow");
  return f != answer.end() && f->is_boolean() && f->get<bool>();
}

void set_seal_hook_ui(HostUi* ui) { g_seal_hook_ui.store(ui); }
HostUi* seal_hook_ui() { return g_seal_hook_ui.load(); }

}  // namespace bridge
