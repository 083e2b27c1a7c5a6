/*
 * Carries every dialog as a request to the extension, and the calling thread waits for the answer
 * that the reader thread hands over through deliver. DialogBroker keeps one Waiting entry per id
 * under a mutex. ask sends any pictures and then the dialog message, then sleeps until an answer,
 * a queued window request or close arrives, and it serves requests without holding the lock.
 * HostUi builds each kind's request fields, checks the answer's types and ranges, and treats
 * anything that does not fit as a cancel. PIN strings in answers are copied out and then wiped in
 * place.
 */
#include "bridge/host/dialogs.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/text/base64_text.h"

namespace bridge {

namespace {

// A longer PIN in an answer is dropped as if none came, but it is still wiped.
constexpr size_t kMaxPinLength = 256;

// Atomic so that a store and a load on different threads do not race.
std::atomic<HostUi*> g_seal_hook_ui{nullptr};

bool cancelled(const json& answer) {
  auto c = answer.find("cancelled");
  // A non-object answer counts as cancelled, as does "cancelled": true; a false or non-boolean
  // "cancelled" does not.
  return !answer.is_object() || (c != answer.end() && c->is_boolean() && c->get<bool>());
}

const char* icon_name(unsigned flags) {
  // Only the icon bits are compared, so other flag bits never change the name; an unknown icon
  // gives an empty name.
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

// Base64 chunks that keep each message well under the 1 MiB limit.
constexpr size_t kChunk = 512 * 1024;

std::vector<std::string> base64_chunks(const std::string& bytes) {
  const std::string text = platform::encode_base64(bytes);
  // At least one chunk, so an empty picture still sends one empty chunk. For example, 1,048,576
  // bytes become 1,398,104 base64 characters, which is 3 chunks.
  const size_t chunks = std::max<size_t>(1, (text.size() + kChunk - 1) / kChunk);
  std::vector<std::string> out;
  for (size_t i = 0; i < chunks; ++i) out.push_back(text.substr(i * kChunk, kChunk));
  return out;
}

}  // namespace

void wipe(std::string& text) noexcept {
  // explicit_bzero is used because a plain overwrite just before clear may be optimised away.
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

json DialogBroker::ask(const std::string& kind, const std::string& origin, json request,
                       const std::vector<std::pair<std::string, std::string>>& pictures,
                       const RequestHandler& serve) {
  int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // After close no message is sent and no id is used.
    if (closed_) return json{{"cancelled", true}};
    id = next_id_++;
    // The entry exists before anything is sent, so an answer that arrives at once on the reader
    // thread finds it.
    waiting_[id] = Waiting{};
  }
  json message{{"type", "dialog"}, {"id", id}, {"kind", kind}, {"origin", origin}, {"request", std::move(request)}};
  bool sent = true;
  try {
    for (const auto& [name, bytes] : pictures) {
      const std::vector<std::string> parts = base64_chunks(bytes);
      for (size_t i = 0; sent && i < parts.size(); ++i) {
        json chunk{{"type", "dialog_chunk"}, {"id", id},        {"name", name}, {"index", i},
                   {"chunks", parts.size()}, {"data", parts[i]}};
        sent = out_.write(chunk.dump());
      }
    }
    // Pictures go before the dialog message so the window holds them when it opens; a failed write
    // or a throw skips the wait, and the dialog reads as cancelled.
    if (sent) sent = out_.write(message.dump());
  } catch (const std::exception&) {
    sent = false;
  }
  std::unique_lock lock(mutex_);
  while (sent) {
    // waiting_[id] always finds the entry made above, since only this call erases it.
    answered_.wait(lock, [&] { return closed_ || waiting_[id].answer || !waiting_[id].requests.empty(); });
    if (closed_ || waiting_[id].answer) break;
    json asked = std::move(waiting_[id].requests.front());
    waiting_[id].requests.pop_front();
    // The lock is released while serving, so deliver and deliver_request on the reader thread are
    // not held up by a slow render.
    lock.unlock();
    DialogReply answer_to_window;
    if (!serve) {
      answer_to_window.error = "this window asks the host for nothing";
    } else {
      try {
        answer_to_window = serve(asked);
      } catch (const std::exception& e) {
        answer_to_window = DialogReply{"", e.what()};
      }
    }
    auto seq = asked.find("seq");
    // A request with no integer seq is answered with seq 0.
    reply(id, seq != asked.end() && seq->is_number_integer() ? seq->get<int64_t>() : 0, answer_to_window);
    lock.lock();
  }
  // An answer that arrived before close is still returned; close with no answer reads as
  // cancelled.
  json answer = waiting_[id].answer.value_or(json{{"cancelled", true}});
  waiting_.erase(id);
  return answer;
}

bool DialogBroker::deliver(int64_t id, json answer) {
  std::lock_guard lock(mutex_);
  auto found = waiting_.find(id);
  // A second answer for the same id is refused, so the first one stands.
  if (found == waiting_.end() || found->second.answer.has_value()) return false;
  found->second.answer = std::move(answer);
  answered_.notify_all();
  return true;
}

bool DialogBroker::deliver_request(int64_t id, json message) {
  std::lock_guard lock(mutex_);
  auto found = waiting_.find(id);
  // Window requests that arrive after the answer are refused, because nothing is left to serve
  // them.
  if (found == waiting_.end() || found->second.answer.has_value()) return false;
  found->second.requests.push_back(std::move(message));
  answered_.notify_all();
  return true;
}

void DialogBroker::reply(int64_t id, int64_t seq, const DialogReply& reply) {
  try {
    // An empty picture with no error becomes an error reply. The replace handler keeps invalid
    // UTF-8 in an exception text from making dump throw.
    if (!reply.error.empty() || reply.png.empty()) {
      const std::string error = reply.error.empty() ? "nothing was drawn" : reply.error;
      out_.write(json{{"type", "dialog_reply"}, {"id", id}, {"seq", seq}, {"error", error}}.dump(
          -1, ' ', false, json::error_handler_t::replace));
      return;
    }
    const std::vector<std::string> parts = base64_chunks(reply.png);
    for (size_t i = 0; i < parts.size(); ++i) {
      json chunk{{"type", "dialog_reply"}, {"id", id},        {"seq", seq}, {"index", i},
                 {"chunks", parts.size()}, {"data", parts[i]}};
      // The first failed write ends the reply; exceptions are swallowed so that serving one
      // request never ends the dialog's wait.
      if (!out_.write(chunk.dump())) return;
    }
  } catch (const std::exception&) {
    // The extension has gone; the dialog's wait ends with the input.
  }
}

void DialogBroker::close() {
  // Setting closed_ under the lock and waking every waiter makes each ask in progress leave its
  // loop, and any later ask returns cancelled at once.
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
    // Unknown button types fall back to a single OK.
    default: return {IDOK};
  }
}

int HostUi::message_box(std::string_view text, std::string_view caption, unsigned flags) {
  std::vector<int> buttons = message_box_buttons(flags);
  // With MB_YESNO and MB_DEFBUTTON3 there are only two buttons, so index 2 falls back to 0 and Yes
  // is the default.
  size_t default_index = (flags & platform::MB_DEFBUTTON3) ? 2 : (flags & platform::MB_DEFBUTTON2) ? 1 : 0;
  if (default_index >= buttons.size()) default_index = 0;
  json answer = broker_.ask("message_box", origin_,
                            {{"text", text},
                             {"caption", caption},
                             {"flags", flags},
                             {"icon", icon_name(flags)},
                             {"buttons", buttons},
                             {"default_button", buttons[default_index]}});
  // Only a button that was offered is returned; anything else gives the flags' cancelling answer.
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
      // get_ref gives the string held inside the answer itself, so wipe clears the received bytes
      // rather than a copy.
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
  // Copies the PIN bytes out of the SecretBytes into the returned string.
  return std::string(reinterpret_cast<const char*>(pin->data()), pin->size());
}

std::optional<int> HostUi::choose_from_list(std::string_view title, const std::vector<std::string>& items) {
  json rows = json::array();
  // Each item becomes a one-column row under a single column titled like the dialog.
  for (const auto& item : items) rows.push_back(json::array({item}));
  json answer = broker_.ask("choose", origin_,
                            {{"title", title}, {"columns", json::array({title})}, {"rows", rows}, {"widths", {1}}});
  if (cancelled(answer)) return std::nullopt;
  auto f = answer.find("index");
  if (f == answer.end() || !f->is_number_integer()) return std::nullopt;
  int64_t index = f->get<int64_t>();
  // An index outside the items counts as cancelled, so callers can index items directly.
  if (index < 0 || index >= static_cast<int64_t>(items.size())) return std::nullopt;
  return static_cast<int>(index);
}

std::optional<std::string> HostUi::ask_save_path(std::string_view title, std::string_view default_name) {
  json answer = broker_.ask("save_path", origin_, {{"title", title}, {"default_name", default_name}});
  const std::string* path = string_field(answer, "path");
  // An empty path, or one with an embedded NUL that would cut it short as a C string, counts as
  // cancelled.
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
  // Any close text other than "ok" or "closed" leaves the default.
  if (const std::string* close = string_field(answer, "close")) {
    if (*close == "ok") result.close = platform::PinFormClose::Ok;
    if (*close == "closed") result.close = platform::PinFormClose::Closed;
  }
  auto f = answer.find("pin");
  if (f != answer.end() && f->is_string()) {
    std::string& received = f->get_ref<std::string&>();
    // A PIN over kMaxPinLength leaves result.pin unset but is wiped all the same.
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

std::optional<platform::PrintDialogAnswer> HostUi::ask_print(const platform::PrintDialogRequest& request) {
  json printers = json::array();
  for (const auto& p : request.printers) {
    printers.push_back({{"name", p.name}, {"description", p.description}, {"location", p.location},
                        {"is_default", p.is_default}, {"media", p.media}, {"default_media", p.default_media},
                        {"default_copies", p.default_copies}});
  }
  json answer = broker_.ask("print", origin_, {{"document", request.document}, {"printers", printers}});
  const std::string* printer = string_field(answer, "printer");
  const std::string* ranges = string_field(answer, "page_ranges");
  const std::string* media = string_field(answer, "media");
  // copies is looked up only in an answer that was not cancelled; a cancelled one yields end(),
  // which fails the check below.
  auto copies = cancelled(answer) ? answer.end() : answer.find("copies");
  if (!printer || !ranges || !media || copies == answer.end() || !copies->is_number_integer()) return std::nullopt;
  int64_t n = copies->get<int64_t>();
  // Copies outside 1 to 999 reject the whole answer.
  if (n < 1 || n > 999) return std::nullopt;
  return platform::PrintDialogAnswer{*printer, static_cast<int>(n), *ranges, *media};
}

void HostUi::show_preview(const platform::PreviewRequest& request) {
  std::vector<std::pair<std::string, std::string>> pages;
  // Only the first kMaxPreviewPages pages are drawn. "pages" still gives the full count and "sent"
  // gives how many arrive, so 80 pages send pages 80 and sent 50.
  for (int page = 0; page < request.page_count && page < kMaxPreviewPages; ++page)
    pages.emplace_back("page-" + std::to_string(page), request.page_png(page, 1.0));
  // The answer is ignored, but the call still blocks until the window answers or input ends.
  broker_.ask("preview", origin_, {{"title", request.title}, {"pages", request.page_count},
                                   {"sent", static_cast<int>(pages.size())}}, pages);
}

std::optional<platform::ExportOptionsAnswer> HostUi::ask_export_options(const platform::ExportOptionsRequest& request) {
  json answer = broker_.ask("export_options", origin_,
                            {{"kind", request.kind == platform::ExportKind::Pdf ? "pdf" : "workbook"},
                             {"file", request.file},
                             {"pages", request.page_count}});
  if (cancelled(answer)) return std::nullopt;
  auto first = answer.find("first_page"), last = answer.find("last_page"), header = answer.find("header_fields");
  if (first == answer.end() || last == answer.end() || header == answer.end() || !first->is_number_integer() ||
      !last->is_number_integer() || !header->is_boolean())
    return std::nullopt;
  int64_t f = first->get<int64_t>(), l = last->get<int64_t>();
  // Page numbers outside 0 to 1,000,000 are refused, so the casts to int cannot overflow.
  if (f < 0 || l < 0 || f > 1000000 || l > 1000000) return std::nullopt;
  return platform::ExportOptionsAnswer{static_cast<int>(f), static_cast<int>(l), header->get<bool>()};
}

platform::DesignAnswer HostUi::design_template(const platform::DesignRequest& request) {
  // Runs on the waiting thread through ask's serve; each refusal becomes an error dialog_reply to
  // the window rather than ending the dialog.
  auto draw = [&](const json& message) -> DialogReply {
    auto render = message.find("render");
    if (render == message.end() || !render->is_object()) return {"", "the designer asks only for \"render\""};
    auto text = render->find("template");
    auto zoom = render->find("zoom");
    if (text == render->end() || !text->is_string()) return {"", "render needs the template text"};
    if (zoom == render->end() || !zoom->is_number()) return {"", "render needs a zoom"};
    const double z = zoom->get<double>();
    if (!(z >= 0.1 && z <= 8.0)) return {"", "the zoom must be from 0.1 to 8"};
    if (!request.page_png) return {"", "the page cannot be drawn here"};
    return {request.page_png(text->get<std::string>(), z), ""};
  };
  json answer = broker_.ask("designer", origin_,
                            {{"caption", request.caption},
                             {"template", request.template_text},
                             {"data_fields", request.data_fields}},
                            {}, draw);
  // A cancelled or malformed answer returns the original template, marked not dirty.
  platform::DesignAnswer result{request.template_text, false};
  const std::string* text = string_field(answer, "text");
  auto dirty = cancelled(answer) ? answer.end() : answer.find("dirty");
  if (!text || dirty == answer.end() || !dirty->is_boolean()) return result;
  result.text = *text;
  // A changed text is a change whatever the window says.
  result.dirty = dirty->get<bool>() || result.text != request.template_text;
  return result;
}

// A null pointer makes the seal library's hooks cancel.
void set_seal_hook_ui(HostUi* ui) { g_seal_hook_ui.store(ui); }
HostUi* seal_hook_ui() { return g_seal_hook_ui.load(); }

}  // namespace bridge
